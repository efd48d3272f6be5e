// The peers that tests start: they end with the process that started them and cannot grow
// without bound, so that no failed or killed test leaves one running.
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk::test;
using testing::Contains;
using testing::Not;
using testing::StartsWith;

namespace {

// A copy of this process that starts a peer with a window and puts it to sleep, so that nothing
// but its starter's death can end it (not even the end of its input), reports the peer's pid on
// report and waits to be killed. The peer inherits what this process has open and not marked
// close-on-exec. Whatever the test's outcome, both are gone when it ends.
class Starter {
public:
    explicit Starter(int report) : pid_(fork()) {
        if (pid_ != 0) return;
        try {
            WindowPeer peer = StartWindowPeer({"sleep ms=600000"});
            pid_t pid = peer.Process->Pid();
            if (!peer.Process->WaitLine("sleeping").empty() &&
                write(report, &pid, sizeof pid) == sizeof pid)
                pause();
        } catch (...) {}
        _exit(1);
    }
    ~Starter() {
        for (pid_t pid : {pid_, peer_})
            if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }
    void Orphan(pid_t peer) { peer_ = peer; }

private:
    pid_t pid_;
    pid_t peer_ = 0;
};

} // namespace

TEST(PeerProcess, DiesWithTheProcessThatStartedIt) {
    // The starter's orphans come to this process, which can then tell how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2], alive[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(pipe(alive), 0); // its writing end goes to the peer
    fcntl(alive[0], F_SETFD, FD_CLOEXEC);
    Starter starter(report[1]);
    close(report[1]);
    close(alive[1]);
    pid_t peer = 0;
    ASSERT_EQ(read(report[0], &peer, sizeof peer), ssize_t(sizeof peer));
    close(report[0]);
    starter.Orphan(peer);
    kill(starter.Pid(), SIGKILL);
    waitpid(starter.Pid(), nullptr, 0);
    pollfd ended{alive[0], POLLIN, 0}; // at the end of the last process that holds alive[1]
    ASSERT_EQ(poll(&ended, 1, 30000), 1) << "the peer outlived its starter";
    close(alive[0]);
    int status = 0;
    ASSERT_EQ(waitpid(peer, &status, 0), peer);
    starter.Orphan(0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(PeerProcess, CannotGrowWithoutBound) {
    auto modest = StartPeer({"grow mb=64"});
    modest->WaitLine("done grow mb=64");
    auto greedy = StartPeer({"grow mb=" + std::to_string(2 * kPeerMemory >> 20)});
    EXPECT_NE(greedy->Wait(), 0);
    EXPECT_THAT(greedy->Lines(), Not(Contains(StartsWith("grown"))));
}
