// What a window does with frames that are not what a sender of ours writes, and a sender with
// replies that are not what a window of ours writes; what a window takes from a mailbox.
#include "linux/Frame.h"
#include "Pattern.h"
#include "PeerFixture.h"
#include "linux/Mailbox.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::test;
namespace frame = vesk::desktop::frame;

namespace {

frame::RequestHeader Plain(UINT Msg = WM_USER) {
    return {frame::kRequestMagic, Msg, 1, 2, 3, 0, 0, 0, 0};
}

frame::RequestHeader CopyData(uint32_t CbData, uint32_t Flags = frame::kCopyData) {
    uint64_t DwData = Flags & frame::kNoEnvelope ? 0 : 5;
    return {frame::kRequestMagic, WM_COPYDATA, 1, 0, 0, 0, DwData, CbData, Flags};
}

std::vector<std::byte> FrameBytes(const frame::RequestHeader& Head, size_t Data = 0) {
    std::vector<std::byte> Bytes(sizeof Head + Data, std::byte{0x5A});
    std::memcpy(Bytes.data(), &Head, sizeof Head);
    return Bytes;
}

template <typename TChange>
frame::RequestHeader Changed(frame::RequestHeader Head, TChange Change) {
    Change(Head);
    return Head;
}

struct FrameCase {
    const char* Label;
    std::vector<std::byte> Bytes;
    bool WithFile;
    bool Sound;
};

// Names the case in test output (the default would dump its bytes, padding included).
void PrintTo(const FrameCase& C, std::ostream* Out) {
    *Out << C.Label;
}

std::vector<FrameCase> Cases() {
    using H = frame::RequestHeader&;
    return {
        {"Plain", FrameBytes(Plain()), false, true},
        {"CopyData", FrameBytes(CopyData(10), 10), false, true},
        {"CopyDataNoBytes", FrameBytes(CopyData(0), 0), false, true},
        {"NullData", FrameBytes(CopyData(0, frame::kCopyData | frame::kNullData)), false, true},
        {"NoEnvelope", FrameBytes(CopyData(0, frame::kCopyData | frame::kNoEnvelope)), false, true},
        {"DataInFile", FrameBytes(CopyData(1 << 20, frame::kCopyData | frame::kDataInFile)), true,
         true},
        {"DataInFileAtTheBound",
         FrameBytes(CopyData(frame::kMaxData, frame::kCopyData | frame::kDataInFile)), true, true},
        {"DataInFileBeyondTheBound",
         FrameBytes(CopyData(frame::kMaxData + 1, frame::kCopyData | frame::kDataInFile)), true,
         false},
        {"Empty", {}, false, false},
        {"ThreeBytes", std::vector<std::byte>(3), false, false},
        {"HeaderCutShort", std::vector<std::byte>(sizeof(frame::RequestHeader) - 1), false, false},
        {"WrongMagic",
         FrameBytes(Changed(Plain(), [](H Head) { Head.Magic = frame::kReplyMagic; })), false,
         false},
        {"SequenceZero", FrameBytes(Changed(Plain(), [](H Head) { Head.Seq = 0; })), false, false},
        {"NegativeDeadline", FrameBytes(Changed(Plain(), [](H Head) { Head.Deadline = -1; })),
         false, false},
        {"PlainWithBytes", FrameBytes(Plain(), 4), false, false},
        {"PlainWithFlags",
         FrameBytes(Changed(Plain(), [](H Head) { Head.Flags = frame::kCopyData; })), false, false},
        {"PlainWithFile", FrameBytes(Plain()), true, false},
        {"CopyDataWithoutFlag", FrameBytes(Changed(CopyData(0), [](H Head) { Head.Flags = 0; })),
         false, false},
        {"CopyDataClaimsMore", FrameBytes(CopyData(11), 10), false, false},
        {"CopyDataClaimsLess", FrameBytes(CopyData(9), 10), false, false},
        {"CopyDataWithLParam", FrameBytes(Changed(CopyData(0), [](H Head) { Head.LParam = 8; })),
         false, false},
        {"UnknownFlag", FrameBytes(CopyData(0, frame::kCopyData | 16)), false, false},
        {"NullDataWithBytes", FrameBytes(CopyData(4, frame::kCopyData | frame::kNullData), 4),
         false, false},
        {"SmallDataInFile", FrameBytes(CopyData(10, frame::kCopyData | frame::kDataInFile)), true,
         false},
        {"DataInFileWithoutFile",
         FrameBytes(CopyData(1 << 20, frame::kCopyData | frame::kDataInFile)), false, false},
        {"Doorbell", FrameBytes(Changed(Plain(0), [](H Head) { Head.Flags = frame::kDoorbell; })),
         false, true},
        {"DoorbellWithBytes",
         FrameBytes(Changed(Plain(0), [](H Head) { Head.Flags = frame::kDoorbell; }), 4), false,
         false},
        {"DoorbellWithFile",
         FrameBytes(Changed(Plain(0), [](H Head) { Head.Flags = frame::kDoorbell; })), true, false},
        {"OffersMailbox",
         FrameBytes(Changed(Plain(), [](H Head) { Head.Flags = frame::kOffersMailbox; })), true,
         true},
        {"OffersMailboxWithCopyData",
         FrameBytes(CopyData(10, frame::kCopyData | frame::kOffersMailbox), 10), true, true},
        {"OffersMailboxWithoutFile",
         FrameBytes(Changed(Plain(), [](H Head) { Head.Flags = frame::kOffersMailbox; })), false,
         false},
        {"OffersMailboxWithDataInFile",
         FrameBytes(
             CopyData(1 << 20, frame::kCopyData | frame::kDataInFile | frame::kOffersMailbox)),
         true, false},
        {"InlineTooLarge",
         FrameBytes(CopyData(frame::kMaxInlineData + 1), frame::kMaxInlineData + 1), false, false},
    };
}

sockaddr_un RawAddress(HWND Window) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    char Name[16];
    std::snprintf(Name, sizeof Name, "%08x", Window);
    std::string Path = (DesktopDirectory() / Name).string();
    std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
    return Address;
}

