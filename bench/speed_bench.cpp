// The library against the raw socket, figure by figure, each measured next to its raw twin in
// interleaved rounds of one run, printed as the median of the rounds' ratios beside its target:
//   text and record round trips of an endpoint against a raw blocking SOCK_SEQPACKET ping-pong
//   carrying the same bytes, on every CPU and held to CPUs 0 and 1; the CPU time of both
//   processes per round trip against the blocking version (every wait sleeping); a reply sent
//   back inside the handling, against a raw twin doing the same two exchanges; a broadcast to 100
//   windows in as many processes against a raw parallel fan-out over kept sockets.
//
//   speed_bench [--rounds N]          the table
//   speed_bench --calls N [raw|never|spin] [text|record]
//                                     only N round trips after the warm-up (texts unless
//                                     record), of the library (spinning, or never) or the raw
//                                     twin: for counting system calls, faults and instructions
//                                     from outside (scripts/bench)
#include "BenchFleet.h"
#include "RoleProcess.h"
#include "SpeedLanes.h"
#include "vesk/desktop/Desktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>

using namespace vesk::bench;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> Values) {
    if (Values.empty()) return 0;
    std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
    return Values[Values.size() / 2];
}

struct Figure {
    std::vector<double> Library, Raw, Ratios; // per round: microseconds, and their ratio
};

void PrintRow(const char* Label, const Figure& Figure, double Target, bool Applies = true) {
    double Ratio = Median(Figure.Ratios);
    std::string Verdict = !Applies          ? "n/a"
                          : Target <= 0     ? "reported"
                          : Ratio <= Target ? "met"
                                            : "NOT met";
    std::string Goal = Target > 0 ? "<= " + std::to_string(Target).substr(0, 4) : "";
    std::printf("%-44s %10.2f %10.2f %7.2f  %-8s %s\n", Label, Median(Figure.Library),
                Median(Figure.Raw), Ratio, Goal.c_str(), Verdict.c_str());
}

int Cpus() {
    cpu_set_t Set;
    return sched_getaffinity(0, sizeof Set, &Set) == 0 ? CPU_COUNT(&Set) : 1;
}

class Lanes {
public:
    RoleProcess& Start(const std::string& Name, const LaneSetting& Setting) {
        auto& Lane = lanes_[Name] = std::make_unique<RoleProcess>(LaneArguments(Setting));
        auto Ready = Lane->ReadLine(Clock::now() + std::chrono::seconds(60));
        if (!Ready || *Ready != "ready")
            throw std::runtime_error("lane " + Name + " did not start");
        return *Lane;
    }
    LaneTimes Run(const std::string& Name, Exchange Exchange, uint64_t Count) {
        RoleProcess& Lane = *lanes_.at(Name);
        Lane.Send(LaneCommand(Exchange, Count));
        auto Answer = Lane.ReadLine(Clock::now() + std::chrono::seconds(600));
        if (!Answer) throw std::runtime_error("lane " + Name + " gave no answer");
        return ParseLaneAnswer(*Answer);
    }

private:
    std::map<std::string, std::unique_ptr<RoleProcess>> lanes_;
};

struct Pair {
    std::string Library, Raw;
    Exchange Kind;
    uint64_t Count;
    Figure Result;
};

// The round trips of every pair, in rounds that alternate their order, so that a machine busy
// with other work weighs on both sides of each ratio alike.
void MeasureRoundTrips(int Rounds) {
    Lanes Lanes;
    Lanes.Start("library", {});
    Lanes.Start("raw", {true});
    Lanes.Start("blocking", {false, false});
    bool TwoCpus = Cpus() >= 2;
    if (TwoCpus) {
        Lanes.Start("library 0,1", {false, true, "0,1"});
        Lanes.Start("raw 0,1", {true, true, "0,1"});
    }
    std::vector<Pair> Pairs = {{"library", "raw", Exchange::Text, 2000, {}},
                               {"library", "raw", Exchange::Record, 500, {}},
                               {"library", "raw", Exchange::Nested, 1000, {}}};
    if (TwoCpus) {
        Pairs.push_back({"library 0,1", "raw 0,1", Exchange::Text, 2000, {}});
        Pairs.push_back({"library 0,1", "raw 0,1", Exchange::Record, 500, {}});
    }
    Figure Cpu; // per text round trip: spinning against blocking
    Figure Blocking;
    for (int Round = 0; Round < Rounds; Round++) {
        for (Pair& Each : Pairs) {
            LaneTimes Library, Raw;
            if (Round % 2) {
                Raw = Lanes.Run(Each.Raw, Each.Kind, Each.Count);
                Library = Lanes.Run(Each.Library, Each.Kind, Each.Count);
            } else {
                Library = Lanes.Run(Each.Library, Each.Kind, Each.Count);
                Raw = Lanes.Run(Each.Raw, Each.Kind, Each.Count);
            }
            double Scale = 1e6 / double(Each.Count);
            Each.Result.Library.push_back(Library.Seconds * Scale);
            Each.Result.Raw.push_back(Raw.Seconds * Scale);
            Each.Result.Ratios.push_back(Library.Seconds / Raw.Seconds);
            if (&Each != &Pairs[0]) continue;
            LaneTimes Slept = Lanes.Run("blocking", Exchange::Text, Each.Count);
            Cpu.Library.push_back(Library.CpuSeconds * Scale);
            Cpu.Raw.push_back(Slept.CpuSeconds * Scale);
            Cpu.Ratios.push_back(Library.CpuSeconds / Slept.CpuSeconds);
            Blocking.Library.push_back(Slept.Seconds * Scale);
            Blocking.Raw.push_back(Raw.Seconds * Scale);
            Blocking.Ratios.push_back(Slept.Seconds / Raw.Seconds);
        }
    }
    bool FourCpus = Cpus() >= 4;
    std::printf("%-44s %10s %10s %7s  %-8s %s\n", "median of rounds (us)", "library", "raw twin",
                "ratio", "target", "");
    PrintRow("endpoint text round trip, 16 bytes", Pairs[0].Result, 0.5, FourCpus);
    PrintRow("endpoint record round trip, 32 KB", Pairs[1].Result, 0.6);
    if (TwoCpus) {
        PrintRow("  the text under CPUs 0,1", Pairs[3].Result, 1.1);
        PrintRow("  the record under CPUs 0,1", Pairs[4].Result, 1.1);
    }
    PrintRow("nested reply: two exchanges", Pairs[2].Result, 0);
    PrintRow("text round trip, every wait sleeping", Blocking, 0);
    std::printf("%-44s %10s %10s\n", "CPU time per text round trip, both processes", "spinning",
                "sleeping");
    PrintRow("  (user + system, us)", Cpu, 2.0);
}

