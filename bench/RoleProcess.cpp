/*
 * Starts this program again as a child and exchanges lines with it over two pipes. Bytes from the
 * child gather in pending_ until a newline completes a line. The child can be reaped once, so the
 * first call that finds it gone keeps the outcome in ended_ for later calls and the destructor.
 */
#include "RoleProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::bench {

RoleProcess::RoleProcess(const std::vector<std::string>& Args) {
    int In[2], Out[2];
    // Close-on-exec keeps these ends out of roles started later; a stray copy of a write end would
    // hide the end of input from its reader. dup2 clears the flag on the child's 0 and 1.
    if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make pipes: ") + strerror(errno));
    // The program's own path, not /proc/self/exe, so that a run under valgrind follows its roles.
    std::vector<std::string> Words = {std::filesystem::read_symlink("/proc/self/exe").string()};
    Words.insert(Words.end(), Args.begin(), Args.end());
    // Built before the fork, as the child must not allocate; the pointers reach into Words, which
    // must not change after this.
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    // Taken before the fork: if the parent dies before prctl takes effect, no signal comes, but
    // getppid then differs.
    pid_t Parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Async-signal-safe calls only until exec.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != Parent) _exit(127);
        if (dup2(In[0], 0) < 0 || dup2(Out[1], 1) < 0) _exit(127);
        execve(Argv[0], Argv.data(), environ);
        _exit(127);
    }
    close(In[0]);
    // While this copy of the write end stayed open, ReadLine would never see the end of the role's
    // output.
    close(Out[1]);
    input_ = In[1];
    output_ = Out[0];
    if (pid_ < 0) throw std::runtime_error(std::string("cannot start a role: ") + strerror(errno));
}

RoleProcess::~RoleProcess() {
    // Ended reaps a role that is already gone, and its pid may then belong to another process, so
    // only a running one is killed.
    if (Ended().empty()) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(input_);
    close(output_);
}

void RoleProcess::Send(const std::string& Line) {
    std::string Text = Line + "\n";
    if (write(input_, Text.data(), Text.size()) != ssize_t(Text.size())) return; // ended: see Ended
}

std::optional<std::string> RoleProcess::ReadLine(std::chrono::steady_clock::time_point Deadline) {
    for (;;) {
        // A buffered line is returned even after the deadline. One read may bring several:
        // "a\nb\n" gives "a" now and "b" on the next call.
        if (size_t End = pending_.find('\n'); End != std::string::npos) {
            std::string Line = pending_.substr(0, End);
            pending_.erase(0, End + 1);
            return Line;
        }
        auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0) return std::nullopt;
        pollfd Ready{output_, POLLIN, 0};
        // A timeout or an interrupting signal goes round again, where the remaining time is worked
        // out afresh.
        if (poll(&Ready, 1, int(Left.count())) <= 0) continue;
        char Chunk[4096];
        ssize_t Got = read(output_, Chunk, sizeof Chunk);
        if (Got <= 0) return std::nullopt;
        pending_.append(Chunk, size_t(Got));
    }
}

std::string RoleProcess::Ended() {
    int Status = 0;
    if (ended_.empty() && waitpid(pid_, &Status, WNOHANG) == pid_) {
        if (WIFSIGNALED(Status))
            ended_ = "killed by signal " + std::to_string(WTERMSIG(Status)) + " (" +
                     strsignal(WTERMSIG(Status)) + ")";
        else
            ended_ = "exited with status " + std::to_string(WEXITSTATUS(Status));
    }
    return ended_;
}

size_t RoleProcess::ResidentKilobytes() const {
    std::ifstream Status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.starts_with("VmRSS:")) return std::strtoul(Line.c_str() + 6, nullptr, 10);
    return 0;
}

size_t RoleProcess::OpenDescriptors() const {
    DIR* Directory = opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str());
    if (!Directory) return 0;
    size_t Count = 0;
    while (dirent* Entry = readdir(Directory)) Count += Entry->d_name[0] != '.';
    closedir(Directory);
    return Count;
}

uint64_t Number(const std::string& Line, const std::string& Key) {
    // The space before the key and the line ties the match to the start of a word, so "ns" is not
    // found inside "cpu_ns=". In "done ns=12" the needle sits at 5 of the padded line, and 5 + 4 -
    // 1 = 8 is where "12" starts in Line.
    std::string Needle = " " + Key + "=";
    size_t At = (" " + Line).find(Needle);
    return At == std::string::npos
               ? 0
               : std::strtoull(Line.c_str() + At + Needle.size() - 1, nullptr, 10);
}

} // namespace vesk::bench
