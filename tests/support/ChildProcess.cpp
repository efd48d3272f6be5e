#include "ChildProcess.h"

#include "desktop/Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::test {

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + strerror(rc));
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
