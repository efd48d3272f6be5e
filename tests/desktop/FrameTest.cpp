// What a window does with frames that are not what a sender of ours writes, and a sender with
// replies that are not what a window of ours writes.
#include "linux/Frame.h"
#include "Pattern.h"
#include "PeerFixture.h"

#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::test;
namespace frame = vesk::desktop::frame;

namespace {

frame::RequestHeader Plain(UINT msg = WM_USER) {
    return {frame::kRequestMagic, msg, 1, 2, 3, 0, 0, 0, 0};
}

frame::RequestHeader CopyData(uint32_t cbData, uint32_t flags = frame::kCopyData) {
    uint64_t dwData = flags & frame::kNoEnvelope ? 0 : 5;
    return {frame::kRequestMagic, WM_COPYDATA, 1, 0, 0, 0, dwData, cbData, flags};
}

std::vector<std::byte> Bytes(const frame::RequestHeader& head, size_t data = 0) {
    std::vector<std::byte> bytes(sizeof head + data, std::byte{0x5A});
    std::memcpy(bytes.data(), &head, sizeof head);
    return bytes;
}

template <typename Change>
frame::RequestHeader Changed(frame::RequestHeader head, Change change) {
    change(head);
    return head;
}

struct FrameCase {
    const char* Label;
    std::vector<std::byte> Bytes;
    bool WithFile;
    bool Sound;
};

// Names the case in test output (the default would dump its bytes, padding included).
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.Label;
}

std::vector<FrameCase> Cases() {
    using H = frame::RequestHeader&;
    return {
        {"Plain", Bytes(Plain()), false, true},
        {"CopyData", Bytes(CopyData(10), 10), false, true},
        {"CopyDataNoBytes", Bytes(CopyData(0), 0), false, true},
        {"NullData", Bytes(CopyData(0, frame::kCopyData | frame::kNullData)), false, true},
        {"NoEnvelope", Bytes(CopyData(0, frame::kCopyData | frame::kNoEnvelope)), false, true},
        {"DataInFile", Bytes(CopyData(1 << 20, frame::kCopyData | frame::kDataInFile)), true, true},
        {"DataInFileAtTheBound",
         Bytes(CopyData(frame::kMaxData, frame::kCopyData | frame::kDataInFile)), true, true},
        {"DataInFileBeyondTheBound",
         Bytes(CopyData(frame::kMaxData + 1, frame::kCopyData | frame::kDataInFile)), true, false},
        {"Empty", {}, false, false},
        {"ThreeBytes", std::vector<std::byte>(3), false, false},
        {"HeaderCutShort", std::vector<std::byte>(sizeof(frame::RequestHeader) - 1), false, false},
        {"WrongMagic", Bytes(Changed(Plain(), [](H h) { h.Magic = frame::kReplyMagic; })), false,
         false},
        {"SequenceZero", Bytes(Changed(Plain(), [](H h) { h.Seq = 0; })), false, false},
        {"NegativeDeadline", Bytes(Changed(Plain(), [](H h) { h.Deadline = -1; })), false, false},
        {"PlainWithBytes", Bytes(Plain(), 4), false, false},
        {"PlainWithFlags", Bytes(Changed(Plain(), [](H h) { h.Flags = frame::kCopyData; })), false,
         false},
        {"PlainWithFile", Bytes(Plain()), true, false},
        {"CopyDataWithoutFlag", Bytes(Changed(CopyData(0), [](H h) { h.Flags = 0; })), false,
         false},
        {"CopyDataClaimsMore", Bytes(CopyData(11), 10), false, false},
        {"CopyDataClaimsLess", Bytes(CopyData(9), 10), false, false},
        {"CopyDataWithLParam", Bytes(Changed(CopyData(0), [](H h) { h.LParam = 8; })), false,
         false},
        {"UnknownFlag", Bytes(CopyData(0, frame::kCopyData | 16)), false, false},
        {"NullDataWithBytes", Bytes(CopyData(4, frame::kCopyData | frame::kNullData), 4), false,
         false},
        {"SmallDataInFile", Bytes(CopyData(10, frame::kCopyData | frame::kDataInFile)), true,
         false},
        {"DataInFileWithoutFile", Bytes(CopyData(1 << 20, frame::kCopyData | frame::kDataInFile)),
         false, false},
        {"InlineTooLarge", Bytes(CopyData(frame::kMaxInlineData + 1), frame::kMaxInlineData + 1),
         false, false},
    };
}

