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

void Fault(const std::string& what) {
    std::printf("  FAULT: %s\n", what.c_str());
    std::fflush(stdout);
    Faults.push_back(what);
}

double Seconds(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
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
    bool GrowTo(size_t count) {
        constexpr size_t kWave = 50;
        while (clients_.size() < count) {
            size_t first = clients_.size(), last = std::min(count, first + kWave);
            for (size_t i = first; i < last; i++)
                clients_.push_back(std::make_unique<RoleProcess>(
                    std::vector<std::string>{"--load-client", kLoadSession, std::to_string(i)}));
            for (size_t i = first; i < last; i++)
                if (!Expect(*clients_[i], Name(i), "ready", std::chrono::seconds(120)))
                    return false;
        }
        return true;
    }
    // Gives each of the first count clients the command; Collect takes their answers.
    void Command(size_t count, const std::string& command) {
        for (size_t i = 0; i < count; i++) clients_[i]->Send(command);
    }
    std::vector<std::string> Collect(size_t count, std::chrono::seconds patience) {
        std::vector<std::string> answers;
        for (size_t i = 0; i < count; i++)
            if (auto answer = Expect(*clients_[i], Name(i), "", patience))
                answers.push_back(*answer);
        return answers;
    }
    std::optional<std::string> Ask(const std::string& command) {
        server_->Send(command);
        return Expect(*server_, "the server", "", std::chrono::seconds(60));
    }
    // True while the server runs; a fault names how it ended, and when.
    bool ServerAlive(const std::string& when) {
        std::string ended = server_->Ended();
        if (!ended.empty()) Fault("the server was " + ended + " " + when);
        return ended.empty();
    }
    RoleProcess& Server() { return *server_; }
    const std::vector<std::unique_ptr<RoleProcess>>& Clients() const { return clients_; }

private:
    static std::string Name(size_t i) { return "client " + std::to_string(i); }

    // The role's next line, which must start with prefix; a fault says what came instead.
    std::optional<std::string> Expect(RoleProcess& role, const std::string& name,
                                      const std::string& prefix, std::chrono::seconds patience) {
        std::optional<std::string> line = role.ReadLine(Clock::now() + patience);
        if (line && line->starts_with(prefix)) return line;
        std::string ended = role.Ended();
        Fault(name + (line ? " answered '" + *line + "'"
                      : ended.empty()
                          ? " gave no answer within " + std::to_string(patience.count()) + " s"
                          : " was " + ended));
        return std::nullopt;
    }

    std::unique_ptr<RoleProcess> server_;
    std::vector<std::unique_ptr<RoleProcess>> clients_;
};

struct Round {
    double Rate = 0, SlowestMs = 0;
    uint64_t Sent = 0, Failed = 0, Answers = 0;
};

Round SendRound(Fleet& fleet, size_t clients, const std::string& kind, uint64_t messages,
                int32_t timeOut) {
    auto start = Clock::now();
    fleet.Command(clients, kind + " " + std::to_string(messages) + " " + std::to_string(timeOut));
    std::vector<std::string> answers = fleet.Collect(clients, std::chrono::seconds(900));
    Round round;
    double elapsed = Seconds(Clock::now() - start);
    for (const std::string& answer : answers) {
        round.Sent += Number(answer, "count");
        round.Failed += Number(answer, "failed");
        round.Answers += Number(answer, "answers");
        round.SlowestMs = std::max(round.SlowestMs, Number(answer, "slowest_us") / 1000.0);
    }
    round.Rate = round.Sent / elapsed;
    return round;
}

// Every message sent arrived exactly once and whole; a failed send may or may not have arrived.
void CheckReceived(Fleet& fleet, const std::string& kind, uint64_t sent, uint64_t failed) {
    std::optional<std::string> report = fleet.Ask("report");
    if (!report) return;
    uint64_t received = Number(*report, kind), corrupted = Number(*report, "corrupted"),
             duplicated = Number(*report, "duplicated");
    std::printf("  checked: %lu %s received of %lu sent (%lu sends failed), %lu corrupted, %lu "
                "duplicated\n",
                received, kind.c_str(), sent, failed, corrupted, duplicated);
    if (received > sent || received + failed < sent)
        Fault(std::to_string(sent - std::min(sent, received + failed)) + " " + kind + " lost");
    if (corrupted || duplicated) Fault(kind + " corrupted or duplicated");
}

