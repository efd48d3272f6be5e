// The test peer's process: its memory, its descriptors, its time, and the locks of desktop files.
//
//   grow mb=N          takes and touches N MiB                     -> done grow mb=N
//   pump ms=N          handles messages for N ms
//   sleep ms=N         neither handles messages nor reads input    -> sleeping ms=N, then done
//   fds                the descriptors it holds open               -> done fds count=N
//   limit n=N          lowers its descriptor limit to N
//   hog                opens descriptors until none is left        -> done hog count=N
//   unhog n=N          closes N of them
//   lasterror          the desktop's LastError()                   -> done lasterror error=TEXT
//   cpu                the processor time used so far              -> done cpu ms=N
//   rss                its resident memory                         -> done rss kb=N
//   lock file=F        holds the lock of a desktop file; unlock lets it go
//   monitor bytes=N    attaches a monitor to the desktop, and holds it until the peer ends
//   exit code=N
#include "OpenDescriptors.h"
#include "Peer.h"
#include "PercentCode.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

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

long long ProcessorMilliseconds() {
    rusage Usage;
    getrusage(RUSAGE_SELF, &Usage);
    auto Ms = [](const timeval& T) { return T.tv_sec * 1000LL + T.tv_usec / 1000; };
    return Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
}

long ResidentKilobytes() {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.starts_with("VmRSS:")) return std::stol(Line.substr(6));
    return -1;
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
    if (Verb == "fds") return " count=" + std::to_string(OpenDescriptors());
    if (Verb == "limit") {
        rlimit Limit;
        getrlimit(RLIMIT_NOFILE, &Limit);
        Limit.rlim_cur = static_cast<rlim_t>(Command.Number("n"));
        if (setrlimit(RLIMIT_NOFILE, &Limit) != 0) Die("cannot lower the descriptor limit");
        return "";
    }
    if (Verb == "hog") {
        for (int Fd; (Fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) FHogged.push_back(Fd);
        return " count=" + std::to_string(FHogged.size());
    }
    if (Verb == "unhog") {
        for (long long N = Command.Number("n"); N > 0 && !FHogged.empty(); --N) {
            close(FHogged.back());
            FHogged.pop_back();
        }
        return "";
    }
    if (Verb == "lasterror") return " error=" + Escape(desktop::LastError());
    if (Verb == "cpu") return " ms=" + std::to_string(ProcessorMilliseconds());
    if (Verb == "rss") return " kb=" + std::to_string(ResidentKilobytes());
    if (Verb == "lock") {
        std::string File = Command.Text("file");
        FLockedFile =
            open((desktop::DesktopDirectory() / File).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FLockedFile < 0 || flock(FLockedFile, LOCK_EX) != 0) Die("cannot lock " + File);
        return "";
    }
    if (Verb == "unlock") {
        close(FLockedFile);
        return "";
    }
    if (Verb == "monitor") {
        FMonitor = desktop::DesktopMonitor::Attach(size_t(Command.Number("bytes")));
        if (!FMonitor) Die("cannot monitor: " + desktop::LastError());
        return "";
    }
    return std::nullopt;
}

} // namespace vesk::test