int ConnectRaw(HWND Window) {
    sockaddr_un Address = RawAddress(Window);
    int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    return Fd;
}

// Sends one record carrying file, as a sender's large WM_COPYDATA does.
ssize_t SendWithFile(int Fd, const std::vector<std::byte>& Bytes, int File) {
    iovec Piece{const_cast<std::byte*>(Bytes.data()), Bytes.size()};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    msghdr Message{};
    Message.msg_iov = &Piece;
    Message.msg_iovlen = 1;
    Message.msg_control = Control;
    Message.msg_controllen = sizeof Control;
    cmsghdr* Header = CMSG_FIRSTHDR(&Message);
    Header->cmsg_level = SOL_SOCKET;
    Header->cmsg_type = SCM_RIGHTS;
    Header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(Header), &File, sizeof File);
    return sendmsg(Fd, &Message, 0);
}

// An unsealed memory file of size bytes: the peer's pattern for dwData 5, or for a size beyond
// what any test reads, a hole.
int PatternFile(off_t Size) {
    int File = memfd_create("test", MFD_CLOEXEC);
    if (Size <= off_t(frame::kMaxData)) {
        std::vector<uint8_t> Bytes = Pattern(size_t(Size), 5);
        EXPECT_EQ(write(File, Bytes.data(), Bytes.size()), ssize_t(Size));
    }
    EXPECT_EQ(ftruncate(File, Size), 0);
    return File;
}

// A window of our own making: a socket that senders find under handle, answered by hand.
struct RawWindow {
    explicit RawWindow(HWND Handle) : Handle(Handle), address_(RawAddress(Handle)) {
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
        frame::RequestHeader Head{};
        EXPECT_EQ(recv(Connection, &Head, sizeof Head, 0), ssize_t(sizeof Head));
        return Head.Seq;
    }
    void Reply(uint64_t Seq, LRESULT Result) {
        frame::Reply Reply{frame::kReplyMagic, 0, Seq, Result};
        EXPECT_EQ(send(Connection, &Reply, sizeof Reply, 0), ssize_t(sizeof Reply));
    }

