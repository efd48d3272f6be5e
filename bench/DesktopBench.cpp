// The desktop's cost next to what the same exchange costs on bare sockets, measured side by side
// in one run: round trips of a short message and of a full 32840-byte record, and broadcasts to
// 10 and 100 windows in separate processes next to a raw parallel fan-out to as many sockets. And
// what a monitor costs the sends it watches, next to the same sends unwatched.
#include "BenchFleet.h"
#include "vesk/desktop/Desktop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace vesk::desktop;
using namespace vesk::bench;

namespace {

constexpr size_t kRecordSize = 32840;
constexpr size_t kRequestHeader = 56; // what the desktop's frame adds to the bytes it carries
constexpr int kRounds = 9;

Fleet& Servers() {
    static Fleet& All = *new Fleet;
    return All;
}

void DesktopShort(benchmark::State& State) {
    HWND Window = Servers().WindowServers(1)[0];
    DWORD_PTR Result;
    for (auto _ : State)
        if (!SendMessageTimeoutA(Window, WM_USER, 1, 0, SMTO_NORMAL, 10000, &Result))
            State.SkipWithError(LastError().c_str());
}

void DesktopRecord(benchmark::State& State) {
    HWND Window = Servers().WindowServers(1)[0];
    std::vector<char> Record(kRecordSize, 'r');
    COPYDATASTRUCT Envelope{1, uint32_t(Record.size()), Record.data()};
    DWORD_PTR Result;
    for (auto _ : State)
        if (!SendMessageTimeoutA(Window, WM_COPYDATA, 1, LPARAM(&Envelope), SMTO_NORMAL, 10000,
                                 &Result))
            State.SkipWithError(LastError().c_str());
}

// A send to a window of the sender's own thread is a call of its procedure: what the desktop adds
// to the call, the check for a monitor among it, shows here and not behind a round trip.
HWND OwnWindow = 0;
TWndMethod OwnProcedure = [](TMessage& Message) { Message.Result = 1; };

void DesktopOwnWindow(benchmark::State& State) {
    DWORD_PTR Result;
    for (auto _ : State)
        if (!SendMessageTimeoutA(OwnWindow, WM_USER, 1, 0, SMTO_NORMAL, 10000, &Result))
            State.SkipWithError(LastError().c_str());
}

void RawCall(benchmark::State& State) {
    for (auto _ : State) {
        TMessage Message{WM_USER, 1, 0, 0};
        OwnProcedure(Message);
        benchmark::DoNotOptimize(Message.Result);
    }
}

// A monitor attached while the benchmark runs, read as fast as the sender reports.
class Watcher {
public:
    Watcher() : monitor_(DesktopMonitor::Attach(72)) {
        if (!monitor_) return;
        reader_ = std::thread([this] {
            while (!done_) {
                pollfd Ready{monitor_->Fd(), POLLIN, 0};
                if (poll(&Ready, 1, 10) > 0) monitor_->Read();
            }
        });
    }
    ~Watcher() {
        done_ = true;
        if (reader_.joinable()) reader_.join();
    }
    bool Attached() const { return monitor_ != nullptr; }

private:
    std::unique_ptr<DesktopMonitor> monitor_;
    std::atomic<bool> done_{false};
    std::thread reader_;
};

void DesktopShortWatched(benchmark::State& State) {
    Watcher Watching;
    if (!Watching.Attached()) return State.SkipWithError(LastError().c_str());
    DesktopShort(State);
}

void RawRoundTrip(benchmark::State& State, size_t Size) {
    int Fd = Servers().RawServers(1)[0];
    std::vector<char> Request(Size, 'r');
    char Reply[kRawReplySize];
    for (auto _ : State) {
        send(Fd, Request.data(), Request.size(), 0);
        if (recv(Fd, Reply, sizeof Reply, 0) != ssize_t(sizeof Reply)) State.SkipWithError("recv");
    }
}

void RawShort(benchmark::State& State) {
    RawRoundTrip(State, kRequestHeader);
}
void RawRecord(benchmark::State& State) {
    RawRoundTrip(State, kRequestHeader + kRecordSize);
}

void DesktopBroadcast(benchmark::State& State) {
    Servers().WindowServers(size_t(State.range(0)));
    DWORD_PTR Result;
    for (auto _ : State)
        if (!SendMessageTimeoutA(HWND_BROADCAST, WM_USER, 1, 0, SMTO_NORMAL, 10000, &Result))
            State.SkipWithError(LastError().c_str());
}

void RawFanOut(benchmark::State& State) {
    const std::vector<int>& Fds = Servers().RawServers(size_t(State.range(0)));
    char Request[kRequestHeader] = {}, Reply[kRawReplySize];
    std::vector<pollfd> Waiting;
    for (auto _ : State) {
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
}

// Keeps every run's time for the comparison printed at the end.
class SampleReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& Sample : Runs)
            if (Sample.run_type == Run::RT_Iteration)
                Samples[Sample.run_name.function_name + (Sample.run_name.args.empty() ? "" : "/") +
                        Sample.run_name.args]
                    .push_back(Sample.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(Runs);
    }
    double Median(const std::string& Name) const {
        auto Found = Samples.find(Name);
        if (Found == Samples.end()) return 0;
        std::vector<double> Times = Found->second;
        std::sort(Times.begin(), Times.end());
        return Times[Times.size() / 2];
    }
    std::map<std::string, std::vector<double>> Samples;
};