sockaddr_un RawAddress(HWND window) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char name[16];
    std::snprintf(name, sizeof name, "%08x", window);
    std::string path = (DesktopDirectory() / name).string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

int ConnectRaw(HWND window) {
    sockaddr_un address = RawAddress(window);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Sends one record carrying file, as a sender's large WM_COPYDATA does.
ssize_t SendWithFile(int fd, const std::vector<std::byte>& bytes, int file) {
    iovec piece{const_cast<std::byte*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &file, sizeof file);
    return sendmsg(fd, &message, 0);
}

// An unsealed memory file of size bytes: the peer's pattern for dwData 5, or for a size beyond
// what any test reads, a hole.
int PatternFile(off_t size) {
    int file = memfd_create("test", MFD_CLOEXEC);
    if (size <= off_t(frame::kMaxData)) {
        std::vector<uint8_t> bytes = Pattern(size_t(size), 5);
        EXPECT_EQ(write(file, bytes.data(), bytes.size()), ssize_t(size));
    }
    EXPECT_EQ(ftruncate(file, size), 0);
    return file;
}

// A window of our own making: a socket that senders find under handle, answered by hand.
struct RawWindow {
    explicit RawWindow(HWND handle) : Handle(handle), address_(RawAddress(handle)) {
        Listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0);
        EXPECT_EQ(listen(Listener, 4), 0);
    }
    ~RawWindow() {
        unlink(address_.sun_path);
        if (Connection >= 0) close(Connection);
        close(Listener);
    }
    RawWindow(const RawWindow&) = delete;
    RawWindow& operator=(const RawWindow&) = delete;

    // Takes the connection a sender opened and reads the request it wrote; its sequence number.
    uint64_t TakeRequest() {
        Connection = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        frame::RequestHeader head{};
        EXPECT_EQ(recv(Connection, &head, sizeof head, 0), ssize_t(sizeof head));
        return head.Seq;
    }
    void Reply(uint64_t seq, LRESULT result) {
        frame::Reply reply{frame::kReplyMagic, 0, seq, result};
        EXPECT_EQ(send(Connection, &reply, sizeof reply, 0), ssize_t(sizeof reply));
    }

    HWND Handle;
    int Listener = -1, Connection = -1;

private:
    sockaddr_un address_;
};

// Whether the window closed the connection within the time given.
bool ClosedByPeer(int fd, int ms) {
    pollfd probe{fd, POLLIN, 0};
    if (poll(&probe, 1, ms) <= 0) return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace

class Decoder : public testing::TestWithParam<FrameCase> {};

TEST_P(Decoder, TakesOnlySoundRequests) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(frame::DecodeRequest(c.Bytes, c.WithFile).has_value(), c.Sound);
}

INSTANTIATE_TEST_SUITE_P(Frames, Decoder, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(Decoder, TakesOnlySoundReplies) {
    frame::Reply reply{frame::kReplyMagic, 0, 4, -9};
    std::vector<std::byte> bytes(sizeof reply);
    std::memcpy(bytes.data(), &reply, sizeof reply);
    auto decoded = frame::DecodeReply(bytes, false);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Seq, 4u);
    EXPECT_EQ(decoded->Result, -9);
    EXPECT_FALSE(frame::DecodeReply(bytes, true));
    for (uint32_t flags : {uint32_t(frame::kClosing), uint32_t(frame::kRefused), 4u}) {
        frame::Reply flagged = reply;
        flagged.Flags = flags;
        std::memcpy(bytes.data(), &flagged, sizeof flagged);
        EXPECT_EQ(frame::DecodeReply(bytes, false).has_value(), flags != 4u) << flags;
    }
    std::memcpy(bytes.data(), &reply, sizeof reply);
    EXPECT_FALSE(frame::DecodeReply(std::span(bytes).first(sizeof reply - 1), false));
    bytes.push_back(std::byte{0});
    EXPECT_FALSE(frame::DecodeReply(bytes, false));
    EXPECT_FALSE(frame::DecodeRequest(std::span(bytes).first(sizeof reply), false));
}

class Garbage : public testing::TestWithParam<FrameCase> {};

