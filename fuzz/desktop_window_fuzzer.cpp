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
    Input(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    bool More() const { return left_ > 0; }
    uint64_t Number(size_t bytes) {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; i++) value |= uint64_t(Byte()) << (8 * i);
        return value;
    }
    uint8_t Byte() { return left_ ? (left_--, *data_++) : 0; }
    std::span<const uint8_t> Bytes(size_t wanted) {
        size_t n = std::min(wanted, left_);
        std::span<const uint8_t> taken(data_, n);
        data_ += n;
        left_ -= n;
        return taken;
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
    void Run(Input& input);
    void Probe();

private:
    void Procedure(TMessage& message);
    void Nest(WPARAM how);
    frame::RequestHeader Header(Input& input, uint8_t select);
    static void Envelope(frame::RequestHeader& head, size_t& size, Attachment& kind);
    void Request(Input& input, Connection& to);
    void Garbage(Input& input, Connection& to);
    void Write(Connection& to, std::span<const std::byte> record, const Attached& attached);
    void Drain(Connection& from);
    Connection* Pick(Input& input);

    FakeWindow fake_;
    HWND window_;
    std::vector<Connection> connections_;
    uint64_t nextSeq_ = 1;
    uint64_t composed_ = 0;
    // One buffer for every message the procedure sends on, as an endpoint composes each of its
    // messages in its one send buffer.
    std::vector<std::byte> sendBuffer_ = std::vector<std::byte>(kMaxData);
};

Scene::Scene() : window_(AllocateHWnd([this](TMessage& message) { Procedure(message); })) {
    if (window_ == 0) Fault("no window");
}

Scene::~Scene() {
    for (Connection& c : connections_) {
        Drain(c);
        close(c.Fd);
    }
    DeallocateHWnd(window_);
}

void Scene::Procedure(TMessage& message) {
    switch (message.Msg) {
    case kProbe:
        message.Result = LRESULT(~message.WParam);
        break;
    case kNest:
        Nest(message.WParam);
        break;
    case kAnswer:
        fake_.ReadRequests();
        fake_.Reply(Answer(message.WParam % uint8_t(Answer::Count)), uint8_t(message.WParam >> 8));
        break;
    case kSelf:
        if (SendMessageA(window_, kProbe, message.WParam, 0) != LRESULT(~message.WParam))
            Fault("a send to the window's own thread went astray");
        break;
    case kBroadcast:
        SendMessageTimeoutA(HWND_BROADCAST, kOnward, ++composed_, 0, UINT(message.WParam & 3),
                            kTimeOuts[message.WParam >> 2 & 3], nullptr);
        break;
    case WM_COPYDATA: {
        const auto* envelope = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
        if (!envelope || !envelope->cbData) break;
        if (!envelope->lpData) Fault("WM_COPYDATA with bytes but no lpData");
        volatile std::byte sink{};
        const auto* bytes = static_cast<const std::byte*>(envelope->lpData);
        for (uint32_t i = 0; i < envelope->cbData; i++) sink = sink ^ bytes[i];
        break;
    }
    }
}

// WParam: bits 0-1 the flags, 2-3 the time-out (kTimeOuts), 4-5 what is sent (a short
// message, a small record, 32 KB, more than a frame holds).
void Scene::Nest(WPARAM how) {
    constexpr size_t kSizes[] = {0, 100, 32 * 1024, frame::kMaxInlineData + 1000};
    size_t size = kSizes[how >> 4 & 3];
    uint64_t n = ++composed_;
    FillPattern({sendBuffer_.data(), size}, n);
    COPYDATASTRUCT envelope{n, uint32_t(size), sendBuffer_.data()};
    UINT msg = size ? WM_COPYDATA : kOnward;
    LPARAM lParam = size ? reinterpret_cast<LPARAM>(&envelope) : 0;
    SendMessageTimeoutA(fake_.Handle(), msg, n, lParam, UINT(how & 3), kTimeOuts[how >> 2 & 3],
                        nullptr);
}

Connection* Scene::Pick(Input& input) {
    uint8_t index = input.Byte();
    return connections_.empty() ? nullptr : &connections_[index % connections_.size()];
}

// What the window's own decoder takes for a request is one that it may answer.
void Scene::Write(Connection& to, std::span<const std::byte> record, const Attached& attached) {
    auto request = frame::DecodeRequest(record, attached.Files().size() == 1);
    if (WriteRecord(to.Fd, record, attached) && request) to.Asked.insert(request->Header.Seq);
}

frame::RequestHeader Scene::Header(Input& input, uint8_t select) {
    UINT msg = kMessages[input.Byte() % kMessages.size()];
    frame::RequestHeader head{
        frame::kRequestMagic, msg, nextSeq_++, input.Number(4), 0, 0, 0, 0, 0};
    if (select & 1) {
        head.Flags = input.Byte();
        head.CbData = uint32_t(input.Number(4));
        head.DwData = input.Number(8);
        head.LParam = int64_t(input.Number(8));
    }
    switch (select >> 1 & 3) {
    case 1:
        head.Deadline = frame::WireDeadline(MonotonicClock::now() - std::chrono::seconds(1));
        break;
    case 2:
        head.Deadline = frame::WireDeadline(MonotonicClock::now() + std::chrono::seconds(60));
        break;
    case 3:
        head.Deadline = int64_t(input.Number(8));
        break;
    }
    if (select & 8) head.Seq = input.Number(8);
    return head;
}

