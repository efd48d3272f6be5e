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
    std::vector<std::string> words;
    std::string asan = "ASAN_OPTIONS=";
    for (char** variable = environ; *variable; variable++) {
        std::string word = *variable;
        if (kSanitized && word.starts_with(asan))
            asan = word + ":";
        else
            words.push_back(word);
    }
    if (kSanitized) words.push_back(asan + "mmap_limit_mb=" + std::to_string(kPeerMemory >> 20));
    return words;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child between fork and exec, so async-signal-safe calls only. The peer dies with the
// thread that started it (a test killed by its time-out included): a parent that died before the
// request was made is seen as a new parent. It runs once its parent has set its limits.
[[noreturn]] void BecomePeer(pid_t parent, int in, int out, int handshake, char** argv,
                             char** envp) {
    char go;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent ||
        read(handshake, &go, 1) != 1 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
        _exit(127);
    execve(argv[0], argv, envp);
    int error = errno;
    [[maybe_unused]] ssize_t reported = write(handshake, &error, sizeof error);
    _exit(127);
}

// The peer may not grow without bound, and leaves no core. Set from here, not by the child
// itself: under valgrind the child's own setrlimit would bind only the emulated process.
int Limit(pid_t peer) {
    rlimit memory{rlim_t(kPeerMemory), rlim_t(kPeerMemory)}, core{0, 0};
    if ((!kSanitized && prlimit(peer, RLIMIT_DATA, &memory, nullptr) != 0) ||
        prlimit(peer, RLIMIT_CORE, &core, nullptr) != 0)
        return errno;
    return 0;
}

// Lets the child go once it is bound; 0 once it runs the program, else why it does not.
int Release(pid_t peer, int handshake) {
    int error = Limit(peer);
    if (error == 0 && write(handshake, "g", 1) != 1) error = errno;
    if (error == 0 && read(handshake, &error, sizeof error) != sizeof error) error = 0;
    if (error != 0) {
        kill(peer, SIGKILL);
        waitpid(peer, nullptr, 0);
    }
    return error;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    int in[2], out[2], handshake[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handshake) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::string> environment = PeerEnvironment();
    std::vector<char*> args = Pointers(argv), envp = Pointers(environment);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) BecomePeer(parent, in[0], out[1], handshake[1], args.data(), envp.data());
    for (int fd : {in[0], out[1], handshake[1]}) close(fd);
    int error = pid_ < 0 ? errno : Release(pid_, handshake[0]);
    close(handshake[0]);
    if (error != 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + strerror(error));
    }
    stdin_ = in[1];
    stdout_ = out[0];
}

ChildProcess::~ChildProcess() {
    Kill();
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
}

void ChildProcess::Send(std::string_view line) {
    std::string text(line);
    text += '\n';
    if (write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "cannot write to peer: " << strerror(errno);
}

// Reads what the peer printed, pumping desktop messages until something arrived or time ran out.
bool ChildProcess::ReadSome(std::chrono::milliseconds timeout) {
    // Once the peer has closed its output only the desktop is left to watch.
    pollfd fds[2] = {{desktop::MessageFd(), POLLIN, 0}, {eof_ ? -1 : stdout_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return false;
    if (fds[0].revents & POLLIN) desktop::ProcessMessages();
    if (!(fds[1].revents & (POLLIN | POLLHUP))) return !eof_;
    char buffer[4096];
    ssize_t n = read(stdout_, buffer, sizeof buffer);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

std::string ChildProcess::WaitLine(std::string_view prefix, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (next_ < lines_.size()) {
            const std::string& line = lines_[next_++];
            if (line.starts_with(prefix)) return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        if (!ReadSome(std::min(left, 50ms)) && eof_ && next_ == lines_.size()) break;
    }
    ADD_FAILURE() << "peer did not print a line starting with '" << prefix << "'";
    return {};
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        ReadSome(10ms);
    }
    while (!eof_ && ReadSome(0ms)) {}
    return status_;
}

void ChildProcess::Kill() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
}

std::string Field(std::string_view line, std::string_view key) {
    std::string needle = std::string(key) + "=";
    for (size_t at = 0; (at = line.find(needle, at)) != std::string_view::npos;
         at += needle.size()) {
        if (at != 0 && line[at - 1] != ' ') continue;
        size_t begin = at + needle.size();
        size_t end = line.find(' ', begin);
        return std::string(line.substr(begin, end == std::string_view::npos ? end : end - begin));
    }
    return {};
}

} // namespace vesk::test
