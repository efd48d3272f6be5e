// The peers that tests start: they end with the process that started them and cannot grow
// without bound, so that no failed or killed test leaves one running; one that something else
// ends while a test holds it stopped is reported as such.
#include "PeerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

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
    explicit Starter(int Report) : pid_(fork()) {
        if (pid_ != 0) return;
        try {
            WindowPeer Peer = StartWindowPeer({"sleep ms=600000"});
            pid_t Pid = Peer.Process->Pid();
            if (!Peer.Process->WaitLine("sleeping").empty() &&
                write(Report, &Pid, sizeof Pid) == sizeof Pid)
                pause();
        } catch (...) {}
        _exit(1);
    }
    ~Starter() {
        for (pid_t Pid : {pid_, peer_})
            if (Pid > 0 && kill(Pid, SIGKILL) == 0) waitpid(Pid, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }
    void Orphan(pid_t Peer) { peer_ = Peer; }

private:
    pid_t pid_;
    pid_t peer_ = 0;
};

} // namespace

TEST(PeerProcess, DiesWithTheProcessThatStartedIt) {
    // The starter's orphans come to this process, which can then tell how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int Report[2], Alive[2];
    ASSERT_EQ(pipe2(Report, O_CLOEXEC), 0);
    ASSERT_EQ(pipe(Alive), 0); // its writing end goes to the peer
    fcntl(Alive[0], F_SETFD, FD_CLOEXEC);
    Starter Starter(Report[1]);
    close(Report[1]);
    close(Alive[1]);
    pid_t Peer = 0;
    ASSERT_EQ(read(Report[0], &Peer, sizeof Peer), ssize_t(sizeof Peer));
    close(Report[0]);
    Starter.Orphan(Peer);
    kill(Starter.Pid(), SIGKILL);
    waitpid(Starter.Pid(), nullptr, 0);
    pollfd Ended{Alive[0], POLLIN, 0}; // at the end of the last process that holds alive[1]
    ASSERT_EQ(poll(&Ended, 1, 30000), 1) << "the peer outlived its starter";
    close(Alive[0]);
    int Status = 0;
    ASSERT_EQ(waitpid(Peer, &Status, 0), Peer);
    Starter.Orphan(0);
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) << Status;
}

TEST(PeerProcess, CannotGrowWithoutBound) {
    auto Modest = StartPeer({"grow mb=64"});
    Modest->WaitLine("done grow mb=64");
    auto Greedy = StartPeer({"grow mb=" + std::to_string(2 * kPeerMemory >> 20)});
    EXPECT_NE(Greedy->Wait(), 0);
    EXPECT_THAT(Greedy->Lines(), Not(Contains(StartsWith("grown"))));
}

// A stopped process still dies of SIGKILL (other signals wait until it goes on). The test that
// stopped it would then fail for reasons that are not its own: letting the peer go on says why.
TEST(PeerProcess, EndedWhileStoppedFailsTheTestThatLetsItGoOn) {
    WindowPeer Peer = StartWindowPeer();
    Peer.Process->Stop();
    EXPECT_EQ(Peer.Process->HowItEnded(), "") << "a stopped peer runs";
    kill(Peer.Process->Pid(), SIGKILL);
    auto Start = std::chrono::steady_clock::now();
    while (Peer.Process->HowItEnded().empty() && SecondsSince(Start) < 20) usleep(1000);
    EXPECT_NONFATAL_FAILURE(Peer.Process->Continue(),
                            "the peer ended while it was stopped: signal 9");
}
