// A real window of this thread driven through its socket by raw connections that say anything:
// frames of any shape, descriptors of any kind attached, connections closed half-way. Its
// procedure sends on, nested, to a fake window whose replies the input chooses too: right, for
// another request, cut short, never, or a hang-up. After each input the window must answer a
// well-formed probe on a fresh connection, every reply it wrote must answer a request of that
// connection, and no descriptor may be left open.
//
// The input is a row of operations, each an opcode byte and its operands (little-endian; what
// runs past the end reads as zero):
//   0 connect                       a raw connection to the window (at most kConnections)
//   1 request c sel msg w:4 [flags:1 cb:4 dw:8 lp:8] [deadline:8] [seq:8] d:3 a data
//                                   a frame on connection c: msg picks the message (kMessages),
//                                   w is its WParam; sel bit 0 gives the envelope fields raw
//                                   (else they are what a sender writes for d bytes), bits 1-2
//                                   the deadline (none, passed, far ahead, raw), bit 3 a raw
//                                   seq; then d bytes of data (padded with 0x5A) and a, what is
//                                   attached (Attachment)
//   2 garbage c n:2 a               n bytes of input as one record on connection c
//   3 pump                          the window's thread handles what has arrived
//   4 close c                       5 half-close c (shutdown for writing)
//   6 drain c                       reads and checks the replies waiting on connection c
#include "FakeWindow.h"
#include "RawSockets.h"

#include "linux/Clock.h"
#include "linux/Frame.h"
#include "vesk/desktop/Desktop.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::fuzz;

namespace {

// What the window's procedure does with each message.
constexpr UINT kProbe = WM_USER + 1;     // answers ~WParam
constexpr UINT kNest = WM_USER + 2;      // sends to the fake window, as WParam says
constexpr UINT kAnswer = WM_USER + 3;    // makes the fake window reply, as WParam says
constexpr UINT kSelf = WM_USER + 4;      // sends a probe to itself
constexpr UINT kBroadcast = WM_USER + 5; // broadcasts, which reaches the fake window too
constexpr UINT kOnward = WM_USER + 6;    // what the procedure sends on
constexpr std::array<UINT, 8> kMessages = {kProbe,     kNest,   kAnswer,     kSelf,
                                           kBroadcast, kOnward, WM_COPYDATA, 0x12345678};
constexpr size_t kConnections = 6;
// The time-outs of what the procedure sends on, in milliseconds.
constexpr UINT kTimeOuts[] = {1, 2, 5, 20};
constexpr size_t kMaxData = frame::kMaxInlineData + 4096;

class Input {
public:
    Input(const uint8_t* Data, size_t Size) : data_(Data), left_(Size) {}
    bool More() const { return left_ > 0; }
    uint64_t Number(size_t Bytes) {
        uint64_t Value = 0;
        for (size_t I = 0; I < Bytes; I++) Value |= uint64_t(Byte()) << (8 * I);
        return Value;
    }
    uint8_t Byte() { return left_ ? (left_--, *data_++) : 0; }
    std::span<const uint8_t> Bytes(size_t Wanted) {
        size_t N = std::min(Wanted, left_);
        std::span<const uint8_t> Taken(data_, N);
        data_ += N;
        left_ -= N;
        return Taken;
    }

private:
    const uint8_t* data_;
    size_t left_;
};

// One raw connection and the sequence numbers of the requests on it that the window accepted.
struct Connection {
    int Fd = -1;
    std::multiset<uint64_t> Asked;
};

class Scene {
public:
    Scene();
    ~Scene();
    void Run(Input& Input);
    void Probe();

private:
    void Procedure(TMessage& Message);
    void Nest(WPARAM How);
    frame::RequestHeader Header(Input& Input, uint8_t Select);
    static void Envelope(frame::RequestHeader& Head, size_t& Size, Attachment& Kind);
    void Request(Input& Input, Connection& To);
    void Garbage(Input& Input, Connection& To);
    void Write(Connection& To, std::span<const std::byte> Record, const Attached& Attached);
    void Drain(Connection& From);
    Connection* Pick(Input& Input);