using Function = void (*)(benchmark::State&);

// The library and its raw twin take turns, round after round, so that whatever else the machine
// does at the time weighs on both alike.
void RegisterPair(const char* Desktop, Function DesktopFunction, const char* Raw,
                  Function RawFunction, int64_t Count = 0) {
    for (int Round = 0; Round < kRounds; Round++)
        for (auto [name, function] : {std::pair{Desktop, DesktopFunction}, {Raw, RawFunction}}) {
            auto* Benchmark = benchmark::RegisterBenchmark(name, function);
            if (Count) Benchmark->Arg(Count);
            Benchmark->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.1);
        }
}

void PrintComparison(const SampleReporter& Reporter) {
    struct Pair {
        const char* Label;
        std::string Desktop, Raw;
    };
    const Pair Pairs[] = {
        {"short message round trip", "desktop short", "raw short"},
        {"32840-byte record round trip", "desktop record", "raw record"},
        {"broadcast to 10 windows", "desktop broadcast/10", "raw fan-out/10"},
        {"broadcast to 100 windows", "desktop broadcast/100", "raw fan-out/100"},
        {"send to a window of its thread", "desktop own window", "raw call"},
        {"short, monitor attached", "desktop short watched", "desktop short unwatched"}};
    std::printf("\n%-30s %14s %14s %7s\n", "median of rounds (us)", "desktop", "twin", "ratio");
    for (const Pair& Pair : Pairs) {
        double Desktop = Reporter.Median(Pair.Desktop), Raw = Reporter.Median(Pair.Raw);
        if (Desktop > 0 && Raw > 0)
            std::printf("%-30s %14.3f %14.3f %7.2f\n", Pair.Label, Desktop, Raw, Desktop / Raw);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (RunChildRole(argc, argv)) return 0;
    std::string Scratch = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
    if (!mkdtemp(Scratch.data())) return 2;
    setenv("VESK_DESKTOP", Scratch.c_str(), 1);

    // A sender of the library owns a window of its own, and so does this one.
    HWND Own = OwnWindow = AllocateHWnd(OwnProcedure);
    RegisterPair("desktop short", DesktopShort, "raw short", RawShort);
    RegisterPair("desktop record", DesktopRecord, "raw record", RawRecord);
    RegisterPair("desktop broadcast", DesktopBroadcast, "raw fan-out", RawFanOut, 10);
    RegisterPair("desktop broadcast", DesktopBroadcast, "raw fan-out", RawFanOut, 100);
    RegisterPair("desktop own window", DesktopOwnWindow, "raw call", RawCall);
    RegisterPair("desktop short watched", DesktopShortWatched, "desktop short unwatched",
                 DesktopShort);
    benchmark::Initialize(&argc, argv);
    SampleReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintComparison(Reporter);
    delete &Servers();
    DeallocateHWnd(Own);
    std::filesystem::remove_all(Scratch);
    return 0;
}