// One kind of message from one client alone, then from all at once. Answered texts are sent with
// the endpoint's own time-out, as applications send them: a client that gives up sends its next
// text while the server may still be handling the last.
void BurstOf(Fleet& fleet, const Options& options, const std::string& label, bool answered) {
    std::string kind = label == "blocks" ? "blocks" : "texts";
    int32_t timeOut = answered ? kEndpointTimeOut : 30000;
    fleet.Ask(answered ? "answer" : "reset");
    Round alone = SendRound(fleet, 1, kind, options.Messages, timeOut);
    Round all = SendRound(fleet, options.Clients, kind, options.Messages, timeOut);
    std::printf("  %-8s   1 client  %9.0f msg/s, slowest send %8.2f ms\n", label.c_str(),
                alone.Rate, alone.SlowestMs);
    std::printf("  %-8s %3zu clients %9.0f msg/s, slowest send %8.2f ms; %.2f x the rate of one\n",
                label.c_str(), options.Clients, all.Rate, all.SlowestMs, all.Rate / alone.Rate);
    if (!fleet.ServerAlive("during the " + label + " burst")) return;
    uint64_t sent = alone.Sent + all.Sent, failed = alone.Failed + all.Failed;
    CheckReceived(fleet, kind, sent, failed);
    if (answered && alone.Answers + all.Answers + failed < sent)
        Fault(std::to_string(sent - alone.Answers - all.Answers) + " answers lost");
}

void Burst(const Options& options) {
    std::printf("== burst: %zu clients x %lu texts of 64 bytes, x %lu blocks of 32 KB, and x %lu "
                "answered texts, to one server\n",
                options.Clients, options.Messages, options.Messages, options.Messages);
    Fleet fleet;
    if (!fleet.StartServer() || !fleet.GrowTo(options.Clients)) return;
    for (const char* label : {"texts", "blocks", "answered"}) {
        BurstOf(fleet, options, label, label == std::string("answered"));
        if (!fleet.Server().Ended().empty()) return;
    }
}

struct Sample {
    double Megabytes;
    size_t Descriptors;
};

Sample Measure(const RoleProcess& role) {
    return {role.ResidentKilobytes() / 1024.0, role.OpenDescriptors()};
}

void Storm(const Options& options) {
    std::printf("== storm: %zu clients for %.0f s, each again and again a new client that logs "
                "in, sends 20 texts and 4 blocks, and goes\n",
                options.StormClients, options.StormSeconds);
    Fleet fleet;
    if (!fleet.StartServer() || !fleet.GrowTo(options.StormClients)) return;
    fleet.Ask("reset");
    fleet.Command(options.StormClients, "churn " + std::to_string(options.StormSeconds));
    auto start = Clock::now();
    double earlyAt = std::min(5.0, options.StormSeconds / 2);
    std::this_thread::sleep_until(start + std::chrono::duration<double>(earlyAt));
    Sample early = Measure(fleet.Server());
    std::this_thread::sleep_until(start + std::chrono::duration<double>(options.StormSeconds));
    Sample late = Measure(fleet.Server());
    uint64_t cycles = 0, failed = 0, refused = 0;
    for (const std::string& answer :
         fleet.Collect(options.StormClients, std::chrono::seconds(120))) {
        cycles += Number(answer, "cycles");
        failed += Number(answer, "failed");
        refused += Number(answer, "refused");
    }
    std::printf("  server resident memory %.1f MB at %.0f s, %.1f MB at %.0f s: %.2f x; "
                "descriptors %zu and %zu\n",
                early.Megabytes, earlyAt, late.Megabytes, options.StormSeconds,
                late.Megabytes / early.Megabytes, early.Descriptors, late.Descriptors);
    std::printf("  %lu log-ins (%lu refused), %lu sends failed\n", cycles, refused, failed);
    if (!fleet.ServerAlive("during the storm")) return;
    uint64_t accepted = cycles - refused;
    CheckReceived(fleet, "texts", accepted * 20, failed);
    CheckReceived(fleet, "blocks", accepted * 4, failed);
}

