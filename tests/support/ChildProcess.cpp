#include "ChildProcess.h"

#include "vesk/desktop/Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::test {

namespace {

// Under AddressSanitizer the address space is mostly shadow, so the sanitizer's own limit on
// what its allocator maps stands in for the limit on data.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::string> PeerEnvironment() {
    std::vector<std::string> Words;
    std::string Asan = "ASAN_OPTIONS=";
    for (char** Variable = environ; *Variable; Variable++) {
        std::string Word = *Variable;
        if (kSanitized && Word.starts_with(Asan))
            Asan = Word + ":";
        else
            Words.push_back(Word);
    }
    if (kSanitized) Words.push_back(Asan + "mmap_limit_mb=" + std::to_string(kPeerMemory >> 20));
    return Words;
}

std::vector<char*> Pointers(std::vector<std::string>& Words) {
    std::vector<char*> Pointers;
    for (auto& Word : Words) Pointers.push_back(Word.data());
    Pointers.push_back(nullptr);
    return Pointers;
}

// In the child between fork and exec, so async-signal-safe calls only. The peer dies with the
// thread that started it (a test killed by its time-out included): a parent that died before the
// request was made is seen as a new parent. It runs once its parent has set its limits.
[[noreturn]] void BecomePeer(pid_t Parent, int In, int Out, int Handshake, char** Argv,
                             char** Envp) {
    char Go;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != Parent ||
        read(Handshake, &Go, 1) != 1 || dup2(In, 0) < 0 || dup2(Out, 1) < 0)
        _exit(127);
    execve(Argv[0], Argv, Envp);
    int Error = errno;
    [[maybe_unused]] ssize_t Reported = write(Handshake, &Error, sizeof Error);
    _exit(127);
}

// The peer may not grow without bound, and leaves no core. Set from here, not by the child
// itself: under valgrind the child's own setrlimit would bind only the emulated process.
int Limit(pid_t Peer) {
    rlimit Memory{rlim_t(kPeerMemory), rlim_t(kPeerMemory)}, Core{0, 0};
    if ((!kSanitized && prlimit(Peer, RLIMIT_DATA, &Memory, nullptr) != 0) ||
        prlimit(Peer, RLIMIT_CORE, &Core, nullptr) != 0)
        return errno;
    return 0;
}

// Lets the child go once it is bound; 0 once it runs the program, else why it does not.
int Release(pid_t Peer, int Handshake) {
    int Error = Limit(Peer);
    if (Error == 0 && write(Handshake, "g", 1) != 1) Error = errno;
    if (Error == 0 && read(Handshake, &Error, sizeof Error) != sizeof Error) Error = 0;
    if (Error != 0) {
        kill(Peer, SIGKILL);
        waitpid(Peer, nullptr, 0);
    }
    return Error;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> Argv) {
    int In[2], Out[2], Handshake[2];
    if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Handshake) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::string> Environment = PeerEnvironment();
    std::vector<char*> Args = Pointers(Argv), Envp = Pointers(Environment);
    pid_t Parent = getpid();
    pid_ = fork();
    if (pid_ == 0) BecomePeer(Parent, In[0], Out[1], Handshake[1], Args.data(), Envp.data());
    for (int Fd : {In[0], Out[1], Handshake[1]}) close(Fd);
    int Error = pid_ < 0 ? errno : Release(pid_, Handshake[0]);
    close(Handshake[0]);
    if (Error != 0) {
        close(In[1]);
        close(Out[0]);
        throw std::runtime_error("cannot start " + Argv[0] + ": " + strerror(Error));
    }
    stdin_ = In[1];
    stdout_ = Out[0];
}

ChildProcess::~ChildProcess() {
    Kill();
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
}

void ChildProcess::Send(std::string_view Line) {
    std::string Text(Line);
    Text += '\n';
    if (write(stdin_, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
        ADD_FAILURE() << "cannot write to peer: " << strerror(errno);
}

// Reads what the peer printed, pumping desktop messages until something arrived or time ran out.
bool ChildProcess::ReadSome(std::chrono::milliseconds Timeout) {
    // Once the peer has closed its output only the desktop is left to watch.
    pollfd Fds[2] = {{desktop::MessageFd(), POLLIN, 0}, {eof_ ? -1 : stdout_, POLLIN, 0}};
    if (poll(Fds, 2, static_cast<int>(Timeout.count())) <= 0) return false;
    if (Fds[0].revents & POLLIN) desktop::ProcessMessages();
    if (!(Fds[1].revents & (POLLIN | POLLHUP))) return !eof_;
    char Buffer[4096];
    ssize_t N = read(stdout_, Buffer, sizeof Buffer);
    if (N <= 0) {
        eof_ = true;
        return false;
    }
    pending_.append(Buffer, static_cast<size_t>(N));
    for (size_t End; (End = pending_.find('\n')) != std::string::npos;) {
        lines_.push_back(pending_.substr(0, End));
        pending_.erase(0, End + 1);
    }
    return true;
}

int ChildProcess::Wait(std::chrono::milliseconds Timeout) {
    auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!exited_) {
        if (!HowItEnded().empty()) break;
        if (std::chrono::steady_clock::now() >= Deadline) return -1;
        ReadSome(10ms);
    }
    while (!eof_ && ReadSome(0ms)) {}
    return status_;
}

void ChildProcess::Kill() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGKILL);
    int Status = 0;
    waitpid(pid_, &Status, 0);
    exited_ = true;
}

void ChildProcess::Reaped(int Status) {
    exited_ = true;
    status_ = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    ended_ = WIFEXITED(Status) ? "exit status " + std::to_string(WEXITSTATUS(Status))
                               : "signal " + std::to_string(WTERMSIG(Status)) + " (" +
                                     strsignal(WTERMSIG(Status)) + ")";
}

std::string ChildProcess::HowItEnded() {
    int Status = 0;
    if (!exited_ && waitpid(pid_, &Status, WNOHANG) == pid_) Reaped(Status);
    return ended_;
}

// SIGSTOP takes effect some time after kill returns; a signal sent in between would still act.
void ChildProcess::Stop() {
    kill(pid_, SIGSTOP);
    int Status = 0;
    if (!exited_ && waitpid(pid_, &Status, WUNTRACED) == pid_ && !WIFSTOPPED(Status))
        Reaped(Status);
}

void ChildProcess::Continue() {
    if (std::string How = HowItEnded(); !How.empty())
        ADD_FAILURE() << "the peer ended while it was stopped: " << How;
    kill(pid_, SIGCONT);
}

} // namespace vesk::test
