// The library under load, each client a process of its own, all on one server:
//   burst  100 clients x 2,000 texts, x 2,000 32 KB blocks, and x 2,000 texts that the server
//          answers each with a send back (as a relaying server does): messages per second and
//          the slowest send, next to one client alone; every message checked at the server
//   storm  20 clients, each again and again a new one that logs in, sends and goes, for 60 s:
//          the server's resident memory and descriptors at 5 s and at the end
//   many   one server with 100, then 1,000 logged-in clients: memory and descriptors per client
// It reports figures and ratios and never fails on speed; it fails when a message was lost,
// duplicated or corrupted, or when the server died, and says so.
//
//   load_bench [--clients N] [--messages N] [--storm-seconds S] [--many N]
//              [--only burst|storm|many]
#include "LoadRoles.h"
#include "RoleProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vesk::bench;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    size_t Clients = 100;
    uint64_t Messages = 2000;
    double StormSeconds = 60;
    size_t StormClients = 20;
    size_t Many = 1000;
    std::string Only;
};

// An endpoint's TimeOut unless the application sets one.
constexpr int32_t kEndpointTimeOut = 1000;

std::vector<std::string> Faults;

void Fault(const std::string& What) {
    std::printf("  FAULT: %s\n", What.c_str());
    std::fflush(stdout);
    Faults.push_back(What);
}

double Seconds(Clock::duration Elapsed) {
    return std::chrono::duration<double>(Elapsed).count();
}

// A server and its clients, each a process.
class Fleet {
public:
    bool StartServer() {
        server_ =
            std::make_unique<RoleProcess>(std::vector<std::string>{"--load-server", kLoadSession});
        return Expect(*server_, "the server", "ready", std::chrono::seconds(30)).has_value();
    }
    // Starts clients up to count, a wave at a time so that their log-ins do not all meet at once.
    bool GrowTo(size_t Count) {
        constexpr size_t kWave = 50;
        while (clients_.size() < Count) {
            size_t First = clients_.size(), Last = std::min(Count, First + kWave);
            for (size_t I = First; I < Last; I++)
                clients_.push_back(std::make_unique<RoleProcess>(
                    std::vector<std::string>{"--load-client", kLoadSession, std::to_string(I)}));
            for (size_t I = First; I < Last; I++)
                if (!Expect(*clients_[I], Name(I), "ready", std::chrono::seconds(120)))
                    return false;
        }
        return true;
    }
    // Gives each of the first count clients the command; Collect takes their answers.
    void Command(size_t Count, const std::string& Command) {
        for (size_t I = 0; I < Count; I++) clients_[I]->Send(Command);
    }
    std::vector<std::string> Collect(size_t Count, std::chrono::seconds Patience) {
        std::vector<std::string> Answers;
        for (size_t I = 0; I < Count; I++)
            if (auto Answer = Expect(*clients_[I], Name(I), "", Patience))
                Answers.push_back(*Answer);
        return Answers;
    }
    std::optional<std::string> Ask(const std::string& Command) {
        server_->Send(Command);
        return Expect(*server_, "the server", "", std::chrono::seconds(60));
    }
    // True while the server runs; a fault names how it ended, and when.
    bool ServerAlive(const std::string& When) {
        std::string Ended = server_->Ended();
        if (!Ended.empty()) Fault("the server was " + Ended + " " + When);
        return Ended.empty();
    }
    RoleProcess& Server() { return *server_; }
    const std::vector<std::unique_ptr<RoleProcess>>& Clients() const { return clients_; }

private:
    static std::string Name(size_t I) { return "client " + std::to_string(I); }

    // The role's next line, which must start with prefix; a fault says what came instead.
    std::optional<std::string> Expect(RoleProcess& Role, const std::string& Name,
                                      const std::string& Prefix, std::chrono::seconds Patience) {
        std::optional<std::string> Line = Role.ReadLine(Clock::now() + Patience);
        if (Line && Line->starts_with(Prefix)) return Line;
        std::string Ended = Role.Ended();
        Fault(Name + (Line ? " answered '" + *Line + "'"
                      : Ended.empty()
                          ? " gave no answer within " + std::to_string(Patience.count()) + " s"
                          : " was " + Ended));
        return std::nullopt;
    }