// The envelope fields a sender would write for size bytes; large ones travel in a file.
void Scene::Envelope(frame::RequestHeader& head, size_t& size, Attachment& kind) {
    if (head.Msg != WM_COPYDATA) {
        size = 0;
        return;
    }
    head.CbData = uint32_t(size);
    head.Flags = frame::kCopyData;
    if (size <= frame::kMaxInlineData) return;
    head.Flags |= frame::kDataInFile;
    if (kind == Attachment::None) kind = Attachment::DataFile;
}

void Scene::Request(Input& input, Connection& to) {
    uint8_t select = input.Byte();
    frame::RequestHeader head = Header(input, select);
    size_t size = std::min<size_t>(input.Number(3), kMaxData);
    auto kind = Attachment(input.Byte() % uint8_t(Attachment::Count));
    if (!(select & 1)) Envelope(head, size, kind);
    std::vector<std::byte> data(size, std::byte{0x5A});
    std::span<const uint8_t> given = input.Bytes(size);
    std::transform(given.begin(), given.end(), data.begin(),
                   [](uint8_t b) { return std::byte(b); });
    std::vector<std::byte> record(sizeof head);
    std::memcpy(record.data(), &head, sizeof head);
    if (!(head.Flags & frame::kDataInFile)) record.insert(record.end(), data.begin(), data.end());
    Write(to, record, Attached(kind, data, head.CbData));
}

void Scene::Garbage(Input& input, Connection& to) {
    size_t size = input.Number(2);
    auto kind = Attachment(input.Byte() % uint8_t(Attachment::Count));
    std::span<const uint8_t> bytes = input.Bytes(size);
    std::vector<std::byte> record(bytes.size());
    std::transform(bytes.begin(), bytes.end(), record.begin(),
                   [](uint8_t b) { return std::byte(b); });
    Write(to, record, Attached(kind, record, 1 << 20));
}

// Every reply the window wrote must be well formed and answer a request of this connection.
void Scene::Drain(Connection& from) {
    while (auto record = ReadRecord(from.Fd, sizeof(frame::Reply) + 1)) {
        if (record->Ended) return;
        for (int file : record->Files) close(file);
        if (!record->Files.empty()) Fault("a reply carried a descriptor");
        auto reply = frame::DecodeReply(record->Bytes, false);
        if (!reply || record->Truncated) Fault("the window wrote a malformed reply");
        auto asked = from.Asked.find(reply->Seq);
        if (asked == from.Asked.end()) Fault("the window answered a request nobody made");
        from.Asked.erase(asked);
    }
}

void Scene::Run(Input& input) {
    while (input.More()) {
        uint8_t op = input.Byte() % 7;
        if (op == 0) {
            if (connections_.size() >= kConnections) continue;
            int fd = ConnectTo(window_);
            if (fd < 0) Fault("the window refuses connections");
            connections_.push_back({fd, {}});
        } else if (op == 3) {
            ProcessMessages();
        } else if (Connection* c = Pick(input)) {
            if (op == 1) Request(input, *c);
            if (op == 2) Garbage(input, *c);
            if (op == 4) {
                Drain(*c);
                close(c->Fd);
                connections_.erase(connections_.begin() + (c - connections_.data()));
            }
            if (op == 5) shutdown(c->Fd, SHUT_WR);
            if (op == 6) Drain(*c);
        }
    }
}

// What is still waiting is handled first, so the probe may take as many pumps as messages came.
void Scene::Probe() {
    Connection probe{ConnectTo(window_), {}};
    if (probe.Fd < 0) Fault("the window refuses connections");
    frame::RequestHeader head{frame::kRequestMagic, kProbe, 1, 0x5EED, 0, 0, 0, 0, 0};
    if (!WriteRecord(probe.Fd, {reinterpret_cast<std::byte*>(&head), sizeof head},
                     Attached(Attachment::None, {}, 0)))
        Fault("cannot write the probe");
    for (int pump = 0; pump < 100'000; pump++) {
        ProcessMessages();
        auto record = ReadRecord(probe.Fd, sizeof(frame::Reply) + 1);
        if (!record) continue;
        auto reply = frame::DecodeReply(record->Bytes, false);
        if (!reply || reply->Seq != 1 || reply->Result != ~int64_t(0x5EED))
            Fault("the window answered the probe wrongly");
        close(probe.Fd);
        return;
    }
    Fault("the window no longer answers");
}

// Everything that a scene leaves to the desktop is gone once the desktop has seen it go.
void Settle(size_t descriptors) {
    for (int pump = 0; pump < 100 && OpenDescriptors() != descriptors; pump++) ProcessMessages();
    if (OpenDescriptors() != descriptors) Fault("descriptors were left open");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string desktop = "/tmp/vesk-fuzz-XXXXXX";
    if (mkdtemp(desktop.data()) == nullptr) std::abort();
    setenv("VESK_DESKTOP", desktop.c_str(), 1);
    // What the desktop keeps open for good is open before the first count.
    EnumWindows();
    DeallocateHWnd(AllocateHWnd([](TMessage&) {}));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t descriptors = OpenDescriptors();
    {
        Input input(data, size);
        Scene scene;
        scene.Run(input);
        scene.Probe();
    }
    Settle(descriptors);
    return 0;
}
