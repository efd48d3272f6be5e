#pragma once
// The lanes of the speed benchmark. A lane is a process that sends to a peer process of its own,
// on command, and times it: the library's endpoint to an endpoint peer, or a raw blocking
// SOCK_SEQPACKET ping-pong carrying the same bytes. Each lane may be held to some CPUs and told
// not to spin, which its peer inherits. Every role is this program, started again.
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::bench {

// What a lane is asked to do, each round trip: a 16-byte text; a full 32 KB record; a text whose
// receiver sends back inside its handling (two exchanges).
enum class Exchange { Text, Record, Nested };

struct LaneSetting {
    bool Raw = false;      // the raw twin, not the library
    bool Spin = true;      // false: VESK_SPIN=never, the blocking version
    std::string Cpus = ""; // "" for any, else a list such as "0,1"
};

// Its arguments, for RoleProcess.
std::vector<std::string> LaneArguments(const LaneSetting& Setting);

// One lane's figures for a number of round trips: the time they took, and the CPU time both of its
// processes spent meanwhile.
struct LaneTimes {
    double Seconds = 0, CpuSeconds = 0;
};

// The command that asks a lane for count round trips of exchange, and the answer it gives.
std::string LaneCommand(Exchange Exchange, uint64_t Count);
LaneTimes ParseLaneAnswer(const std::string& Answer);

// Serves as a role of the speed benchmark when argv names one; returns false otherwise.
bool RunSpeedRole(int Argc, char** Argv);

// In this process, as the lane of setting: count round trips of exchange after the warm-up, then
// ends its peer. For counting system calls, faults and instructions from outside.
LaneTimes RunLaneInline(const LaneSetting& Setting, Exchange Exchange, uint64_t Count);

} // namespace vesk::bench