    std::unique_ptr<RoleProcess> server_;
    std::vector<std::unique_ptr<RoleProcess>> clients_;
};

struct Round {
    double Rate = 0, SlowestMs = 0;
    uint64_t Sent = 0, Failed = 0, Answers = 0;
};

Round SendRound(Fleet& Fleet, size_t Clients, const std::string& Kind, uint64_t Messages,
                int32_t TimeOut) {
    auto Start = Clock::now();
    Fleet.Command(Clients, Kind + " " + std::to_string(Messages) + " " + std::to_string(TimeOut));
    std::vector<std::string> Answers = Fleet.Collect(Clients, std::chrono::seconds(900));
    Round Round;
    double Elapsed = Seconds(Clock::now() - Start);
    for (const std::string& Answer : Answers) {
        Round.Sent += Number(Answer, "count");
        Round.Failed += Number(Answer, "failed");
        Round.Answers += Number(Answer, "answers");
        Round.SlowestMs = std::max(Round.SlowestMs, Number(Answer, "slowest_us") / 1000.0);
    }
    Round.Rate = Round.Sent / Elapsed;
    return Round;
}

// Every message sent arrived exactly once and whole; a failed send may or may not have arrived.
void CheckReceived(Fleet& Fleet, const std::string& Kind, uint64_t Sent, uint64_t Failed) {
    std::optional<std::string> Report = Fleet.Ask("report");
    if (!Report) return;
    uint64_t Received = Number(*Report, Kind), Corrupted = Number(*Report, "corrupted"),
             Duplicated = Number(*Report, "duplicated");
    std::printf("  checked: %lu %s received of %lu sent (%lu sends failed), %lu corrupted, %lu "
                "duplicated\n",
                Received, Kind.c_str(), Sent, Failed, Corrupted, Duplicated);
    if (Received > Sent || Received + Failed < Sent)
        Fault(std::to_string(Sent - std::min(Sent, Received + Failed)) + " " + Kind + " lost");
    if (Corrupted || Duplicated) Fault(Kind + " corrupted or duplicated");
}

// One kind of message from one client alone, then from all at once. Answered texts are sent with
// the endpoint's own time-out, as applications send them: a client that gives up sends its next
// text while the server may still be handling the last.
void BurstOf(Fleet& Fleet, const Options& Options, const std::string& Label, bool Answered) {
    std::string Kind = Label == "blocks" ? "blocks" : "texts";
    int32_t TimeOut = Answered ? kEndpointTimeOut : 30000;
    Fleet.Ask(Answered ? "answer" : "reset");
    Round Alone = SendRound(Fleet, 1, Kind, Options.Messages, TimeOut);
    Round All = SendRound(Fleet, Options.Clients, Kind, Options.Messages, TimeOut);
    std::printf("  %-8s   1 client  %9.0f msg/s, slowest send %8.2f ms\n", Label.c_str(),
                Alone.Rate, Alone.SlowestMs);
    std::printf("  %-8s %3zu clients %9.0f msg/s, slowest send %8.2f ms; %.2f x the rate of one\n",
                Label.c_str(), Options.Clients, All.Rate, All.SlowestMs, All.Rate / Alone.Rate);
    if (!Fleet.ServerAlive("during the " + Label + " burst")) return;
    uint64_t Sent = Alone.Sent + All.Sent, Failed = Alone.Failed + All.Failed;
    CheckReceived(Fleet, Kind, Sent, Failed);
    if (Answered && Alone.Answers + All.Answers + Failed < Sent)
        Fault(std::to_string(Sent - Alone.Answers - All.Answers) + " answers lost");
}

