#pragma once
// What the desktop keeps of its monitors (Monitor.h). The file "monitors" holds the number of
// monitors attached and a generation that moves on at each attach and detach; every process
// maps it, so that the check a send makes is one load from memory. Each monitor listens on a
// socket "monitor-<pid>-<tag>-<bytes>", bytes being how many WM_COPYDATA bytes it asked for.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::desktop {

// The count of monitors in the page this process maps, mapped at the first call.
const uint32_t& MonitorCount();

// Whether any monitor is attached to the desktop: the one check of a send, inline so that it
// costs a send a load and a branch once the page is mapped.
inline bool MonitorsAttached() {
    static const uint32_t& Count = MonitorCount();
    return std::atomic_ref(const_cast<uint32_t&>(Count)).load(std::memory_order_relaxed) != 0;
}

// Moves on whenever a monitor attaches or detaches.
uint32_t MonitorsGeneration();

// Counts a monitor in (+1) or out (-1) under the file's lock, moving the generation on. False on
// failure (LastError).
bool CountMonitor(int Change);

// A socket name for a monitor of this process that asks for DataBytes.
std::string NewMonitorFileName(size_t DataBytes);
// The bytes a monitor's socket name asks for, if it is one.
std::optional<size_t> MonitorOfFileName(std::string_view Name);
// The names of every monitor socket in the desktop, live or left by a process that ended.
std::vector<std::string> ListMonitorFiles();

// Takes away the socket of a monitor whose process ended without detaching, and counts it out,
// once, whoever notices it first.
void RemoveStaleMonitor(const std::string& Name);

} // namespace vesk::desktop
