// The test peer's descriptors, its processor time and resident memory, and the locks of desktop
// files: what the Linux desktop's tests look at.
//
//   fds                the descriptors it holds open               -> done fds count=N
//   limit n=N          lowers its descriptor limit to N
//   hog                opens descriptors until none is left        -> done hog count=N
//   unhog n=N          closes N of them
//   cpu                the processor time used so far              -> done cpu ms=N
//   rss                its resident memory                         -> done rss kb=N
//   lock file=F        holds the lock of a desktop file; unlock lets it go
#include "OpenDescriptors.h"
#include "Peer.h"

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vesk::test {

namespace {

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

std::optional<std::string> TestPeer::ResourceCommand(const PeerCommand& Command) {
    const std::string& Verb = Command.Verb;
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
    return std::nullopt;
}

} // namespace vesk::test