    HWND Handle;
    int Listener = -1, Connection = -1;

private:
    sockaddr_un address_;
};

// Whether the window closed the connection within the time given; with frames of ours still
// unread, the kernel reports that as a reset.
bool ClosedByPeer(int Fd, int Ms) {
    pollfd Probe{Fd, POLLIN, 0};
    if (poll(&Probe, 1, Ms) <= 0) return false;
    char Byte;
    ssize_t Got = recv(Fd, &Byte, 1, MSG_DONTWAIT);
    return Got == 0 || (Got < 0 && errno == ECONNRESET);
}

} // namespace

class Decoder : public testing::TestWithParam<FrameCase> {};

TEST_P(Decoder, TakesOnlySoundRequests) {
    const FrameCase& C = GetParam();
    EXPECT_EQ(frame::DecodeRequest(C.Bytes, C.WithFile).has_value(), C.Sound);
}

INSTANTIATE_TEST_SUITE_P(Frames, Decoder, testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(Decoder, TakesOnlySoundReplies) {
    frame::Reply Reply{frame::kReplyMagic, 0, 4, -9};
    std::vector<std::byte> Bytes(sizeof Reply);
    std::memcpy(Bytes.data(), &Reply, sizeof Reply);
    auto Decoded = frame::DecodeReply(Bytes, false);
    ASSERT_TRUE(Decoded);
    EXPECT_EQ(Decoded->Seq, 4u);
    EXPECT_EQ(Decoded->Result, -9);
    EXPECT_FALSE(frame::DecodeReply(Bytes, true));
    for (uint32_t Flags : {uint32_t(frame::kClosing), uint32_t(frame::kRefused), 4u}) {
        frame::Reply Flagged = Reply;
        Flagged.Flags = Flags;
        std::memcpy(Bytes.data(), &Flagged, sizeof Flagged);
        EXPECT_EQ(frame::DecodeReply(Bytes, false).has_value(), Flags != 4u) << Flags;
    }
    std::memcpy(Bytes.data(), &Reply, sizeof Reply);
    EXPECT_FALSE(frame::DecodeReply(std::span(Bytes).first(sizeof Reply - 1), false));
    Bytes.push_back(std::byte{0});
    EXPECT_FALSE(frame::DecodeReply(Bytes, false));
    EXPECT_FALSE(frame::DecodeRequest(std::span(Bytes).first(sizeof Reply), false));
}

class Garbage : public testing::TestWithParam<FrameCase> {};

// Malformed frames close their connection unhandled; the window keeps serving everyone else.
TEST_P(Garbage, ClosesItsConnectionAndTheWindowKeepsWorking) {
    const FrameCase& C = GetParam();
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    int Raw = ConnectRaw(Peer.Window);
    ASSERT_EQ(send(Raw, C.Bytes.data(), C.Bytes.size(), 0), ssize_t(C.Bytes.size()));
    if (!C.Sound) {
        EXPECT_TRUE(ClosedByPeer(Raw, 10000));
    }
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER + 1, 77, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 77u);
    std::string Got = Peer.Process->WaitLine("got ");
    if (!C.Sound) {
        EXPECT_EQ(Field(Got, "wparam"), "77") << "a malformed frame was handled";
    }
    close(Raw);
}

// A raw socket sends no file along, so only the cases without one can be sent as they stand.
static std::vector<FrameCase> CasesWithoutFile() {
    std::vector<FrameCase> Sendable = Cases();
    std::erase_if(Sendable, [](const FrameCase& C) { return C.WithFile; });
    return Sendable;
}

INSTANTIATE_TEST_SUITE_P(Frames, Garbage, testing::ValuesIn(CasesWithoutFile()),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(Garbage, AFrameLargerThanAnyRequestClosesItsConnection) {
    WindowPeer Peer = StartWindowPeer();
    int Raw = ConnectRaw(Peer.Window);
    int Size = 100000;
    setsockopt(Raw, SOL_SOCKET, SO_SNDBUF, &Size, sizeof Size);
    std::vector<std::byte> Bytes = FrameBytes(CopyData(90000), 90000);
    ASSERT_EQ(send(Raw, Bytes.data(), Bytes.size(), 0), ssize_t(Bytes.size()));
    EXPECT_TRUE(ClosedByPeer(Raw, 10000));
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 10000, nullptr), 1);
    close(Raw);
}

