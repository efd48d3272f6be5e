/*
 * Times round trips between a lane process and the peer it starts. RunSpeedRole turns arguments
 * into a role; a lane then reads commands from standard input, has Lane::Run do the exchanges and
 * answers with figures that ParseLaneAnswer reads back. Lane holds both the library's path and the
 * raw one, and raw_ picks between them. Both kinds of peer also report their own CPU time, so a
 * run can count the work of two processes. A lane waits for its peer's "ready" line before it
 * sends anything.
 */
#include "SpeedLanes.h"

#include "RoleProcess.h"
#include "vesk/desktop/Desktop.h"
#include "vesk/endpoint/VESKBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vesk::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSession = "speed-bench";
constexpr uint32_t kCpuQuery = desktop::WM_USER + 7; // the bare window answers its CPU time
constexpr uint32_t kNestedCode = 5;
constexpr size_t kFrameHeader = 56; // what the desktop's request frame adds
constexpr size_t kReplySize = 24;   // the desktop's reply frame
constexpr size_t kTextSize = 16;
const std::string kText(kTextSize, 't');
// As long as kText, so a nested exchange differs only in the first byte, which the peer looks at.
const std::string kNestedText = "n" + std::string(kTextSize - 1, 't');

// Covers every thread of the process, not just the calling one.
uint64_t CpuNanoseconds() {
    timespec Now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return uint64_t(Now.tv_sec) * 1'000'000'000u + uint64_t(Now.tv_nsec);
}

void Say(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

sockaddr_un RawAddress(const std::string& Name) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::string Path = (desktop::DesktopDirectory() / Name).string();
    std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
    return Address;
}

[[noreturn]] void ServeEndpoint() {
    TVESKBase Endpoint(nullptr);
    Endpoint.SessionName = kSession;
    Endpoint.TimeOut = 10000;
    Endpoint.SetActive(true);
    Endpoint.OnTextMessage = [&](TObject*, int32_t From, const std::string&,
                                 const std::string& Text) {
        if (!Text.empty() && Text[0] == 'n') Endpoint.SendIPCMessage(From, kNestedCode);
    };
    // A window beside the endpoint, so the CPU query does not pass through the endpoint's message
    // handlers.
    desktop::HWND Bare = desktop::AllocateHWnd([](desktop::TMessage& Message) {
        if (Message.Msg == kCpuQuery) Message.Result = desktop::LRESULT(CpuNanoseconds());
    });
    Say("ready endpoint=" + std::to_string(Endpoint.Handle()) + " bare=" + std::to_string(Bare));
    for (;;)
        if (desktop::WaitMessage(desktop::kWaitForever)) desktop::ProcessMessages();
}

// Blocking, as a raw ping-pong is: a request, then its reply; a nested one first sends a request
// of its own back and waits for that one's reply.
[[noreturn]] void ServeRaw(const std::string& Name) {
    sockaddr_un Address = RawAddress(Name);
    int Listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(Listener, 1) != 0)
        std::exit(3);
    Say("ready");
    // One connection is served, the lane's; when it closes, recv returns 0 and the role exits.
    int Fd = accept(Listener, nullptr, nullptr);
    static char Buffer[70000];
    char Reply[kReplySize] = {}, Call[kFrameHeader] = {};
    for (ssize_t Got; (Got = recv(Fd, Buffer, sizeof Buffer, 0)) > 0;) {
        // The first byte picks the case: 'c' asks for CPU time, 'n' is a nested request, and
        // anything else gets the plain reply.
        if (Buffer[0] == 'c') {
            uint64_t Cpu = CpuNanoseconds();
            std::memcpy(Reply, &Cpu, sizeof Cpu);
        } else if (Buffer[0] == 'n') {
            // The lane must answer this call before it gets its own reply; RawRoundTrip follows
            // the same order.
            send(Fd, Call, sizeof Call, MSG_NOSIGNAL);
            recv(Fd, Buffer, sizeof Buffer, 0);
        }
        send(Fd, Reply, sizeof Reply, MSG_NOSIGNAL);
    }
    std::exit(0);
}

// A lane's sender and its peer.
class Lane {
public:
    // The order matters: the peer inherits the environment and the CPU set when it is started, so
    // both are settled first. VESK_SPIN is removed for a spinning lane so that a value from the
    // caller's environment does not decide.
    explicit Lane(const LaneSetting& Setting) : raw_(Setting.Raw) {
        if (Setting.Spin)
            unsetenv("VESK_SPIN");
        else
            setenv("VESK_SPIN", "never", 1);
        if (!Setting.Cpus.empty()) HoldTo(Setting.Cpus);
        raw_ ? StartRaw() : StartEndpoint();
        // Warm-up, 200 round trips of each kind, whose times are dropped.
        for (Exchange Each : {Exchange::Text, Exchange::Record, Exchange::Nested}) Run(Each, 200);
    }

