// The library's cross-process round trip next to the same synchronous request and empty reply
// through the systems a user would otherwise pick: ZeroMQ (REQ/REP over ipc://) and D-Bus (a
// method call through the session bus that DBUS_SESSION_BUS_ADDRESS names). Each carries a
// 16-byte text and a full 32768-byte record to a peer process; the contenders take turns, round
// after round, and the end prints each median and the library's ratio to each competitor.
#include "DBusContender.h"
#include "PeerProcess.h"
#include "ZmqContender.h"
#include "vesk/endpoint/VESKBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace vesk;
using namespace vesk::bench;

namespace {

constexpr const char* kSession = "peers-bench";
constexpr int kRounds = 9;

// What each round trip carries: the library sends the first as a text, the second as raw data.
enum class Payload { Text, Record };
const std::string& Bytes(Payload payload) {
    static const std::string text(16, 't'), record(VESKMaxData, 'r');
    return payload == Payload::Text ? text : record;
}

// The library's peer: an endpoint whose handlers take what arrives and answer nothing, as the
// other peers answer with an empty reply.
[[noreturn]] void ServeEndpoint() {
    TVESKBase endpoint(nullptr);
    endpoint.SessionName = kSession;
    endpoint.SetActive(true);
    endpoint.OnTextMessage = [](TObject*, int32_t, const std::string&, const std::string&) {};
    endpoint.OnIPCBuffer = [](TObject*, int32_t, PVESKBuffer) {};
    AnnounceReady(std::to_string(endpoint.Handle()));
    for (;;)
        if (desktop::WaitMessage(std::chrono::hours(1))) desktop::ProcessMessages();
}

// The library's side in this process: an endpoint of the same session sending to the peer's.
class EndpointSender {
public:
    explicit EndpointSender(int32_t peer) : sender_(nullptr), peer_(peer) {
        sender_.SessionName = kSession;
        sender_.TimeOut = 10000;
        sender_.OnSendTimeOut = [this](TObject*) { failed_ = true; };
        sender_.SetActive(true);
    }
    bool RoundTrip(Payload payload) {
        const std::string& bytes = Bytes(payload);
        if (payload == Payload::Text)
            sender_.SendIPCMessage(peer_, bytes);
        else
            sender_.SendIPCMessage(peer_, bytes.data(), uint16_t(bytes.size()), "", "block");
        return !failed_;
    }
    std::string Error() const { return "the send to the peer endpoint timed out"; }

private:
    TVESKBase sender_;
    int32_t peer_;
    bool failed_ = false;
};

// ZeroMQ and D-Bus carry the same bytes; what the library does with the kind is its own.
template <class Contender>
bool RoundTrip(Contender& contender, Payload payload) {
    return contender.RoundTrip(Bytes(payload));
}
bool RoundTrip(EndpointSender& library, Payload payload) {
    return library.RoundTrip(payload);
}

template <class Contender>
void RoundTrips(benchmark::State& state, Contender* contender, Payload payload) {
    for (auto _ : state)
        if (!RoundTrip(*contender, payload)) {
            state.SkipWithError(contender->Error().c_str());
            break;
        }
}

// Keeps every round's time for the medians printed at the end.
class SampleReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                samples_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double Median(const std::string& name) const {
        auto found = samples_.find(name);
        if (found == samples_.end()) return 0;
        std::vector<double> times = found->second;
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> samples_;
};

struct Contenders {
    EndpointSender* Library;
    ZmqRequester* Zmq;
    DBusCaller* DBus; // null when no session bus is named
};

// Every round runs each contender once per payload, so machine load weighs on all alike.
void RegisterRounds(const Contenders& contenders) {
    for (int round = 0; round < kRounds; round++)
        for (auto [size, payload] : {std::pair{std::string("16 B"), Payload::Text},
                                     {std::string("32 KB"), Payload::Record}}) {
            std::vector<benchmark::internal::Benchmark*> added = {
                benchmark::RegisterBenchmark(("vesk " + size).c_str(), RoundTrips<EndpointSender>,
                                             contenders.Library, payload),
                benchmark::RegisterBenchmark(("zeromq " + size).c_str(), RoundTrips<ZmqRequester>,
                                             contenders.Zmq, payload)};
            if (contenders.DBus)
                added.push_back(benchmark::RegisterBenchmark(
                    ("d-bus " + size).c_str(), RoundTrips<DBusCaller>, contenders.DBus, payload));
            for (auto* benchmark : added)
                benchmark->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.1);
        }
}

// A figure, or "-" where a contender was not measured.
std::string Figure(double value) {
    if (value <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void PrintComparison(const SampleReporter& reporter) {
    std::printf("\n%-22s %10s %10s %10s %12s %12s\n", "median of rounds (us)", "vesk", "zeromq",
                "d-bus", "vesk/zeromq", "vesk/d-bus");
    for (std::string size : {"16 B", "32 KB"}) {
        double vesk = reporter.Median("vesk " + size), zmq = reporter.Median("zeromq " + size),
               dbus = reporter.Median("d-bus " + size);
        auto ratio = [vesk](double other) { return vesk > 0 && other > 0 ? vesk / other : 0; };
        std::printf("%-22s %10s %10s %10s %12s %12s\n", ("round trip of " + size).c_str(),
                    Figure(vesk).c_str(), Figure(zmq).c_str(), Figure(dbus).c_str(),
                    Figure(ratio(zmq)).c_str(), Figure(ratio(dbus)).c_str());
    }
    std::printf("(a ratio below 1 means the library is faster)\n");
}

[[noreturn]] void RunPeerRole(int argc, char** argv) {
    FollowParent();
    std::string_view role = argv[1];
    if (role == "--endpoint-peer") ServeEndpoint();
    if (role == "--dbus-peer") ServeDBus();
    if (role == "--zmq-peer" && argc == 3) ServeZmq(argv[2]);
    FailPeer("unknown peer role " + std::string(role));
}

int Compare(int argc, char** argv, const std::filesystem::path& scratch) {
    PeerProcess endpointPeer({"--endpoint-peer"});
    std::string zmqAddress = "ipc://" + (scratch / "zmq").string();
    PeerProcess zmqPeer({"--zmq-peer", zmqAddress});
    std::unique_ptr<PeerProcess> dbusPeer;
    std::unique_ptr<DBusCaller> dbus;
    if (const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS"); bus != nullptr && *bus != 0) {
        dbusPeer = std::make_unique<PeerProcess>(std::vector<std::string>{"--dbus-peer"});
        dbus = std::make_unique<DBusCaller>();
    } else
        std::fprintf(stderr, "D-Bus skipped: DBUS_SESSION_BUS_ADDRESS names no session bus "
                             "(scripts/bench starts a private one)\n");
    EndpointSender library(static_cast<int32_t>(std::stoul(endpointPeer.ReadyLine())));
    ZmqRequester zmq(zmqAddress);
    RegisterRounds({&library, &zmq, dbus.get()});
    benchmark::Initialize(&argc, argv);
    SampleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintComparison(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]).ends_with("-peer")) RunPeerRole(argc, argv);
    std::string scratch = (std::filesystem::temp_directory_path() / "vesk-peers-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        std::perror("cannot make a scratch directory");
        return 2;
    }
    setenv("VESK_DESKTOP", scratch.c_str(), 1);
    int status = 1;
    try {
        status = Compare(argc, argv, scratch);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "peers_bench: %s\n", error.what());
    }
    std::filesystem::remove_all(scratch);
    return status;
}
