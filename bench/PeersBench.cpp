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
const std::string& Bytes(Payload What) {
    static const std::string Text(16, 't'), Record(VESKMaxData, 'r');
    return What == Payload::Text ? Text : Record;
}

// The library's peer: an endpoint whose handlers take what arrives and answer nothing, as the
// other peers answer with an empty reply.
[[noreturn]] void ServeEndpoint() {
    TVESKBase Endpoint(nullptr);
    Endpoint.SessionName = kSession;
    Endpoint.SetActive(true);
    Endpoint.OnTextMessage = [](TObject*, int32_t, const std::string&, const std::string&) {};
    Endpoint.OnIPCBuffer = [](TObject*, int32_t, PVESKBuffer) {};
    AnnounceReady(std::to_string(Endpoint.Handle()));
    for (;;)
        if (desktop::WaitMessage(desktop::kWaitForever)) desktop::ProcessMessages();
}

// The library's side in this process: an endpoint of the same session sending to the peer's.
class EndpointSender {
public:
    explicit EndpointSender(int32_t Peer) : sender_(nullptr), peer_(Peer) {
        sender_.SessionName = kSession;
        sender_.TimeOut = 10000;
        sender_.OnSendTimeOut = [this](TObject*) { failed_ = true; };
        sender_.SetActive(true);
    }
    bool RoundTrip(Payload What) {
        const std::string& Carried = Bytes(What);
        if (What == Payload::Text)
            sender_.SendIPCMessage(peer_, Carried);
        else
            sender_.SendIPCMessage(peer_, Carried.data(), uint16_t(Carried.size()), "", "block");
        return !failed_;
    }
    std::string Error() const { return "the send to the peer endpoint timed out"; }

private:
    TVESKBase sender_;
    int32_t peer_;
    bool failed_ = false;
};

// ZeroMQ and D-Bus carry the same bytes; what the library does with the kind is its own.
template <class TContender>
bool RoundTrip(TContender& Contender, Payload What) {
    return Contender.RoundTrip(Bytes(What));
}
bool RoundTrip(EndpointSender& Library, Payload What) {
    return Library.RoundTrip(What);
}

template <class TContender>
void RoundTrips(benchmark::State& State, TContender* Contender, Payload What) {
    for (auto _ : State)
        if (!RoundTrip(*Contender, What)) {
            State.SkipWithError(Contender->Error().c_str());
            break;
        }
}

// Keeps every round's time for the medians printed at the end.
class SampleReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& Sample : Runs)
            if (Sample.run_type == Run::RT_Iteration && !Sample.error_occurred)
                samples_[Sample.run_name.function_name].push_back(Sample.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(Runs);
    }
    double Median(const std::string& Name) const {
        auto Found = samples_.find(Name);
        if (Found == samples_.end()) return 0;
        std::vector<double> Times = Found->second;
        std::nth_element(Times.begin(), Times.begin() + Times.size() / 2, Times.end());
        return Times[Times.size() / 2];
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
void RegisterRounds(const Contenders& Racing) {
    for (int Round = 0; Round < kRounds; Round++)
        for (auto [Size, What] : {std::pair{std::string("16 B"), Payload::Text},
                                  {std::string("32 KB"), Payload::Record}}) {
            std::vector<benchmark::internal::Benchmark*> Added = {
                benchmark::RegisterBenchmark(("vesk " + Size).c_str(), RoundTrips<EndpointSender>,
                                             Racing.Library, What),
                benchmark::RegisterBenchmark(("zeromq " + Size).c_str(), RoundTrips<ZmqRequester>,
                                             Racing.Zmq, What)};
            if (Racing.DBus)
                Added.push_back(benchmark::RegisterBenchmark(
                    ("d-bus " + Size).c_str(), RoundTrips<DBusCaller>, Racing.DBus, What));
            for (auto* Each : Added)
                Each->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.1);
        }
}

// A figure, or "-" where a contender was not measured.
std::string Figure(double Value) {
    if (Value <= 0) return "-";
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2f", Value);
    return Text;
}

void PrintComparison(const SampleReporter& Reporter) {
    std::printf("\n%-22s %10s %10s %10s %12s %12s\n", "median of rounds (us)", "vesk", "zeromq",
                "d-bus", "vesk/zeromq", "vesk/d-bus");
    for (std::string Size : {"16 B", "32 KB"}) {
        double Vesk = Reporter.Median("vesk " + Size), Zmq = Reporter.Median("zeromq " + Size),
               DBus = Reporter.Median("d-bus " + Size);
        auto Ratio = [Vesk](double Other) { return Vesk > 0 && Other > 0 ? Vesk / Other : 0; };
        std::printf("%-22s %10s %10s %10s %12s %12s\n", ("round trip of " + Size).c_str(),
                    Figure(Vesk).c_str(), Figure(Zmq).c_str(), Figure(DBus).c_str(),
                    Figure(Ratio(Zmq)).c_str(), Figure(Ratio(DBus)).c_str());
    }
    std::printf("(a ratio below 1 means the library is faster)\n");
}

[[noreturn]] void RunPeerRole(int Argc, char** Argv) {
    FollowParent();
    std::string_view Role = Argv[1];
    if (Role == "--endpoint-peer") ServeEndpoint();
    if (Role == "--dbus-peer") ServeDBus();
    if (Role == "--zmq-peer" && Argc == 3) ServeZmq(Argv[2]);
    FailPeer("unknown peer role " + std::string(Role));
}

int Compare(int Argc, char** Argv, const std::filesystem::path& Scratch) {
    PeerProcess EndpointPeer({"--endpoint-peer"});
    std::string ZmqAddress = "ipc://" + (Scratch / "zmq").string();
    PeerProcess ZmqPeer({"--zmq-peer", ZmqAddress});
    std::unique_ptr<PeerProcess> DBusPeer;
    std::unique_ptr<DBusCaller> DBus;
    if (const char* Bus = getenv("DBUS_SESSION_BUS_ADDRESS"); Bus != nullptr && *Bus != 0) {
        DBusPeer = std::make_unique<PeerProcess>(std::vector<std::string>{"--dbus-peer"});
        DBus = std::make_unique<DBusCaller>();
    } else
        std::fprintf(stderr, "D-Bus skipped: DBUS_SESSION_BUS_ADDRESS names no session bus "
                             "(scripts/bench starts a private one)\n");
    EndpointSender Library(static_cast<int32_t>(std::stoul(EndpointPeer.ReadyLine())));
    ZmqRequester Zmq(ZmqAddress);
    RegisterRounds({&Library, &Zmq, DBus.get()});
    benchmark::Initialize(&Argc, Argv);
    SampleReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintComparison(Reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]).ends_with("-peer")) RunPeerRole(argc, argv);
    std::string Scratch = (std::filesystem::temp_directory_path() / "vesk-peers-XXXXXX").string();
    if (!mkdtemp(Scratch.data())) {
        std::perror("cannot make a scratch directory");
        return 2;
    }
    setenv("VESK_DESKTOP", Scratch.c_str(), 1);
    int Status = 1;
    try {
        Status = Compare(argc, argv, Scratch);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "peers_bench: %s\n", Error.what());
    }
    std::filesystem::remove_all(Scratch);
    return Status;
}
