// The test peer's process: its memory and its time (its descriptors and the locks of desktop
// files are in PeerResources.cpp).
//
//   grow mb=N          takes and touches N MiB                     -> done grow mb=N
//   pump ms=N          handles messages for N ms
//   sleep ms=N         neither handles messages nor reads input    -> sleeping ms=N, then done
//   lasterror          the desktop's LastError()                   -> done lasterror error=TEXT
//   monitor bytes=N    attaches a monitor to the desktop, and holds it until the peer ends
//   exit code=N
#include "Peer.h"
#include "PercentCode.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace vesk::test {

namespace {

// Memory taken a block at a time and written to, so that it is resident.
void Grow(long long Megabytes) {
    static std::vector<std::unique_ptr<char[]>> Blocks;
    for (long long I = 0; I < Megabytes; ++I) {
        Blocks.push_back(std::make_unique<char[]>(1 << 20));
        std::memset(Blocks.back().get(), 1, 1 << 20);
    }
}

void Pump(std::chrono::milliseconds Time) {
    auto Until = std::chrono::steady_clock::now() + Time;
    for (auto Now = std::chrono::steady_clock::now(); Now < Until;
         Now = std::chrono::steady_clock::now())
        if (desktop::WaitMessage(
                std::chrono::duration_cast<std::chrono::milliseconds>(Until - Now)))
            desktop::ProcessMessages();
}

} // namespace

std::optional<std::string> TestPeer::ProcessCommand(const PeerCommand& Command) {
    const std::string& Verb = Command.Verb;
    if (Verb == "grow") {
        Grow(Command.Number("mb"));
        return " mb=" + std::to_string(Command.Number("mb"));
    }
    if (Verb == "pump") {
        Pump(std::chrono::milliseconds(Command.Number("ms")));
        return "";
    }
    if (Verb == "sleep") {
        Say("sleeping ms=" + std::to_string(Command.Number("ms")));
        std::this_thread::sleep_for(std::chrono::milliseconds(Command.Number("ms")));
        return "";
    }
    if (Verb == "lasterror") return " error=" + Escape(desktop::LastError());
    if (Verb == "monitor") {
        FMonitor = desktop::DesktopMonitor::Attach(size_t(Command.Number("bytes")));
        if (!FMonitor) Die("cannot monitor: " + desktop::LastError());
        return "";
    }
    return std::nullopt;
}

} // namespace vesk::test
