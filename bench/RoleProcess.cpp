#include "RoleProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::bench {

RoleProcess::RoleProcess(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make pipes: ") + strerror(errno));
    std::vector<std::string> words = {"/proc/self/exe"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Async-signal-safe calls only until exec.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) _exit(127);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (pid_ < 0) throw std::runtime_error(std::string("cannot start a role: ") + strerror(errno));
}

RoleProcess::~RoleProcess() {
    if (Ended().empty()) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(input_);
    close(output_);
}

void RoleProcess::Send(const std::string& line) {
    std::string text = line + "\n";
    if (write(input_, text.data(), text.size()) != ssize_t(text.size())) return; // ended: see Ended
}

std::optional<std::string> RoleProcess::ReadLine(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) <= 0) continue;
        char chunk[4096];
        ssize_t got = read(output_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        pending_.append(chunk, size_t(got));
    }
}

std::string RoleProcess::Ended() {
    int status = 0;
    if (ended_.empty() && waitpid(pid_, &status, WNOHANG) == pid_) {
        if (WIFSIGNALED(status))
            ended_ = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                     strsignal(WTERMSIG(status)) + ")";
        else
            ended_ = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return ended_;
}

size_t RoleProcess::ResidentKilobytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::strtoul(line.c_str() + 6, nullptr, 10);
    return 0;
}

size_t RoleProcess::OpenDescriptors() const {
    DIR* directory = opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str());
    if (!directory) return 0;
    size_t count = 0;
    while (dirent* entry = readdir(directory)) count += entry->d_name[0] != '.';
    closedir(directory);
    return count;
}

uint64_t Number(const std::string& line, const std::string& key) {
    std::string needle = " " + key + "=";
    size_t at = (" " + line).find(needle);
    return at == std::string::npos
               ? 0
               : std::strtoull(line.c_str() + at + needle.size() - 1, nullptr, 10);
}

} // namespace vesk::bench
