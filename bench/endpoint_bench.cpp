// What the endpoint adds to a cross-process send: short codes, texts and full 32 KB records sent
// through TVESKBase to a peer endpoint, next to the same messages sent with the desktop's bare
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
    TVESKBase Endpoint(nullptr);
    Endpoint.SessionName = Session;
    Endpoint.SetActive(true);
    size_t Seen = 0;
    Endpoint.OnTextMessage = [&](TObject*, int32_t, const std::string&, const std::string& M) {
        Seen += M.size();
    };
    Endpoint.OnIPCBuffer = [&](TObject*, int32_t, PVESKBuffer D) { Seen += D->DataSize; };
    Endpoint.OnShortMessage = [&](TObject*, uint32_t Msg) { Seen += Msg; };
    desktop::HWND Bare = desktop::AllocateHWnd([](desktop::TMessage&) {});
    std::printf("%u %u\n", Endpoint.Handle(), Bare);
    std::fflush(stdout);
    for (;;) {
        pollfd Fds[2] = {{0, POLLIN, 0}, {desktop::MessageFd(), POLLIN, 0}};
        poll(Fds, 2, -1);
        if (Fds[1].revents & POLLIN) desktop::ProcessMessages();
        if (Fds[0].revents & (POLLIN | POLLHUP)) return 0; // the runner closed our input
    }
}

struct PeerProcess {
    pid_t Pid = 0;
    int Input = -1;
    desktop::HWND Endpoint = 0, Bare = 0;

    PeerProcess() {
        int In[2], Out[2];
        if (pipe(In) != 0 || pipe(Out) != 0) std::abort();
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
        posix_spawn_file_actions_addclose(&Actions, In[1]);
        posix_spawn_file_actions_addclose(&Actions, Out[0]);
        char Self[] = "/proc/self/exe", Flag[] = "--peer";
        char* Argv[] = {Self, Flag, nullptr};
        if (posix_spawn(&Pid, Self, &Actions, nullptr, Argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&Actions);
        close(In[0]);
        close(Out[1]);
        Input = In[1];
        FILE* Output = fdopen(Out[0], "r");
        if (std::fscanf(Output, "%u %u", &Endpoint, &Bare) != 2) std::abort();
        std::fclose(Output);
    }
    ~PeerProcess() { close(Input); }
};

PeerProcess* Peer = nullptr;
TVESKBase* Sender = nullptr;
constexpr uint32_t Code = 5;

void EndpointShort(benchmark::State& State) {
    for (auto _ : State) Sender->SendIPCMessage(static_cast<int32_t>(Peer->Endpoint), Code);
}

// The short message that the endpoint sends, sent straight to the bare window.
void SendBareShort() {
    desktop::DWORD_PTR Answer;
    desktop::SendMessageTimeoutA(Peer->Bare, desktop::WM_USER + Code, Sender->SessionMsg(),
                                 Sender->Handle(), desktop::SMTO_NORMAL, 10000, &Answer);
}
void BareShort(benchmark::State& State) {
    for (auto _ : State) SendBareShort();
}

void EndpointText(benchmark::State& State) {
    for (auto _ : State) Sender->SendIPCMessage(static_cast<int32_t>(Peer->Endpoint), Text);
}

void EndpointRecord(benchmark::State& State) {
    static const std::string Block(VESKMaxData, 'r');
    for (auto _ : State)
        Sender->SendIPCMessage(static_cast<int32_t>(Peer->Endpoint), Block.data(), VESKMaxData, "",
                               "block");
}

// The same envelope as the endpoint's, sent straight to the bare window.
void Bare(benchmark::State& State, int32_t Size) {
    TVESKBufferStorage Record;
    Record.Record.DataSize = Size;
    desktop::COPYDATASTRUCT Envelope{Sender->Handle(), EnvelopeSize(Size), &Record.Record};
    desktop::DWORD_PTR Answer;
    for (auto _ : State)
        desktop::SendMessageTimeoutA(Peer->Bare, desktop::WM_COPYDATA, Sender->SessionMsg(),
                                     reinterpret_cast<desktop::LPARAM>(&Envelope),
                                     desktop::SMTO_NORMAL, 10000, &Answer);
}
void BareText(benchmark::State& State) {
    Bare(State, static_cast<int32_t>(Text.size()));
}
void BareRecord(benchmark::State& State) {
    Bare(State, VESKMaxData);
}

// The two sends alternate in short rounds, so a machine that is busy with other work slows both
// alike; the ratio is the median of the rounds' ratios.
template <class TEndpointSend, class TBareSend>
double InterleavedRatio(TEndpointSend EndpointSend, TBareSend BareSend) {
    using Clock = std::chrono::steady_clock;
    constexpr int Rounds = 41, PerRound = 500;
    auto Time = [](auto& Send) {
        auto Start = Clock::now();
        for (int I = 0; I < PerRound; ++I) Send();
        return std::chrono::duration<double>(Clock::now() - Start).count();
    };
    std::vector<double> Ratios;
    for (int Round = 0; Round < Rounds; ++Round)
        Ratios.push_back(Time(EndpointSend) / Time(BareSend));
    std::nth_element(Ratios.begin(), Ratios.begin() + Rounds / 2, Ratios.end());
    return Ratios[Rounds / 2];
}

void ReportInterleavedRatios() {
    static const std::string Block(VESKMaxData, 'r');
    static TVESKBufferStorage Record;
    auto To = static_cast<int32_t>(Peer->Endpoint);
    auto Bare = [](int32_t Size) {
        return [Size] {
            Record.Record.DataSize = Size;
            desktop::COPYDATASTRUCT Envelope{Sender->Handle(), EnvelopeSize(Size), &Record.Record};
            desktop::DWORD_PTR Answer;
            desktop::SendMessageTimeoutA(Peer->Bare, desktop::WM_COPYDATA, Sender->SessionMsg(),
                                         reinterpret_cast<desktop::LPARAM>(&Envelope),
                                         desktop::SMTO_NORMAL, 10000, &Answer);
        };
    };
    double ShortRatio = InterleavedRatio([&] { Sender->SendIPCMessage(To, Code); }, SendBareShort);
    double TextRatio = InterleavedRatio([&] { Sender->SendIPCMessage(To, Text); },
                                        Bare(static_cast<int32_t>(Text.size())));
    double Full = InterleavedRatio(
        [&] { Sender->SendIPCMessage(To, Block.data(), VESKMaxData, "", "block"); },
        Bare(VESKMaxData));
    std::printf("\nendpoint against the bare desktop send, interleaved (target under 1.10):\n");
    std::printf("  short code           ratio %.3f\n", ShortRatio);
    std::printf("  text of %zu bytes     ratio %.3f\n", Text.size(), TextRatio);
    std::printf("  record of %d bytes ratio %.3f\n", VESKMaxData, Full);
}

// Keeps the median of each benchmark for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& Sample : Runs)
            if (Sample.aggregate_name == "median")
                Medians[Sample.run_name.function_name] = Sample.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, double> Medians;
};

