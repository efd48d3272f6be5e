// What the endpoint adds to a cross-process send: short codes, texts and full 32 KB records sent
// through TVESKBase to a peer endpoint, next to the same messages sent with the desktop's bare
// SendMessageTimeoutA to a bare window of the same peer process, in one run; and the same sends
// to an endpoint and a bare window of this thread, which leave out the transport. Prints the
// median of each, the ratio to its bare twin (for the peer process also measured in alternating
// rounds), then one endpoint's memory footprint.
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

// A receiving endpoint of the session whose handlers take what arrives; it answers 0.
void Receive(TVESKBase& Endpoint, size_t& Seen) {
    Endpoint.SessionName = Session;
    Endpoint.SetActive(true);
    Endpoint.OnTextMessage = [&](TObject*, int32_t, const std::string&, const std::string& M) {
        Seen += M.size();
    };
    Endpoint.OnIPCBuffer = [&](TObject*, int32_t, PVESKBuffer D) { Seen += D->DataSize; };
    Endpoint.OnShortMessage = [&](TObject*, uint32_t Msg) { Seen += Msg; };
}

// The peer: a receiving endpoint and a bare window; both answer 0.
int RunPeer() {
    TVESKBase Endpoint(nullptr);
    size_t Seen = 0;
    Receive(Endpoint, Seen);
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

TVESKBase* Sender = nullptr;
constexpr uint32_t Code = 5;
const std::string Block(VESKMaxData, 'r');

// Where the sends go: an endpoint and a bare window of the peer process, or of this thread, which
// the desktop calls directly, so that what is left is the endpoint's own work on both sides.
struct Target {
    desktop::HWND Endpoint = 0, Bare = 0;
};
Target Remote, Local;

void SendEndpointShort(const Target& To) {
    Sender->SendIPCMessage(static_cast<int32_t>(To.Endpoint), Code);
}
void SendEndpointText(const Target& To) {
    Sender->SendIPCMessage(static_cast<int32_t>(To.Endpoint), Text);
}
void SendEndpointRecord(const Target& To) {
    Sender->SendIPCMessage(static_cast<int32_t>(To.Endpoint), Block.data(), VESKMaxData, "",
                           "block");
}

// The messages that the endpoint sends, sent straight to the bare window.
void SendBareShort(const Target& To) {
    desktop::DWORD_PTR Answer;
    desktop::SendMessageTimeoutA(To.Bare, desktop::WM_USER + Code, Sender->SessionMsg(),
                                 Sender->Handle(), desktop::SMTO_NORMAL, 10000, &Answer);
}
void SendBareEnvelope(const Target& To, int32_t Size) {
    static TVESKBufferStorage Record;
    Record.Record.DataSize = Size;
    desktop::COPYDATASTRUCT Envelope{Sender->Handle(), EnvelopeSize(Size), &Record.Record};
    desktop::DWORD_PTR Answer;
    desktop::SendMessageTimeoutA(To.Bare, desktop::WM_COPYDATA, Sender->SessionMsg(),
                                 reinterpret_cast<desktop::LPARAM>(&Envelope), desktop::SMTO_NORMAL,
                                 10000, &Answer);
}
void SendBareText(const Target& To) {
    SendBareEnvelope(To, static_cast<int32_t>(Text.size()));
}
void SendBareRecord(const Target& To) {
    SendBareEnvelope(To, VESKMaxData);
}

using TSend = void (*)(const Target&);

// Each send of the endpoint beside its bare twin.
struct SendPair {
    const char* Kind;
    TSend Endpoint, Bare;
};
const SendPair Pairs[] = {{"Short", SendEndpointShort, SendBareShort},
                          {"Text", SendEndpointText, SendBareText},
                          {"Record", SendEndpointRecord, SendBareRecord}};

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
    const char* Labels[] = {"short code", "text of 16 bytes", "record of 32768 bytes"};
    std::printf("\nendpoint against the bare desktop send, interleaved (target under 1.10):\n");
    for (size_t I = 0; I < std::size(Pairs); ++I) {
        const SendPair& Pair = Pairs[I];
        double Ratio = InterleavedRatio([&] { Pair.Endpoint(Remote); }, [&] { Pair.Bare(Remote); });
        std::printf("  %-22s ratio %.3f\n", Labels[I], Ratio);
    }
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
    Sender = &Endpoint;
    Remote = {Process.Endpoint, Process.Bare};
    TVESKBase LocalEndpoint(nullptr);
    size_t Seen = 0;
    Receive(LocalEndpoint, Seen);
    Local = {LocalEndpoint.Handle(), desktop::AllocateHWnd([](desktop::TMessage&) {})};

    // "EndpointText" goes to the peer process, "LocalEndpointText" to this thread's endpoint.
    const std::pair<const char*, const Target*> Places[] = {{"", &Remote}, {"Local", &Local}};
    auto Register = [](const std::string& Name, TSend Send, const Target* To) {
        benchmark::RegisterBenchmark(Name.c_str(),
                                     [Send, To](benchmark::State& State) {
                                         for (auto _ : State) Send(*To);
                                     })
            ->Repetitions(7)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.3);
    };
    for (auto [Place, To] : Places)
        for (const SendPair& Pair : Pairs) {
            Register(std::string(Place) + "Endpoint" + Pair.Kind, Pair.Endpoint, To);
            Register(std::string(Place) + "Bare" + Pair.Kind, Pair.Bare, To);
        }
    benchmark::Initialize(&argc, argv);
    MedianReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    std::printf("\nendpoint against the bare desktop send, medians of the runs above:\n");
    for (auto [Place, To] : Places)
        for (const SendPair& Pair : Pairs) {
            std::string Ours = std::string(Place) + "Endpoint" + Pair.Kind;
            std::string Twin = std::string(Place) + "Bare" + Pair.Kind;
            if (Reporter.Medians.count(Ours) && Reporter.Medians.count(Twin))
                std::printf("  %-20s %9.0f ns  %-16s %9.0f ns  ratio %.3f\n", Ours.c_str(),
                            Reporter.Medians[Ours], Twin.c_str(), Reporter.Medians[Twin],
                            Reporter.Medians[Ours] / Reporter.Medians[Twin]);
        }
    ReportInterleavedRatios();
    ReportFootprint();
    benchmark::Shutdown();
    return 0;
}