double Microseconds(Clock::duration Elapsed) {
    return std::chrono::duration<double, std::micro>(Elapsed).count();
}

void FanOut(const std::vector<int>& Fds) {
    char Request[56] = {}, Reply[kRawReplySize];
    static std::vector<pollfd> Waiting;
    Waiting.clear();
    for (int Fd : Fds) {
        send(Fd, Request, sizeof Request, 0);
        Waiting.push_back({Fd, POLLIN, 0});
    }
    for (size_t Left = Waiting.size(); Left > 0;) {
        poll(Waiting.data(), Waiting.size(), 10000);
        for (pollfd& Entry : Waiting)
            if (Entry.revents & POLLIN) {
                recv(Entry.fd, Reply, sizeof Reply, 0);
                Entry.fd = -1;
                Left--;
            }
    }
}

void MeasureBroadcast(int Rounds) {
    using namespace vesk::desktop;
    constexpr size_t kWindows = 100;
    constexpr int kPerRound = 10;
    Fleet Servers;
    Servers.WindowServers(kWindows);
    const std::vector<int>& Raws = Servers.RawServers(kWindows);
    // A sender of the library owns a window of its own, and so does this one.
    HWND Own = AllocateHWnd([](TMessage& Message) { Message.Result = 1; });
    auto Broadcast = [] {
        if (!SendMessageTimeoutA(HWND_BROADCAST, WM_USER, 1, 0, SMTO_NORMAL, 10000, nullptr))
            throw std::runtime_error("broadcast: " + LastError());
    };
    auto Time = [](const std::function<void()>& Once) {
        auto Start = Clock::now();
        for (int I = 0; I < kPerRound; I++) Once();
        return Microseconds(Clock::now() - Start) / kPerRound;
    };
    Broadcast();
    FanOut(Raws);
    Figure Figure;
    for (int Round = 0; Round < Rounds; Round++) {
        double Library = Time(Broadcast), Raw = Time([&] { FanOut(Raws); });
        Figure.Library.push_back(Library);
        Figure.Raw.push_back(Raw);
        Figure.Ratios.push_back(Library / Raw);
    }
    PrintRow("broadcast to 100 windows, 100 processes", Figure, 1.0);
    DeallocateHWnd(Own);
}

void RaiseDescriptorLimit() {
    rlimit Limit;
    if (getrlimit(RLIMIT_NOFILE, &Limit) != 0) return;
    Limit.rlim_cur = Limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &Limit);
}

} // namespace

int main(int argc, char** argv) {
    if (RunChildRole(argc, argv) || RunSpeedRole(argc, argv)) return 0;
    RaiseDescriptorLimit();
    std::string Scratch = (std::filesystem::temp_directory_path() / "vesk-speed-XXXXXX").string();
    if (!mkdtemp(Scratch.data())) return 2;
    setenv("VESK_DESKTOP", Scratch.c_str(), 1);
    int Rounds = 21;
    int Status = 0;
    try {
        if (argc >= 3 && std::strcmp(argv[1], "--calls") == 0) {
            std::string Kind = argc > 3 ? argv[3] : "";
            bool Record = argc > 4 && std::strcmp(argv[4], "record") == 0;
            uint64_t Count = std::strtoull(argv[2], nullptr, 10);
            LaneTimes Times = RunLaneInline({Kind == "raw", Kind != "never"},
                                            Record ? Exchange::Record : Exchange::Text, Count);
            std::printf("%.2f us per round trip\n", Times.Seconds * 1e6 / double(Count));
        } else {
            for (int I = 1; I + 1 < argc; I++)
                if (std::strcmp(argv[I], "--rounds") == 0) Rounds = std::atoi(argv[I + 1]);
            std::printf("%d CPUs; %d interleaved rounds\n", Cpus(), Rounds);
            MeasureRoundTrips(Rounds);
            MeasureBroadcast(Rounds);
        }
    } catch (const std::exception& Error) {
        std::printf("speed_bench: %s\n", Error.what());
        Status = 1;
    }
    std::filesystem::remove_all(Scratch);
    return Status;
}