// Malformed frames close their connection unhandled; the window keeps serving everyone else.
TEST_P(Garbage, ClosesItsConnectionAndTheWindowKeepsWorking) {
    const FrameCase& c = GetParam();
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    int raw = ConnectRaw(peer.Window);
    ASSERT_EQ(send(raw, c.Bytes.data(), c.Bytes.size(), 0), ssize_t(c.Bytes.size()));
    if (!c.Sound) {
        EXPECT_TRUE(ClosedByPeer(raw, 10000));
    }
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER + 1, 77, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 77u);
    std::string got = peer.Process->WaitLine("got ");
    if (!c.Sound) {
        EXPECT_EQ(Field(got, "wparam"), "77") << "a malformed frame was handled";
    }
    close(raw);
}

// A raw socket sends no file along, so only the cases without one can be sent as they stand.
static std::vector<FrameCase> CasesWithoutFile() {
    std::vector<FrameCase> cases = Cases();
    std::erase_if(cases, [](const FrameCase& c) { return c.WithFile; });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Frames, Garbage, testing::ValuesIn(CasesWithoutFile()),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(Garbage, AFrameLargerThanAnyRequestClosesItsConnection) {
    WindowPeer peer = StartWindowPeer();
    int raw = ConnectRaw(peer.Window);
    int size = 100000;
    setsockopt(raw, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::vector<std::byte> bytes = Bytes(CopyData(90000), 90000);
    ASSERT_EQ(send(raw, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    EXPECT_TRUE(ClosedByPeer(raw, 10000));
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 10000, nullptr), 1);
    close(raw);
}

// Two requests of one broadcast are out at once, on two connections. A window that answers the
// other one's sequence number on its own connection must not settle the other's send.
TEST(ForgedReply, FromAnotherConnectionThanItsRequestsIsThrownAway) {
    RawWindow silent(0x7ffffff0), forger(0x7ffffff1);
    // Our own window is called once the frames are out, before any reply is read.
    HWND own = AllocateHWnd([&](TMessage& message) {
        uint64_t silentSeq = silent.TakeRequest();
        uint64_t forgerSeq = forger.TakeRequest();
        forger.Reply(silentSeq, 666);
        forger.Reply(forgerSeq, 1);
        message.Result = 1;
    });
    std::vector<EndSessionAnswer> answers = QueryEndSession(300);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1].Window, silent.Handle);
    EXPECT_FALSE(answers[1].Delivered) << "took the reply of " << answers[1].Result;
    EXPECT_EQ(answers[2].Window, forger.Handle);
    EXPECT_TRUE(answers[2].Delivered);
    EXPECT_EQ(answers[2].Result, 1);
    DeallocateHWnd(own);
}

struct FileCase {
    const char* Label;
    uint32_t Announced; // what the frame says the file holds
    off_t Size;         // what it holds
    bool Handled;
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.Label;
}

class PassedFile : public testing::TestWithParam<FileCase> {};

// The file's size is checked against the frame before anything is read from it, so a file that
// is sparse and huge costs the receiver nothing. One that is not sealed is copied, not mapped.
TEST_P(PassedFile, IsTakenOnlyWhenItHoldsWhatTheFrameAnnounces) {
    const FileCase& c = GetParam();
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    int file = PatternFile(c.Size);
    int raw = ConnectRaw(peer.Window);
    std::vector<std::byte> bytes =
        Bytes(CopyData(c.Announced, frame::kCopyData | frame::kDataInFile));
    ASSERT_EQ(SendWithFile(raw, bytes, file), ssize_t(bytes.size()));
    close(file);
    if (c.Handled) {
        EXPECT_EQ(Field(peer.Process->WaitLine("got "), "intact"), "1");
    } else {
        EXPECT_TRUE(ClosedByPeer(raw, 10000));
    }
    peer.Process->Send("rss");
    EXPECT_LT(std::stol(Field(peer.Process->WaitLine("done rss "), "kb")), 64 * 1024);
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 77, 0, SMTO_NORMAL, 10000, &result), 1);
    EXPECT_EQ(result, 77u);
    close(raw);
}

INSTANTIATE_TEST_SUITE_P(Files, PassedFile,
                         testing::Values(FileCase{"Unsealed", 3 << 20, 3 << 20, true},
                                         FileCase{"SmallerThanAnnounced", 3 << 20, 2 << 20, false},
                                         FileCase{"LargerThanAnnounced", 1 << 20, 2 << 20, false},
                                         FileCase{"SparseBeyondTheBound", 0xFFFFFFFF, 0xFFFFFFFF,
                                                  false}),
                         [](const auto& info) { return std::string(info.param.Label); });