struct PerClient {
    double Kilobytes, ServerDescriptors, ClientDescriptors, ClientMegabytes;
};

// What the server holds beyond what it held alone, divided among its clients, and what a client
// process holds.
PerClient MeasureClients(Fleet& fleet, const Sample& alone) {
    Sample server = Measure(fleet.Server());
    double count = double(fleet.Clients().size()), clientDescriptors = 0, clientMegabytes = 0;
    for (auto& client : fleet.Clients()) {
        Sample sample = Measure(*client);
        clientDescriptors += double(sample.Descriptors);
        clientMegabytes += sample.Megabytes;
    }
    PerClient each{(server.Megabytes - alone.Megabytes) * 1024 / count,
                   double(server.Descriptors - alone.Descriptors) / count,
                   clientDescriptors / count, clientMegabytes / count};
    std::printf("  %5.0f clients: the server holds %.1f MB and %zu descriptors: %.1f KB and %.2f "
                "descriptors per client; a client process holds %.1f MB and %.1f descriptors\n",
                count, server.Megabytes, server.Descriptors, each.Kilobytes, each.ServerDescriptors,
                each.ClientMegabytes, each.ClientDescriptors);
    return each;
}

void Many(const Options& options) {
    size_t few = std::min<size_t>(100, options.Many);
    std::printf("== many: one server with %zu, then %zu logged-in clients, each a process\n", few,
                options.Many);
    Fleet fleet;
    if (!fleet.StartServer()) return;
    Sample alone = Measure(fleet.Server());
    if (!fleet.GrowTo(few) || !fleet.ServerAlive("while clients logged in")) return;
    PerClient first = MeasureClients(fleet, alone);
    if (!fleet.GrowTo(options.Many) || !fleet.ServerAlive("while clients logged in")) return;
    PerClient second = MeasureClients(fleet, alone);
    std::printf("  %zu clients next to %zu, per client: server memory %.2f x, server descriptors "
                "%.2f x; a client process's memory %.2f x, its descriptors %.2f x\n",
                options.Many, few, second.Kilobytes / first.Kilobytes,
                second.ServerDescriptors / first.ServerDescriptors,
                second.ClientMegabytes / first.ClientMegabytes,
                second.ClientDescriptors / first.ClientDescriptors);
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (flag == "--clients")
            options.Clients = std::strtoul(value, nullptr, 10);
        else if (flag == "--messages")
            options.Messages = std::strtoull(value, nullptr, 10);
        else if (flag == "--storm-seconds")
            options.StormSeconds = std::strtod(value, nullptr);
        else if (flag == "--many")
            options.Many = std::strtoul(value, nullptr, 10);
        else if (flag == "--only")
            options.Only = value;
        else
            continue; // the other benchmarks' flags, which scripts/bench passes to all
        i++;
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    RunLoadRole(argc, argv);
    Options options = Parse(argc, argv);
    RaiseDescriptorLimit();
    std::signal(SIGPIPE, SIG_IGN);
    std::string desktop = "/tmp/vesk-load-XXXXXX";
    if (mkdtemp(desktop.data()) == nullptr) return 2;
    setenv("VESK_DESKTOP", desktop.c_str(), 1);
    if (options.Only.empty() || options.Only == "burst") Burst(options);
    if (options.Only.empty() || options.Only == "storm") Storm(options);
    if (options.Only.empty() || options.Only == "many") Many(options);
    std::error_code ignored;
    std::filesystem::remove_all(desktop, ignored);
    for (const std::string& fault : Faults) std::printf("load_bench: %s\n", fault.c_str());
    return Faults.empty() ? 0 : 1;
}
