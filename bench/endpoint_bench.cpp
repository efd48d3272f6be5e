// What the endpoint adds to a cross-process send: texts and full 32 KB records sent through
// TVESKBase to a peer endpoint, next to the same envelopes sent with the desktop's bare
// SendMessageTimeoutA to a bare window of the same peer process, in one run. Prints the median of
// each, the ratio to its bare twin (also measured in alternating rounds), then one endpoint's
// memory footprint.
#include "vesk/endpoint/VESKBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vesk;

namespace {

constexpr const char* Session = "endpoint-bench";
const std::string Text(16, 't');

// The peer: an endpoint whose handlers take what arrives, and a bare window; both answer 0.
int RunPeer() {
    TVESKBase endpoint(nullptr);
    endpoint.SessionName = Session;
    endpoint.SetActive(true);
    size_t seen = 0;
    endpoint.OnTextMessage = [&](TObject*, int32_t, const std::string&, const std::string& m) {
        seen += m.size();
    };
    endpoint.OnIPCBuffer = [&](TObject*, int32_t, PVESKBuffer d) { seen += d->DataSize; };
    desktop::HWND bare = desktop::AllocateHWnd([](desktop::TMessage&) {});
    std::printf("%u %u\n", endpoint.Handle(), bare);
    std::fflush(stdout);
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {desktop::MessageFd(), POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents & POLLIN) desktop::ProcessMessages();
        if (fds[0].revents & (POLLIN | POLLHUP)) return 0; // the runner closed our input
    }
}

struct PeerProcess {
    pid_t Pid = 0;
    int Input = -1;
    desktop::HWND Endpoint = 0, Bare = 0;

    PeerProcess() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char self[] = "/proc/self/exe", flag[] = "--peer";
        char* argv[] = {self, flag, nullptr};
        if (posix_spawn(&Pid, self, &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        Input = in[1];
        FILE* output = fdopen(out[0], "r");
        if (std::fscanf(output, "%u %u", &Endpoint, &Bare) != 2) std::abort();
        std::fclose(output);
    }
    ~PeerProcess() { close(Input); }
};

PeerProcess* Peer = nullptr;
TVESKBase* Sender = nullptr;

void EndpointText(benchmark::State& state) {
    for (auto _ : state) Sender->SendIPCMessage(static_cast<int32_t>(Peer->Endpoint), Text);
}

void EndpointRecord(benchmark::State& state) {
    static const std::string block(VESKMaxData, 'r');
    for (auto _ : state)
        Sender->SendIPCMessage(static_cast<int32_t>(Peer->Endpoint), block.data(), VESKMaxData, "",
                               "block");
}

// The same envelope as the endpoint's, sent straight to the bare window.
void Bare(benchmark::State& state, int32_t size) {
    TVESKBufferStorage record;
    record.Record.DataSize = size;
    desktop::COPYDATASTRUCT envelope{Sender->Handle(), EnvelopeSize(size), &record.Record};
    desktop::DWORD_PTR answer;
    for (auto _ : state)
        desktop::SendMessageTimeoutA(Peer->Bare, desktop::WM_COPYDATA, Sender->SessionMsg(),
                                     reinterpret_cast<desktop::LPARAM>(&envelope),
                                     desktop::SMTO_NORMAL, 10000, &answer);
}
void BareText(benchmark::State& state) {
    Bare(state, static_cast<int32_t>(Text.size()));
}
void BareRecord(benchmark::State& state) {
    Bare(state, VESKMaxData);
}

// The two sends alternate in short rounds, so a machine that is busy with other work slows both
// alike; the ratio is the median of the rounds' ratios.
template <class EndpointSend, class BareSend>
double InterleavedRatio(EndpointSend endpointSend, BareSend bareSend) {
    using Clock = std::chrono::steady_clock;
    constexpr int Rounds = 41, PerRound = 500;
    auto time = [](auto& send) {
        auto start = Clock::now();
        for (int i = 0; i < PerRound; ++i) send();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round)
        ratios.push_back(time(endpointSend) / time(bareSend));
    std::nth_element(ratios.begin(), ratios.begin() + Rounds / 2, ratios.end());
    return ratios[Rounds / 2];
}

void ReportInterleavedRatios() {
    static const std::string block(VESKMaxData, 'r');
    static TVESKBufferStorage record;
    auto to = static_cast<int32_t>(Peer->Endpoint);
    auto bare = [](int32_t size) {
        return [size] {
            record.Record.DataSize = size;
            desktop::COPYDATASTRUCT envelope{Sender->Handle(), EnvelopeSize(size), &record.Record};
            desktop::DWORD_PTR answer;
            desktop::SendMessageTimeoutA(Peer->Bare, desktop::WM_COPYDATA, Sender->SessionMsg(),
                                         reinterpret_cast<desktop::LPARAM>(&envelope),
                                         desktop::SMTO_NORMAL, 10000, &answer);
        };
    };
    double text = InterleavedRatio([&] { Sender->SendIPCMessage(to, Text); },
                                   bare(static_cast<int32_t>(Text.size())));
    double full = InterleavedRatio(
        [&] { Sender->SendIPCMessage(to, block.data(), VESKMaxData, "", "block"); },
        bare(VESKMaxData));
    std::printf("\nendpoint against the bare desktop send, interleaved (target under 1.10):\n");
    std::printf("  text of %zu bytes     ratio %.3f\n", Text.size(), text);
    std::printf("  record of %d bytes ratio %.3f\n", VESKMaxData, full);
}

// Keeps the median of each benchmark for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Medians;
};

long ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) std::abort();
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
}

int OpenDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 65536; ++fd) count += fcntl(fd, F_GETFD) != -1;
    return count;
}

void ReportFootprint() {
    constexpr int N = 200;
    long residentBefore = ResidentBytes();
    int fdsBefore = OpenDescriptors();
    std::vector<std::unique_ptr<TVESKBase>> endpoints;
    for (int i = 0; i < N; ++i) endpoints.push_back(std::make_unique<TVESKBase>(nullptr));
    double perEndpoint = static_cast<double>(ResidentBytes() - residentBefore) / N;
    double fds = static_cast<double>(OpenDescriptors() - fdsBefore) / N;
    std::printf("\nfootprint of one endpoint:\n");
    std::printf("  object            %zu bytes (record %zu of it)\n", sizeof(TVESKBase),
                sizeof(TVESKBufferStorage));
    std::printf("  resident, window included  %.0f bytes, %.0f beside the record\n", perEndpoint,
                perEndpoint - static_cast<double>(sizeof(TVESKBufferStorage)));
    std::printf("  descriptors       %.2f\n", fds);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return RunPeer();
    std::string desktop = "/tmp/vesk-bench-XXXXXX";
    if (getenv("VESK_DESKTOP") == nullptr && mkdtemp(desktop.data()) != nullptr)
        setenv("VESK_DESKTOP", desktop.c_str(), 1);

    PeerProcess peer;
    TVESKBase sender(nullptr);
    sender.SessionName = Session;
    sender.SetActive(true);
    sender.TimeOut = 10000;
    Peer = &peer;
    Sender = &sender;

    for (auto [name, function] :
         {std::pair{"EndpointText", &EndpointText}, std::pair{"BareText", &BareText},
          std::pair{"EndpointRecord", &EndpointRecord}, std::pair{"BareRecord", &BareRecord}})
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.3);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nendpoint against the bare desktop send, medians of the runs above:\n");
    for (auto [endpoint, bare] :
         {std::pair{"EndpointText", "BareText"}, std::pair{"EndpointRecord", "BareRecord"}})
        if (reporter.Medians.count(endpoint) && reporter.Medians.count(bare))
            std::printf("  %-15s %9.0f ns  %-11s %9.0f ns  ratio %.3f\n", endpoint,
                        reporter.Medians[endpoint], bare, reporter.Medians[bare],
                        reporter.Medians[endpoint] / reporter.Medians[bare]);
    ReportInterleavedRatios();
    ReportFootprint();
    benchmark::Shutdown();
    return 0;
}