    // The peer's CPU time is asked for before the clock starts and after it stops, so the queries
    // add nothing to Seconds. CpuSeconds sums both processes and can exceed Seconds when they run
    // at once.
    LaneTimes Run(Exchange Exchange, uint64_t Count) {
        uint64_t CpuBefore = CpuNanoseconds() + PeerCpu();
        auto Start = Clock::now();
        for (uint64_t I = 0; I < Count; I++) raw_ ? RawRoundTrip(Exchange) : RoundTrip(Exchange);
        double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        uint64_t CpuAfter = CpuNanoseconds() + PeerCpu();
        return {Seconds, double(CpuAfter - CpuBefore) / 1e9};
    }

private:
    // Reads single CPU numbers with one character between them: for "0,1" strtol stops at the
    // comma, End + 1 steps over it, and the second pass stops at the terminator. Threads created
    // later inherit the set, so this runs before the endpoint exists.
    static void HoldTo(const std::string& Cpus) {
        cpu_set_t Set;
        CPU_ZERO(&Set);
        for (const char* At = Cpus.c_str(); *At;) {
            char* End;
            CPU_SET(int(std::strtol(At, &End, 10)), &Set);
            At = *End ? End + 1 : End;
        }
        if (sched_setaffinity(0, sizeof Set, &Set) != 0) throw std::runtime_error("affinity");
    }

    void StartEndpoint() {
        peer_ = std::make_unique<RoleProcess>(std::vector<std::string>{"--speed-peer"});
        // The peer's handles are known only from this line, and every later send is addressed with
        // them.
        std::string Ready = Ready_();
        peerEndpoint_ = int32_t(Number(Ready, "endpoint"));
        peerBare_ = desktop::HWND(Number(Ready, "bare"));
        endpoint_ = std::make_unique<TVESKBase>(nullptr);
        endpoint_->SessionName = kSession;
        endpoint_->TimeOut = 10000;
        endpoint_->SetActive(true);
        endpoint_->OnShortMessage = [this](TObject*, uint32_t) { nested_++; };
    }

    void StartRaw() {
        // The pid keeps lanes that run side by side on separate sockets.
        std::string Name = "speed-raw-" + std::to_string(getpid());
        peer_ = std::make_unique<RoleProcess>(std::vector<std::string>{"--speed-raw", Name});
        // The peer prints its line after listen, so connecting earlier could find no socket.
        Ready_();
        sockaddr_un Address = RawAddress(Name);
        fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
            throw std::runtime_error("cannot reach the raw server");
    }

    std::string Ready_() {
        // No line comes if the peer ends or takes longer than 30 seconds; both end the lane with
        // an exception.
        auto Line = peer_->ReadLine(Clock::now() + std::chrono::seconds(30));
        if (!Line || !Line->starts_with("ready")) throw std::runtime_error("no peer");
        return *Line;
    }

    void RoundTrip(Exchange Exchange) {
        static const std::string Block(VESKMaxData, 'r');
        if (Exchange == Exchange::Record)
            endpoint_->SendIPCMessage(peerEndpoint_, Block.data(), VESKMaxData, "", "block");
        else
            endpoint_->SendIPCMessage(peerEndpoint_,
                                      Exchange == Exchange::Nested ? kNestedText : kText);
    }

    // The same bytes as the desktop's frames: header and envelope bytes out, a reply back.
    void RawRoundTrip(Exchange Exchange) {
        // One buffer of the largest size serves all exchanges; Size says how much of it goes out,
        // so a text sends the header and the envelope of 16 bytes.
        static std::vector<char> Request(kFrameHeader + EnvelopeSize(VESKMaxData), 'r');
        size_t Size = kFrameHeader +
                      EnvelopeSize(int32_t(Exchange == Exchange::Record ? VESKMaxData : kTextSize));
        Request[0] = Exchange == Exchange::Nested ? 'n' : 'r';
        char Reply[kReplySize];
        send(fd_, Request.data(), Size, 0);
        if (Exchange == Exchange::Nested) {
            // Takes the peer's call of 56 bytes into 24; a SOCK_SEQPACKET read drops the rest of
            // its message, so the recv below still starts at the real reply.
            recv(fd_, Reply, sizeof Reply, 0);
            send(fd_, Reply, sizeof Reply, 0);
        }
        recv(fd_, Reply, sizeof Reply, 0);
    }