void Burst(const Options& Options) {
    std::printf("== burst: %zu clients x %lu texts of 64 bytes, x %lu blocks of 32 KB, and x %lu "
                "answered texts, to one server\n",
                Options.Clients, Options.Messages, Options.Messages, Options.Messages);
    Fleet Fleet;
    if (!Fleet.StartServer() || !Fleet.GrowTo(Options.Clients)) return;
    for (const char* Label : {"texts", "blocks", "answered"}) {
        BurstOf(Fleet, Options, Label, Label == std::string("answered"));
        if (!Fleet.Server().Ended().empty()) return;
    }
}

struct Sample {
    double Megabytes;
    size_t Descriptors;
};

Sample Measure(const RoleProcess& Role) {
    return {Role.ResidentKilobytes() / 1024.0, Role.OpenDescriptors()};
}

void Storm(const Options& Options) {
    std::printf("== storm: %zu clients for %.0f s, each again and again a new client that logs "
                "in, sends 20 texts and 4 blocks, and goes\n",
                Options.StormClients, Options.StormSeconds);
    Fleet Fleet;
    if (!Fleet.StartServer() || !Fleet.GrowTo(Options.StormClients)) return;
    Fleet.Ask("reset");
    Fleet.Command(Options.StormClients, "churn " + std::to_string(Options.StormSeconds));
    auto Start = Clock::now();
    double EarlyAt = std::min(5.0, Options.StormSeconds / 2);
    std::this_thread::sleep_until(Start + std::chrono::duration<double>(EarlyAt));
    Sample Early = Measure(Fleet.Server());
    std::this_thread::sleep_until(Start + std::chrono::duration<double>(Options.StormSeconds));
    Sample Late = Measure(Fleet.Server());
    uint64_t Cycles = 0, Failed = 0, Refused = 0;
    for (const std::string& Answer :
         Fleet.Collect(Options.StormClients, std::chrono::seconds(120))) {
        Cycles += Number(Answer, "cycles");
        Failed += Number(Answer, "failed");
        Refused += Number(Answer, "refused");
    }
    std::printf("  server resident memory %.1f MB at %.0f s, %.1f MB at %.0f s: %.2f x; "
                "descriptors %zu and %zu\n",
                Early.Megabytes, EarlyAt, Late.Megabytes, Options.StormSeconds,
                Late.Megabytes / Early.Megabytes, Early.Descriptors, Late.Descriptors);
    std::printf("  %lu log-ins (%lu refused), %lu sends failed\n", Cycles, Refused, Failed);
    if (!Fleet.ServerAlive("during the storm")) return;
    uint64_t Accepted = Cycles - Refused;
    CheckReceived(Fleet, "texts", Accepted * 20, Failed);
    CheckReceived(Fleet, "blocks", Accepted * 4, Failed);
}

struct PerClient {
    double Kilobytes, ServerDescriptors, ClientDescriptors, ClientMegabytes;
};

// What the server holds beyond what it held alone, divided among its clients, and what a client
// process holds.
PerClient MeasureClients(Fleet& Fleet, const Sample& Alone) {
    // Once the connections of the log-ins' broadcasts are let go (Send.h).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Sample Server = Measure(Fleet.Server());
    double Count = double(Fleet.Clients().size()), ClientDescriptors = 0, ClientMegabytes = 0;
    for (auto& Client : Fleet.Clients()) {
        Sample Sample = Measure(*Client);
        ClientDescriptors += double(Sample.Descriptors);
        ClientMegabytes += Sample.Megabytes;
    }
    PerClient Each{(Server.Megabytes - Alone.Megabytes) * 1024 / Count,
                   double(Server.Descriptors - Alone.Descriptors) / Count,
                   ClientDescriptors / Count, ClientMegabytes / Count};
    std::printf("  %5.0f clients: the server holds %.1f MB and %zu descriptors: %.1f KB and %.2f "
                "descriptors per client; a client process holds %.1f MB and %.1f descriptors\n",
                Count, Server.Megabytes, Server.Descriptors, Each.Kilobytes, Each.ServerDescriptors,
                Each.ClientMegabytes, Each.ClientDescriptors);
    return Each;
}

