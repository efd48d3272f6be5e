// What the client costs: the time from LogIn on a client that knows no server to its return (a
// connect broadcast, the answer, the log-in and its verdict) next to one bare short-message round
// trip to the same server process; and messages per second from 8 logged-in clients, each a
// process of its own, to one server, next to one client alone, for texts and 32 KB blocks; and the
// texts' raw twin, raw clients sending the same bytes to one raw server (RawThroughput.h).
#include "RawThroughput.h"
#include "vesk/client/VESKClient.h"
#include "vesk/server/VESKServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Session = "client-bench";
constexpr int Clients = 8;
constexpr int TextsPerRound = 2000, BlocksPerRound = 200;
const std::string Text(16, 't');
const std::string Block(VESKMaxData, 'b');

void Print(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// As an application's loop runs (WaitMessage, then ProcessMessages), which lets the desktop spin
// for the next message: true when input waits, looked at whenever idle and every 10 ms.
bool InputWaitsPumping() {
    static auto NextLook = Clock::now();
    if (desktop::WaitMessage(std::chrono::milliseconds(10))) {
        desktop::ProcessMessages();
        if (Clock::now() < NextLook) return false;
    }
    NextLook = Clock::now() + std::chrono::milliseconds(10);
    pollfd In{0, POLLIN, 0};
    return poll(&In, 1, 0) > 0 && (In.revents & (POLLIN | POLLHUP));
}

// Waits for standard input, handling this thread's messages meanwhile; "" at its end.
std::string NextCommand(bool AsApplication = false) {
    static std::string Pending;
    for (;;) {
        if (size_t End = Pending.find('\n'); End != std::string::npos) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            return Line;
        }
        if (AsApplication) {
            if (!InputWaitsPumping()) continue;
        } else {
            pollfd Fds[2] = {{0, POLLIN, 0}, {desktop::MessageFd(), POLLIN, 0}};
            poll(Fds, 2, -1);
            if (Fds[1].revents & POLLIN) desktop::ProcessMessages();
            if (!(Fds[0].revents & (POLLIN | POLLHUP))) continue;
        }
        char Chunk[256];
        ssize_t Count = read(0, Chunk, sizeof Chunk);
        if (Count <= 0) return "";
        Pending.append(Chunk, static_cast<size_t>(Count));
    }
}

// The server: takes every log-in, under any name, and what its clients send.
int RunServer() {
    TVESKServer Server(nullptr);
    Server.SessionName = Session;
    Server.AllowDuplicateNames = true;
    Server.TimeOut = 10000;
    uint64_t Texts = 0, Blocks = 0;
    Server.OnTextMessage = [&](TObject*, int32_t, const std::string&, const std::string& M) {
        Texts += M == Text;
    };
    Server.OnIPCBuffer = [&](TObject*, int32_t, PVESKBuffer D) {
        Blocks += D->DataSize == VESKMaxData;
    };
    Server.SetActive(true);
    Print(std::to_string(Server.Handle()));
    while (!NextCommand(true).empty())
        Print("texts=" + std::to_string(Texts) + " blocks=" + std::to_string(Blocks));
    return 0;
}

// A client: logs in, then sends a round of texts or blocks on each command.
int RunClient() {
    TVESKClient Client(nullptr);
    Client.SessionName = Session;
    Client.ClientName = "sender";
    Client.TimeOut = 10000;
    Client.SetActive(true);
    if (Client.LogIn("", 10000) != lrAccepted) return 1;
    const auto To = static_cast<int32_t>(Client.ServerHandle());
    Print("ready");
    for (std::string Command; !(Command = NextCommand()).empty();) {
        if (Command == "texts")
            for (int I = 0; I < TextsPerRound; ++I) Client.SendIPCMessage(To, Text);
        else
            for (int I = 0; I < BlocksPerRound; ++I)
                Client.SendIPCMessage(To, Block.data(), VESKMaxData, "", "block");
        Print("sent");
    }
    return 0;
}