    uint64_t PeerCpu() {
        if (!raw_) {
            desktop::DWORD_PTR Cpu = 0;
            desktop::SendMessageTimeoutA(peerBare_, kCpuQuery, 0, 0, desktop::SMTO_NORMAL, 10000,
                                         &Cpu);
            return Cpu;
        }
        // A single byte is enough, as the raw peer looks only at the first; the count comes back
        // in the first 8 bytes of the reply.
        char Query = 'c', Reply[kReplySize] = {};
        send(fd_, &Query, 1, 0);
        recv(fd_, Reply, sizeof Reply, 0);
        uint64_t Cpu;
        std::memcpy(&Cpu, Reply, sizeof Cpu);
        return Cpu;
    }

    bool raw_;
    // Declared before endpoint_ and so destroyed after it: the lane's endpoint goes first, then
    // the peer is killed.
    std::unique_ptr<RoleProcess> peer_;
    std::unique_ptr<TVESKBase> endpoint_;
    int32_t peerEndpoint_ = 0;
    desktop::HWND peerBare_ = 0;
    uint64_t nested_ = 0;
    int fd_ = -1;
};

// These words are the protocol between LaneCommand and ServeLane, which both take them from here.
const char* NameOf(Exchange Exchange) {
    return Exchange == Exchange::Text ? "text" : Exchange == Exchange::Record ? "record" : "nested";
}

[[noreturn]] void ServeLane(const LaneSetting& Setting) {
    Lane Lane(Setting);
    // Said after the constructor, so the peer is up and the warm-up is over before the first
    // command is timed.
    Say("ready");
    for (std::string Line; std::getline(std::cin, Line);) {
        Exchange Asked = Exchange::Text;
        // "run record count=1000" picks Record; a line that names no known exchange runs as Text,
        // and one without a count does no round trips.
        for (Exchange Each : {Exchange::Text, Exchange::Record, Exchange::Nested})
            if (Line.starts_with(std::string("run ") + NameOf(Each) + " ")) Asked = Each;
        LaneTimes Times = Lane.Run(Asked, Number(Line, "count"));
        Say("done ns=" + std::to_string(uint64_t(Times.Seconds * 1e9)) +
            " cpu_ns=" + std::to_string(uint64_t(Times.CpuSeconds * 1e9)));
    }
    // std::exit skips the destructor of Lane; the peer still ends, through the parent-death signal
    // RoleProcess sets.
    std::exit(0);
}

} // namespace

// RunSpeedRole reads these by position, and needs all four. "any" stands for an empty list, so the
// last argument is never blank.
std::vector<std::string> LaneArguments(const LaneSetting& Setting) {
    return {"--speed-lane", Setting.Raw ? "raw" : "endpoint", Setting.Spin ? "spin" : "never",
            Setting.Cpus.empty() ? "any" : Setting.Cpus};
}

std::string LaneCommand(Exchange Exchange, uint64_t Count) {
    return std::string("run ") + NameOf(Exchange) + " count=" + std::to_string(Count);
}

// "done ns=2500000000 cpu_ns=3000000000" gives 2.5 and 3 seconds.
LaneTimes ParseLaneAnswer(const std::string& Answer) {
    return {double(Number(Answer, "ns")) / 1e9, double(Number(Answer, "cpu_ns")) / 1e9};
}

// The Serve functions do not return, so false means that no role matched, or that one came with
// the wrong number of arguments.
bool RunSpeedRole(int Argc, char** Argv) {
    if (Argc < 2) return false;
    std::string Role = Argv[1];
    if (Role == "--speed-peer") ServeEndpoint();
    if (Role == "--speed-raw" && Argc == 3) ServeRaw(Argv[2]);
    if (Role == "--speed-lane" && Argc == 5) {
        std::string Cpus = Argv[4];
        ServeLane({std::strcmp(Argv[2], "raw") == 0, std::strcmp(Argv[3], "spin") == 0,
                   Cpus == "any" ? "" : Cpus});
    }
    return false;
}

// The CPU set and VESK_SPIN of the calling process are changed by this and stay so afterwards.
LaneTimes RunLaneInline(const LaneSetting& Setting, Exchange Exchange, uint64_t Count) {
    Lane Lane(Setting);
    return Lane.Run(Exchange, Count);
}

} // namespace vesk::bench