    FakeWindow fake_;
    HWND window_;
    std::vector<Connection> connections_;
    uint64_t nextSeq_ = 1;
    uint64_t composed_ = 0;
    // One buffer for every message the procedure sends on, as an endpoint composes each of its
    // messages in its one send buffer.
    std::vector<std::byte> sendBuffer_ = std::vector<std::byte>(kMaxData);
};

Scene::Scene() : window_(AllocateHWnd([this](TMessage& Message) { Procedure(Message); })) {
    if (window_ == 0) Fault("no window");
}

Scene::~Scene() {
    for (Connection& C : connections_) {
        Drain(C);
        close(C.Fd);
    }
    DeallocateHWnd(window_);
}

void Scene::Procedure(TMessage& Message) {
    switch (Message.Msg) {
    case kProbe:
        Message.Result = LRESULT(~Message.WParam);
        break;
    case kNest:
        Nest(Message.WParam);
        break;
    case kAnswer:
        fake_.ReadRequests();
        fake_.Reply(Answer(Message.WParam % uint8_t(Answer::Count)), uint8_t(Message.WParam >> 8));
        break;
    case kSelf:
        if (SendMessageA(window_, kProbe, Message.WParam, 0) != LRESULT(~Message.WParam))
            Fault("a send to the window's own thread went astray");
        break;
    case kBroadcast:
        SendMessageTimeoutA(HWND_BROADCAST, kOnward, ++composed_, 0, UINT(Message.WParam & 3),
                            kTimeOuts[Message.WParam >> 2 & 3], nullptr);
        break;
    case WM_COPYDATA: {
        const auto* Envelope = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
        if (!Envelope || !Envelope->cbData) break;
        if (!Envelope->lpData) Fault("WM_COPYDATA with bytes but no lpData");
        volatile std::byte Sink{};
        const auto* Bytes = static_cast<const std::byte*>(Envelope->lpData);
        for (uint32_t I = 0; I < Envelope->cbData; I++) Sink = Sink ^ Bytes[I];
        break;
    }
    }
}

// WParam: bits 0-1 the flags, 2-3 the time-out (kTimeOuts), 4-5 what is sent (a short
// message, a small record, 32 KB, more than a frame holds).
void Scene::Nest(WPARAM How) {
    constexpr size_t kSizes[] = {0, 100, 32 * 1024, frame::kMaxInlineData + 1000};
    size_t Size = kSizes[How >> 4 & 3];
    uint64_t N = ++composed_;
    FillPattern({sendBuffer_.data(), Size}, N);
    COPYDATASTRUCT Envelope{N, uint32_t(Size), sendBuffer_.data()};
    UINT Msg = Size ? WM_COPYDATA : kOnward;
    LPARAM LParam = Size ? reinterpret_cast<LPARAM>(&Envelope) : 0;
    SendMessageTimeoutA(fake_.Handle(), Msg, N, LParam, UINT(How & 3), kTimeOuts[How >> 2 & 3],
                        nullptr);
}

Connection* Scene::Pick(Input& Input) {
    uint8_t Index = Input.Byte();
    return connections_.empty() ? nullptr : &connections_[Index % connections_.size()];
}

// What the window's own decoder takes for a request is one that it may answer.
void Scene::Write(Connection& To, std::span<const std::byte> Record, const Attached& Attached) {
    auto Request = frame::DecodeRequest(Record, Attached.Files().size() == 1);
    if (WriteRecord(To.Fd, Record, Attached) && Request) To.Asked.insert(Request->Header.Seq);
}

frame::RequestHeader Scene::Header(Input& Input, uint8_t Select) {
    UINT Msg = kMessages[Input.Byte() % kMessages.size()];
    frame::RequestHeader Head{
        frame::kRequestMagic, Msg, nextSeq_++, Input.Number(4), 0, 0, 0, 0, 0};
    if (Select & 1) {
        Head.Flags = Input.Byte();
        Head.CbData = uint32_t(Input.Number(4));
        Head.DwData = Input.Number(8);
        Head.LParam = int64_t(Input.Number(8));
    }
    switch (Select >> 1 & 3) {
    case 1:
        Head.Deadline = frame::WireDeadline(MonotonicClock::now() - std::chrono::seconds(1));
        break;
    case 2:
        Head.Deadline = frame::WireDeadline(MonotonicClock::now() + std::chrono::seconds(60));
        break;
    case 3:
        Head.Deadline = int64_t(Input.Number(8));
        break;
    }
    if (Select & 8) Head.Seq = Input.Number(8);
    return Head;
}

// The envelope fields a sender would write for size bytes; large ones travel in a file.
void Scene::Envelope(frame::RequestHeader& Head, size_t& Size, Attachment& Kind) {
    if (Head.Msg != WM_COPYDATA) {
        Size = 0;
        return;
    }
    Head.CbData = uint32_t(Size);
    Head.Flags = frame::kCopyData;
    if (Size <= frame::kMaxInlineData) return;
    Head.Flags |= frame::kDataInFile;
    if (Kind == Attachment::None) Kind = Attachment::DataFile;
}

void Scene::Request(Input& Input, Connection& To) {
    uint8_t Select = Input.Byte();
    frame::RequestHeader Head = Header(Input, Select);
    size_t Size = std::min<size_t>(Input.Number(3), kMaxData);
    auto Kind = Attachment(Input.Byte() % uint8_t(Attachment::Count));
    if (!(Select & 1)) Envelope(Head, Size, Kind);
    std::vector<std::byte> Data(Size, std::byte{0x5A});
    std::span<const uint8_t> Given = Input.Bytes(Size);
    std::transform(Given.begin(), Given.end(), Data.begin(),
                   [](uint8_t B) { return std::byte(B); });
    std::vector<std::byte> Record(sizeof Head);
    std::memcpy(Record.data(), &Head, sizeof Head);
    if (!(Head.Flags & frame::kDataInFile)) Record.insert(Record.end(), Data.begin(), Data.end());
    Write(To, Record, Attached(Kind, Data, Head.CbData));
}

void Scene::Garbage(Input& Input, Connection& To) {
    size_t Size = Input.Number(2);
    auto Kind = Attachment(Input.Byte() % uint8_t(Attachment::Count));
    std::span<const uint8_t> Bytes = Input.Bytes(Size);
    std::vector<std::byte> Record(Bytes.size());
    std::transform(Bytes.begin(), Bytes.end(), Record.begin(),
                   [](uint8_t B) { return std::byte(B); });
    Write(To, Record, Attached(Kind, Record, 1 << 20));
}

// Every reply the window wrote must be well formed and answer a request of this connection.
void Scene::Drain(Connection& From) {
    while (auto Record = ReadRecord(From.Fd, sizeof(frame::Reply) + 1)) {
        if (Record->Ended) return;
        for (int File : Record->Files) close(File);
        if (!Record->Files.empty()) Fault("a reply carried a descriptor");
        auto Reply = frame::DecodeReply(Record->Bytes, false);
        if (!Reply || Record->Truncated) Fault("the window wrote a malformed reply");
        auto Asked = From.Asked.find(Reply->Seq);
        if (Asked == From.Asked.end()) Fault("the window answered a request nobody made");
        From.Asked.erase(Asked);
    }
}

void Scene::Run(Input& Input) {
    while (Input.More()) {
        uint8_t Op = Input.Byte() % 7;
        if (Op == 0) {
            if (connections_.size() >= kConnections) continue;
            int Fd = ConnectTo(window_);
            if (Fd < 0) Fault("the window refuses connections");
            connections_.push_back({Fd, {}});
        } else if (Op == 3) {
            ProcessMessages();
        } else if (Connection* C = Pick(Input)) {
            if (Op == 1) Request(Input, *C);
            if (Op == 2) Garbage(Input, *C);
            if (Op == 4) {
                Drain(*C);
                close(C->Fd);
                connections_.erase(connections_.begin() + (C - connections_.data()));
            }
            if (Op == 5) shutdown(C->Fd, SHUT_WR);
            if (Op == 6) Drain(*C);
        }
    }
}

// What is still waiting is handled first, so the probe may take as many pumps as messages came.
void Scene::Probe() {
    Connection Probe{ConnectTo(window_), {}};
    if (Probe.Fd < 0) Fault("the window refuses connections");
    frame::RequestHeader Head{frame::kRequestMagic, kProbe, 1, 0x5EED, 0, 0, 0, 0, 0};
    if (!WriteRecord(Probe.Fd, {reinterpret_cast<std::byte*>(&Head), sizeof Head},
                     Attached(Attachment::None, {}, 0)))
        Fault("cannot write the probe");
    for (int Pump = 0; Pump < 100'000; Pump++) {
        ProcessMessages();
        auto Record = ReadRecord(Probe.Fd, sizeof(frame::Reply) + 1);
        if (!Record) continue;
        auto Reply = frame::DecodeReply(Record->Bytes, false);
        if (!Reply || Reply->Seq != 1 || Reply->Result != ~int64_t(0x5EED))
            Fault("the window answered the probe wrongly");
        close(Probe.Fd);
        return;
    }
    Fault("the window no longer answers");
}

// Everything that a scene leaves to the desktop is gone once the desktop has seen it go.
void Settle(size_t Descriptors) {
    for (int Pump = 0; Pump < 100 && OpenDescriptors() != Descriptors; Pump++) ProcessMessages();
    if (OpenDescriptors() != Descriptors) Fault("descriptors were left open");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string Desktop = "/tmp/vesk-fuzz-XXXXXX";
    if (mkdtemp(Desktop.data()) == nullptr) std::abort();
    setenv("VESK_DESKTOP", Desktop.c_str(), 1);
    // What the desktop keeps open for good is open before the first count.
    EnumWindows();
    DeallocateHWnd(AllocateHWnd([](TMessage&) {}));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    size_t Descriptors = OpenDescriptors();
    {
        Input Input(Data, Size);
        Scene Scene;
        Scene.Run(Input);
        Scene.Probe();
    }
    Settle(Descriptors);
    return 0;
}
