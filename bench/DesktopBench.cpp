// The desktop's cost next to what the same exchange costs on bare sockets, measured side by side
// in one run: round trips of a short message and of a full 32840-byte record, and broadcasts to
// 10 and 100 windows in separate processes next to a raw parallel fan-out to as many sockets.
#include "BenchFleet.h"
#include "vesk/desktop/Desktop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

using namespace vesk::desktop;
using namespace vesk::bench;

namespace {

constexpr size_t kRecordSize = 32840;
constexpr size_t kRequestHeader = 56; // what the desktop's frame adds to the bytes it carries
constexpr int kRounds = 9;

Fleet& Servers() {
    static Fleet& fleet = *new Fleet;
    return fleet;
}

void DesktopShort(benchmark::State& state) {
    HWND window = Servers().WindowServers(1)[0];
    DWORD_PTR result;
    for (auto _ : state)
        if (!SendMessageTimeoutA(window, WM_USER, 1, 0, SMTO_NORMAL, 10000, &result))
            state.SkipWithError(LastError().c_str());
}

void DesktopRecord(benchmark::State& state) {
    HWND window = Servers().WindowServers(1)[0];
    std::vector<char> record(kRecordSize, 'r');
    COPYDATASTRUCT envelope{1, uint32_t(record.size()), record.data()};
    DWORD_PTR result;
    for (auto _ : state)
        if (!SendMessageTimeoutA(window, WM_COPYDATA, 1, LPARAM(&envelope), SMTO_NORMAL, 10000,
                                 &result))
            state.SkipWithError(LastError().c_str());
}

void RawRoundTrip(benchmark::State& state, size_t size) {
    int fd = Servers().RawServers(1)[0];
    std::vector<char> request(size, 'r');
    char reply[kRawReplySize];
    for (auto _ : state) {
        send(fd, request.data(), request.size(), 0);
        if (recv(fd, reply, sizeof reply, 0) != ssize_t(sizeof reply)) state.SkipWithError("recv");
    }
}

void RawShort(benchmark::State& state) {
    RawRoundTrip(state, kRequestHeader);
}
void RawRecord(benchmark::State& state) {
    RawRoundTrip(state, kRequestHeader + kRecordSize);
}

void DesktopBroadcast(benchmark::State& state) {
    Servers().WindowServers(size_t(state.range(0)));
    DWORD_PTR result;
    for (auto _ : state)
        if (!SendMessageTimeoutA(HWND_BROADCAST, WM_USER, 1, 0, SMTO_NORMAL, 10000, &result))
            state.SkipWithError(LastError().c_str());
}

void RawFanOut(benchmark::State& state) {
    const std::vector<int>& fds = Servers().RawServers(size_t(state.range(0)));
    char request[kRequestHeader] = {}, reply[kRawReplySize];
    std::vector<pollfd> waiting;
    for (auto _ : state) {
        waiting.clear();
        for (int fd : fds) {
            send(fd, request, sizeof request, 0);
            waiting.push_back({fd, POLLIN, 0});
        }
        for (size_t left = waiting.size(); left > 0;) {
            poll(waiting.data(), waiting.size(), 10000);
            for (pollfd& entry : waiting)
                if (entry.revents & POLLIN) {
                    recv(entry.fd, reply, sizeof reply, 0);
                    entry.fd = -1;
                    left--;
                }
        }
    }
}

// Keeps every run's time for the comparison printed at the end.
class SampleReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                Samples[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/") +
                        run.run_name.args]
                    .push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double Median(const std::string& name) const {
        auto found = Samples.find(name);
        if (found == Samples.end()) return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }
    std::map<std::string, std::vector<double>> Samples;
};

using Function = void (*)(benchmark::State&);

// The library and its raw twin take turns, round after round, so that whatever else the machine
// does at the time weighs on both alike.
void RegisterPair(const char* desktop, Function desktopFunction, const char* raw,
                  Function rawFunction, int64_t count = 0) {
    for (int round = 0; round < kRounds; round++)
        for (auto [name, function] : {std::pair{desktop, desktopFunction}, {raw, rawFunction}}) {
            auto* benchmark = benchmark::RegisterBenchmark(name, function);
            if (count) benchmark->Arg(count);
            benchmark->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.1);
        }
}

void PrintComparison(const SampleReporter& reporter) {
    struct Pair {
        const char* Label;
        std::string Desktop, Raw;
    };
    const Pair pairs[] = {{"short message round trip", "desktop short", "raw short"},
                          {"32840-byte record round trip", "desktop record", "raw record"},
                          {"broadcast to 10 windows", "desktop broadcast/10", "raw fan-out/10"},
                          {"broadcast to 100 windows", "desktop broadcast/100", "raw fan-out/100"}};
    std::printf("\n%-30s %14s %14s %7s\n", "median of rounds (us)", "desktop", "raw twin", "ratio");
    for (const Pair& pair : pairs) {
        double desktop = reporter.Median(pair.Desktop), raw = reporter.Median(pair.Raw);
        if (desktop > 0 && raw > 0)
            std::printf("%-30s %14.2f %14.2f %7.2f\n", pair.Label, desktop, raw, desktop / raw);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (RunChildRole(argc, argv)) return 0;
    std::string scratch = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
    if (!mkdtemp(scratch.data())) return 2;
    setenv("VESK_DESKTOP", scratch.c_str(), 1);

    // A sender of the library owns a window of its own, and so does this one.
    HWND own = AllocateHWnd([](TMessage& message) { message.Result = 1; });
    RegisterPair("desktop short", DesktopShort, "raw short", RawShort);
    RegisterPair("desktop record", DesktopRecord, "raw record", RawRecord);
    RegisterPair("desktop broadcast", DesktopBroadcast, "raw fan-out", RawFanOut, 10);
    RegisterPair("desktop broadcast", DesktopBroadcast, "raw fan-out", RawFanOut, 100);
    benchmark::Initialize(&argc, argv);
    SampleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintComparison(reporter);
    delete &Servers();
    DeallocateHWnd(own);
    std::filesystem::remove_all(scratch);
    return 0;
}