class PeerProcess {
public:
    explicit PeerProcess(const char* Role) {
        int In[2], Out[2];
        if (pipe(In) != 0 || pipe(Out) != 0) std::abort();
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
        posix_spawn_file_actions_addclose(&Actions, In[1]);
        posix_spawn_file_actions_addclose(&Actions, Out[0]);
        char Self[] = "/proc/self/exe";
        std::string Flag = Role;
        char* Argv[] = {Self, Flag.data(), nullptr};
        if (posix_spawn(&FPid, Self, &Actions, nullptr, Argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&Actions);
        close(In[0]);
        close(Out[1]);
        FInput = In[1];
        FOutput = Out[0];
    }
    ~PeerProcess() {
        close(FInput);
        close(FOutput);
    }
    void Send(const std::string& Line) {
        std::string Text = Line + "\n";
        if (write(FInput, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
            std::abort();
    }
    // The peer's next line; this thread's messages are handled while it waits (the peers'
    // connect broadcasts reach our windows too).
    std::string ReadLine() {
        for (;;) {
            if (size_t End = FPending.find('\n'); End != std::string::npos) {
                std::string Line = FPending.substr(0, End);
                FPending.erase(0, End + 1);
                return Line;
            }
            pollfd Fds[2] = {{FOutput, POLLIN, 0}, {desktop::MessageFd(), POLLIN, 0}};
            poll(Fds, 2, -1);
            if (Fds[1].revents & POLLIN) desktop::ProcessMessages();
            if (!(Fds[0].revents & (POLLIN | POLLHUP))) continue;
            char Chunk[256];
            ssize_t Count = read(FOutput, Chunk, sizeof Chunk);
            if (Count <= 0) std::abort();
            FPending.append(Chunk, static_cast<size_t>(Count));
        }
    }

private:
    pid_t FPid = 0;
    int FInput = -1, FOutput = -1;
    std::string FPending;
};

desktop::HWND ServerWindow = 0;
std::vector<std::unique_ptr<PeerProcess>> Senders, RawSenders;
uint64_t TextsSent = 0, BlocksSent = 0; // by the senders, for the server's count

double Seconds(Clock::duration Elapsed) {
    return std::chrono::duration<double>(Elapsed).count();
}

// One short message that the server's window takes up and drops (it carries no session).
void BareRoundTrip(benchmark::State& State) {
    desktop::DWORD_PTR Answer;
    for (auto _ : State)
        desktop::SendMessageTimeoutA(ServerWindow, desktop::WM_USER + 1, 0, 0, desktop::SMTO_NORMAL,
                                     10000, &Answer);
}

// Switching off logs out and forgets the server, so each LogIn starts from knowing none.
void LogInUnknownServer(benchmark::State& State) {
    TVESKClient Client(nullptr);
    Client.SessionName = Session;
    Client.ClientName = "bench";
    Client.TimeOut = 10000;
    for (auto _ : State) {
        Client.SetActive(true);
        auto Start = Clock::now();
        TLastResult Result = Client.LogIn("", 10000);
        State.SetIterationTime(Seconds(Clock::now() - Start));
        if (Result != lrAccepted) State.SkipWithError("log-in not accepted");
        Client.SetActive(false);
    }
}

void StartSenders(std::vector<std::unique_ptr<PeerProcess>>& Senders, const char* Role) {
    while (Senders.size() < Clients) {
        Senders.push_back(std::make_unique<PeerProcess>(Role));
        if (Senders.back()->ReadLine() != "ready") std::abort();
    }
}

// Every sender sends its round at once; the time runs until the last one is done.
void Rounds(benchmark::State& State, std::vector<std::unique_ptr<PeerProcess>>& Senders,
            const char* Command, int PerRound) {
    const auto Count = static_cast<size_t>(State.range(0));
    for (auto _ : State) {
        auto Start = Clock::now();
        for (size_t I = 0; I < Count; ++I) Senders[I]->Send(Command);
        for (size_t I = 0; I < Count; ++I) Senders[I]->ReadLine();
        State.SetIterationTime(Seconds(Clock::now() - Start));
    }
    State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Count) * PerRound);
}

void Throughput(benchmark::State& State, const char* Command, int PerRound) {
    StartSenders(Senders, "--client");
    Rounds(State, Senders, Command, PerRound);
    const auto Count = static_cast<size_t>(State.range(0));
    (std::strcmp(Command, "texts") == 0 ? TextsSent : BlocksSent) +=
        uint64_t(State.iterations()) * Count * uint64_t(PerRound);
}
void Texts(benchmark::State& State) {
    Throughput(State, "texts", TextsPerRound);
}
void Blocks(benchmark::State& State) {
    Throughput(State, "blocks", BlocksPerRound);
}
void RawTexts(benchmark::State& State) {
    StartSenders(RawSenders, "--raw-client");
    Rounds(State, RawSenders, "texts", TextsPerRound);
}

// Keeps the median of each run for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs) {
            if (R.aggregate_name != "median") continue;
            std::string Key = R.run_name.function_name;
            if (!R.run_name.args.empty()) Key += "/" + R.run_name.args;
            Times[Key] = R.GetAdjustedRealTime();
            auto Rate = R.counters.find("items_per_second");
            if (Rate != R.counters.end()) Rates[Key] = Rate->second;
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, double> Times, Rates;
};