// Two requests of one broadcast are out at once, on two connections. A window that answers the
// other one's sequence number on its own connection must not settle the other's send.
TEST(ForgedReply, FromAnotherConnectionThanItsRequestsIsThrownAway) {
    RawWindow Silent(0x7ffffff0), Forger(0x7ffffff1);
    // Our own window is called once the frames are out, before any reply is read.
    HWND Own = AllocateHWnd([&](TMessage& Message) {
        uint64_t SilentSeq = Silent.TakeRequest();
        uint64_t ForgerSeq = Forger.TakeRequest();
        Forger.Reply(SilentSeq, 666);
        Forger.Reply(ForgerSeq, 1);
        Message.Result = 1;
    });
    std::vector<EndSessionAnswer> Answers = QueryEndSession(std::chrono::milliseconds(300));
    ASSERT_EQ(Answers.size(), 3u);
    EXPECT_EQ(Answers[1].Window, Silent.Handle);
    EXPECT_FALSE(Answers[1].Delivered) << "took the reply of " << Answers[1].Result;
    EXPECT_EQ(Answers[2].Window, Forger.Handle);
    EXPECT_TRUE(Answers[2].Delivered);
    EXPECT_EQ(Answers[2].Result, 1);
    DeallocateHWnd(Own);
}

struct FileCase {
    const char* Label;
    uint32_t Announced; // what the frame says the file holds
    off_t Size;         // what it holds
    bool Handled;
};

void PrintTo(const FileCase& C, std::ostream* Out) {
    *Out << C.Label;
}

class PassedFile : public testing::TestWithParam<FileCase> {};

// The file's size is checked against the frame before anything is read from it, so a file that
// is sparse and huge costs the receiver nothing. One that is not sealed is copied, not mapped.
TEST_P(PassedFile, IsTakenOnlyWhenItHoldsWhatTheFrameAnnounces) {
    const FileCase& C = GetParam();
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    int File = PatternFile(C.Size);
    int Raw = ConnectRaw(Peer.Window);
    std::vector<std::byte> Bytes =
        FrameBytes(CopyData(C.Announced, frame::kCopyData | frame::kDataInFile));
    ASSERT_EQ(SendWithFile(Raw, Bytes, File), ssize_t(Bytes.size()));
    close(File);
    if (C.Handled) {
        EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "intact"), "1");
    } else {
        EXPECT_TRUE(ClosedByPeer(Raw, 10000));
    }
    Peer.Process->Send("rss");
    EXPECT_LT(std::stol(Field(Peer.Process->WaitLine("done rss "), "kb")), 64 * 1024);
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 77, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 77u);
    close(Raw);
}

