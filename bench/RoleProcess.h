#pragma once
// One role of the load benchmark running as a process of its own (LoadRoles.h): lines to its
// standard input, lines from its standard output, each read with a deadline, and what the kernel
// says of it: whether it still runs, how it ended, its resident memory and open descriptors.
// A role dies with the benchmark.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vesk::bench {

class RoleProcess {
public:
    explicit RoleProcess(const std::vector<std::string>& Args);
    ~RoleProcess();
    RoleProcess(const RoleProcess&) = delete;
    RoleProcess& operator=(const RoleProcess&) = delete;

    void Send(const std::string& Line);
    // The next line, or nullopt when the role ended or the deadline passed first.
    std::optional<std::string> ReadLine(std::chrono::steady_clock::time_point Deadline);

    pid_t Pid() const { return pid_; }
    // "" while it runs; else how it ended: "exited with status 1", "killed by signal 11
    // (Segmentation fault)".
    std::string Ended();
    size_t ResidentKilobytes() const;
    size_t OpenDescriptors() const;

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string pending_;
    std::string ended_;
};

// The value of "key=value" in a line of words; 0 when missing.
uint64_t Number(const std::string& Line, const std::string& Key);

} // namespace vesk::bench