// Today's figure from before the waits spun, and the goal: twice it.
constexpr double kTextsTarget = 190'000;

void PrintRatios(MedianReporter& Medians, const std::string& Received) {
    auto& T = Medians.Times;
    if (T.count("LogInUnknownServer") && T.count("BareRoundTrip"))
        std::printf("\nLogIn, server unknown: %.1f us = %.1f bare round trips of %.1f us\n",
                    T["LogInUnknownServer"] / 1e3, T["LogInUnknownServer"] / T["BareRoundTrip"],
                    T["BareRoundTrip"] / 1e3);
    auto& R = Medians.Rates;
    for (const char* Kind : {"Texts", "Blocks", "RawTexts"}) {
        std::string One = std::string(Kind) + "/1", All = std::string(Kind) + "/8";
        if (R.count(One) && R.count(All))
            std::printf("%-6s 8 clients %8.0f msg/s, 1 client %8.0f msg/s, ratio %.2f\n", Kind,
                        R[All], R[One], R[All] / R[One]);
    }
    if (R.count("Texts/8") && R.count("RawTexts/8"))
        std::printf("texts from 8 clients against the raw twin's: ratio %.2f\n",
                    R["Texts/8"] / R["RawTexts/8"]);
    if (R.count("Texts/8"))
        std::printf("texts from 8 clients: target >= %.0f msg/s: %s\n", kTextsTarget,
                    R["Texts/8"] >= kTextsTarget ? "met" : "NOT met");
    bool Whole =
        Received == "texts=" + std::to_string(TextsSent) + " blocks=" + std::to_string(BlocksSent);
    std::printf("the server received %s of texts=%lu blocks=%lu sent: %s\n", Received.c_str(),
                TextsSent, BlocksSent, Whole ? "none lost" : "LOST OR CORRUPTED");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--server") == 0) return RunServer();
    if (argc > 1 && std::strcmp(argv[1], "--client") == 0) return RunClient();
    if (argc > 1 && std::strcmp(argv[1], "--raw-server") == 0)
        return bench::RunRawThroughputServer();
    if (argc > 1 && std::strcmp(argv[1], "--raw-client") == 0)
        return bench::RunRawThroughputClient(TextsPerRound);
    std::string Desktop = "/tmp/vesk-bench-XXXXXX";
    if (getenv("VESK_DESKTOP") == nullptr && mkdtemp(Desktop.data()) != nullptr)
        setenv("VESK_DESKTOP", Desktop.c_str(), 1);

    PeerProcess ServerProcess("--server");
    ServerWindow = static_cast<desktop::HWND>(std::stoul(ServerProcess.ReadLine()));
    PeerProcess RawServer("--raw-server");
    if (RawServer.ReadLine() != "ready") std::abort();

    auto Repeated = [](benchmark::internal::Benchmark* B) {
        return B->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.3);
    };
    Repeated(benchmark::RegisterBenchmark("BareRoundTrip", BareRoundTrip));
    Repeated(benchmark::RegisterBenchmark("LogInUnknownServer", LogInUnknownServer))
        ->UseManualTime();
    for (auto [Name, Function] : {std::pair{"Texts", &Texts}, std::pair{"Blocks", &Blocks},
                                  std::pair{"RawTexts", &RawTexts}})
        Repeated(benchmark::RegisterBenchmark(Name, Function))
            ->Arg(1)
            ->Arg(Clients)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    MedianReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    ServerProcess.Send("report");
    PrintRatios(Reporter, ServerProcess.ReadLine());
    RawServer.Send("report");
    std::printf("the raw server received %s\n", RawServer.ReadLine().c_str());
    Senders.clear();
    RawSenders.clear();
    benchmark::Shutdown();
    return 0;
}