long ResidentBytes() {
    long Pages = 0, Resident = 0;
    FILE* Statm = std::fopen("/proc/self/statm", "r");
    if (Statm == nullptr || std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2) std::abort();
    std::fclose(Statm);
    return Resident * sysconf(_SC_PAGESIZE);
}

int OpenDescriptors() {
    int Count = 0;
    for (int Fd = 0; Fd < 65536; ++Fd) Count += fcntl(Fd, F_GETFD) != -1;
    return Count;
}

void ReportFootprint() {
    constexpr int N = 200;
    long ResidentBefore = ResidentBytes();
    int FdsBefore = OpenDescriptors();
    std::vector<std::unique_ptr<TVESKBase>> Endpoints;
    for (int I = 0; I < N; ++I) Endpoints.push_back(std::make_unique<TVESKBase>(nullptr));
    double PerEndpoint = static_cast<double>(ResidentBytes() - ResidentBefore) / N;
    double Fds = static_cast<double>(OpenDescriptors() - FdsBefore) / N;
    std::printf("\nfootprint of one endpoint:\n");
    std::printf("  object            %zu bytes (record %zu of it)\n", sizeof(TVESKBase),
                sizeof(TVESKBufferStorage));
    std::printf("  resident, window included  %.0f bytes, %.0f beside the record\n", PerEndpoint,
                PerEndpoint - static_cast<double>(sizeof(TVESKBufferStorage)));
    std::printf("  descriptors       %.2f\n", Fds);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return RunPeer();
    std::string Desktop = "/tmp/vesk-bench-XXXXXX";
    if (getenv("VESK_DESKTOP") == nullptr && mkdtemp(Desktop.data()) != nullptr)
        setenv("VESK_DESKTOP", Desktop.c_str(), 1);

    PeerProcess Process;
    TVESKBase Endpoint(nullptr);
    Endpoint.SessionName = Session;
    Endpoint.SetActive(true);
    Endpoint.TimeOut = 10000;
    Peer = &Process;
    Sender = &Endpoint;

    for (auto [Name, Function] :
         {std::pair{"EndpointShort", &EndpointShort}, std::pair{"BareShort", &BareShort},
          std::pair{"EndpointText", &EndpointText}, std::pair{"BareText", &BareText},
          std::pair{"EndpointRecord", &EndpointRecord}, std::pair{"BareRecord", &BareRecord}})
        benchmark::RegisterBenchmark(Name, Function)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.3);
    benchmark::Initialize(&argc, argv);
    MedianReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    std::printf("\nendpoint against the bare desktop send, medians of the runs above:\n");
    for (auto [Ours, Twin] :
         {std::pair{"EndpointShort", "BareShort"}, std::pair{"EndpointText", "BareText"},
          std::pair{"EndpointRecord", "BareRecord"}})
        if (Reporter.Medians.count(Ours) && Reporter.Medians.count(Twin))
            std::printf("  %-15s %9.0f ns  %-11s %9.0f ns  ratio %.3f\n", Ours,
                        Reporter.Medians[Ours], Twin, Reporter.Medians[Twin],
                        Reporter.Medians[Ours] / Reporter.Medians[Twin]);
    ReportInterleavedRatios();
    ReportFootprint();
    benchmark::Shutdown();
    return 0;
}