// The server's broadcast to all its clients, and one text from each of them at once, with what
// each costs per client; every text checked at the server.
void ReachEveryClient(Fleet& Fleet) {
    size_t Count = Fleet.Clients().size();
    std::optional<std::string> Broadcast = Fleet.Ask("broadcast 5");
    if (!Broadcast || !Fleet.Ask("reset")) return;
    double Us = double(Number(*Broadcast, "us"));
    std::printf("  a broadcast from the server to all %zu: %.0f us, %.2f us per client\n", Count,
                Us, Us / double(Count));
    Round Round = SendRound(Fleet, Count, "texts", 1, kEndpointTimeOut);
    std::printf("  one text from each of the %zu at once: %.0f texts/s, %.2f us per client\n",
                Count, Round.Rate, 1e6 / Round.Rate);
    if (Fleet.ServerAlive("after one text from each"))
        CheckReceived(Fleet, "texts", Round.Sent, Round.Failed);
}

void Many(const Options& Options) {
    size_t Few = std::min<size_t>(100, Options.Many);
    std::printf("== many: one server with %zu, then %zu logged-in clients, each a process\n", Few,
                Options.Many);
    Fleet Fleet;
    if (!Fleet.StartServer()) return;
    Sample Alone = Measure(Fleet.Server());
    if (!Fleet.GrowTo(Few) || !Fleet.ServerAlive("while clients logged in")) return;
    PerClient First = MeasureClients(Fleet, Alone);
    if (!Fleet.GrowTo(Options.Many) || !Fleet.ServerAlive("while clients logged in")) return;
    PerClient Second = MeasureClients(Fleet, Alone);
    std::printf("  %zu clients next to %zu, per client: server memory %.2f x, server descriptors "
                "%.2f x; a client process's memory %.2f x, its descriptors %.2f x\n",
                Options.Many, Few, Second.Kilobytes / First.Kilobytes,
                Second.ServerDescriptors / First.ServerDescriptors,
                Second.ClientMegabytes / First.ClientMegabytes,
                Second.ClientDescriptors / First.ClientDescriptors);
    ReachEveryClient(Fleet);
}

Options Parse(int Argc, char** Argv) {
    Options Options;
    for (int I = 1; I < Argc; I++) {
        std::string Flag = Argv[I];
        const char* Value = I + 1 < Argc ? Argv[I + 1] : "";
        if (Flag == "--clients")
            Options.Clients = std::strtoul(Value, nullptr, 10);
        else if (Flag == "--messages")
            Options.Messages = std::strtoull(Value, nullptr, 10);
        else if (Flag == "--storm-seconds")
            Options.StormSeconds = std::strtod(Value, nullptr);
        else if (Flag == "--many")
            Options.Many = std::strtoul(Value, nullptr, 10);
        else if (Flag == "--only")
            Options.Only = Value;
        else
            continue; // the other benchmarks' flags, which scripts/bench passes to all
        I++;
    }
    return Options;
}

} // namespace

int main(int argc, char** argv) {
    RunLoadRole(argc, argv);
    Options Options = Parse(argc, argv);
    RaiseDescriptorLimit();
    std::signal(SIGPIPE, SIG_IGN);
    std::string Desktop = "/tmp/vesk-load-XXXXXX";
    if (mkdtemp(Desktop.data()) == nullptr) return 2;
    setenv("VESK_DESKTOP", Desktop.c_str(), 1);
    if (Options.Only.empty() || Options.Only == "burst") Burst(Options);
    if (Options.Only.empty() || Options.Only == "storm") Storm(Options);
    if (Options.Only.empty() || Options.Only == "many") Many(Options);
    std::error_code Ignored;
    std::filesystem::remove_all(Desktop, Ignored);
    for (const std::string& Fault : Faults) std::printf("load_bench: %s\n", Fault.c_str());
    return Faults.empty() ? 0 : 1;
}