INSTANTIATE_TEST_SUITE_P(Files, PassedFile,
                         testing::Values(FileCase{"Unsealed", 3 << 20, 3 << 20, true},
                                         FileCase{"SmallerThanAnnounced", 3 << 20, 2 << 20, false},
                                         FileCase{"LargerThanAnnounced", 1 << 20, 2 << 20, false},
                                         FileCase{"SparseBeyondTheBound", 0xFFFFFFFF, 0xFFFFFFFF,
                                                  false}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

namespace {

frame::RequestHeader Numbered(uint64_t Seq, uint32_t Flags = 0) {
    return {frame::kRequestMagic, WM_USER, Seq, Seq, 0, 0, 0, 0, Flags};
}

// A sender of our own making, connected to window: it passes the window a mailbox with its first
// request and then writes to the box and the socket as it is told.
struct BoxedSender {
    explicit BoxedSender(HWND Window, int File = -1) : Raw(ConnectRaw(Window)) {
        if (File < 0) {
            Box = Mailbox::Make(File);
            EXPECT_TRUE(Box);
        }
        EXPECT_EQ(SendWithFile(Raw, FrameBytes(Numbered(1, frame::kOffersMailbox)), File),
                  ssize_t(sizeof(frame::RequestHeader)));
        if (Box) close(File);
        EXPECT_EQ(Reply(), 1u);
    }
    ~BoxedSender() { close(Raw); }

    void Post(const frame::RequestHeader& Head) { Box->PostRequest(Head, nullptr, 0); }
    void Write(const frame::RequestHeader& Head) {
        EXPECT_EQ(send(Raw, &Head, sizeof Head, 0), ssize_t(sizeof Head));
    }
    // The sequence number of the next reply on the socket; 0 when none comes in 10 s.
    uint64_t Reply() {
        pollfd Ready{Raw, POLLIN, 0};
        frame::Reply Got{};
        if (poll(&Ready, 1, 10000) != 1 || recv(Raw, &Got, sizeof Got, 0) != sizeof Got) return 0;
        EXPECT_EQ(Got.Result, LRESULT(Got.Seq)) << "an echo of another message";
        return Got.Seq;
    }

    int Raw;
    std::unique_ptr<Mailbox> Box;
};

std::string HandledWParam(ChildProcess& Peer) {
    return Field(Peer.WaitLine("got "), "wparam");
}

} // namespace

// A send nested in the wait of one in the box writes to the socket; the window may read that
// first, and must still handle the box's first, as it was sent first.
TEST(MailboxOrder, TheBoxsRequestGoesBeforeOneWrittenToTheSocketAfterIt) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    BoxedSender Sender(Peer.Window);
    EXPECT_EQ(HandledWParam(*Peer.Process), "1");
    Sender.Post(Numbered(2));
    Sender.Write(Numbered(3));
    EXPECT_EQ(Sender.Reply(), 2u);
    EXPECT_EQ(Sender.Reply(), 3u);
    EXPECT_EQ(HandledWParam(*Peer.Process), "2");
    EXPECT_EQ(HandledWParam(*Peer.Process), "3");
}

TEST(MailboxOrder, ADoorbellHasTheWindowTakeTheBoxsRequestAndOnlyThat) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    BoxedSender Sender(Peer.Window);
    Sender.Post(Numbered(2));
    Sender.Write(Numbered(2, frame::kDoorbell));
    EXPECT_EQ(Sender.Reply(), 2u);
    Sender.Write(Numbered(3, frame::kDoorbell)); // the box is empty: nothing to handle
    Sender.Write(Numbered(4));
    EXPECT_EQ(Sender.Reply(), 4u);
    EXPECT_EQ(HandledWParam(*Peer.Process), "1");
    EXPECT_EQ(HandledWParam(*Peer.Process), "2");
    EXPECT_EQ(HandledWParam(*Peer.Process), "4");
}

TEST(MailboxOrder, GarbageInTheBoxClosesItsConnectionAndTheWindowKeepsWorking) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    BoxedSender Sender(Peer.Window);
    Sender.Post(Changed(Numbered(2), [](frame::RequestHeader& Head) { Head.Flags = 16; }));
    Sender.Write(Numbered(2, frame::kDoorbell));
    EXPECT_TRUE(ClosedByPeer(Sender.Raw, 10000));
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 77, 0, SMTO_NORMAL, 10000, &Result), 1);
    EXPECT_EQ(Result, 77u);
}

// A box the sender could shrink under the window's mapping would fault the window on its next
// look; such a file is not taken as one. The message it came with is handled all the same.
TEST(MailboxOrder, AFileThatCouldShrinkIsNotTakenForABox) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    int Made = -1;
    ASSERT_TRUE(Mailbox::Make(Made));
    struct stat Info;
    ASSERT_EQ(fstat(Made, &Info), 0);
    close(Made);
    int File = memfd_create("test", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(File, Info.st_size), 0);
    {
        BoxedSender Sender(Peer.Window, File);
        ASSERT_EQ(ftruncate(File, 0), 0);
        Sender.Write(Numbered(2, frame::kDoorbell));
        Sender.Write(Numbered(3));
        EXPECT_EQ(Sender.Reply(), 3u);
    }
    close(File);
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 77, 0, SMTO_NORMAL, 10000, &Result), 1);
}
