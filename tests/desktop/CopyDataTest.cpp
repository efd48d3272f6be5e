// WM_COPYDATA: the receiver gets its own copy of the bytes; everything else arrives unchanged.
#include "Pattern.h"
#include "PeerFixture.h"

#include <cstring>
#include <fstream>

using namespace vesk::desktop;
using namespace vesk::test;

namespace {

struct PayloadCase {
    const char* Label;
    size_t Size;
    bool NullData;
};

// Names the case in test output (the default would dump its bytes, padding included).
void PrintTo(const PayloadCase& C, std::ostream* Out) {
    *Out << C.Label;
}

const PayloadCase kPayloads[] = {
    {"Empty", 0, false},          {"NullData", 0, true},      {"OneByte", 1, false},
    {"FullRecord", 32768, false}, {"Envelope", 32841, false}, {"AboveInline", 65537, false},
    {"OneMiB", 1 << 20, false},   {"Mapped", 3 << 20, false}, {"AtTheBound", 16 << 20, false},
};

constexpr uintptr_t kDwData = 0xDEADBEEFCAFEF00D;
constexpr WPARAM kWParam = 0x123456789ABCDEF0;

} // namespace

class Payload : public testing::TestWithParam<PayloadCase> {};

TEST_P(Payload, ArrivesIntactAtAnotherProcess) {
    const PayloadCase& Payload = GetParam();
    WindowPeer Peer = StartWindowPeer({"reply answer=9"});
    std::vector<uint8_t> Data = Pattern(Payload.Size, kDwData);
    uint8_t Nothing = 0;
    COPYDATASTRUCT Envelope{kDwData, uint32_t(Data.size()),
                            Payload.NullData ? nullptr
                            : Data.empty()   ? &Nothing
                                             : Data.data()};
    DWORD_PTR Result = 0;
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, kWParam, LPARAM(&Envelope), SMTO_NORMAL,
                                  20000, &Result),
              1)
        << LastError();
    EXPECT_EQ(Result, 9u);
    std::string Got = Peer.Process->WaitLine("got ");
    EXPECT_EQ(Field(Got, "wparam"), std::to_string(kWParam));
    EXPECT_EQ(Field(Got, "dwdata"), std::to_string(kDwData));
    EXPECT_EQ(Field(Got, "cbdata"), std::to_string(Payload.Size));
    EXPECT_EQ(Field(Got, "lpdata"), Payload.NullData ? "null" : "set");
    EXPECT_EQ(Field(Got, "intact"), "1");
}

TEST_P(Payload, ArrivesIntactFromAnotherProcess) {
    const PayloadCase& Payload = GetParam();
    struct Seen {
        uintptr_t DwData;
        uint32_t CbData;
        bool NullData, Intact;
    };
    std::vector<Seen> Seen;
    HWND Own = AllocateHWnd([&](TMessage& Message) {
        auto* Envelope = reinterpret_cast<COPYDATASTRUCT*>(Message.LParam);
        Seen.push_back({Envelope->dwData, Envelope->cbData, Envelope->lpData == nullptr,
                        IsPattern(Envelope->lpData, Envelope->cbData, Envelope->dwData)});
        Message.Result = 4;
    });
    auto Peer = StartPeer({"copydata to=" + std::to_string(Own) +
                           " size=" + (Payload.NullData ? "null" : std::to_string(Payload.Size)) +
                           " dwdata=" + std::to_string(kDwData) + " timeout=20000"});
    std::string Sent = Peer->WaitLine("done copydata ");
    EXPECT_EQ(Field(Sent, "ok"), "1");
    EXPECT_EQ(Field(Sent, "result"), "4");
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].DwData, kDwData);
    EXPECT_EQ(Seen[0].CbData, Payload.Size);
    EXPECT_EQ(Seen[0].NullData, Payload.NullData);
    EXPECT_TRUE(Seen[0].Intact);
    DeallocateHWnd(Own);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Payload, testing::ValuesIn(kPayloads),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// The Linux desktop hands on a WM_COPYDATA without an envelope as it came; user32 refuses it.
TEST(CopyData, ANullEnvelopeArrivesAsZeroOrNotAtAll) {
    WindowPeer Peer = StartWindowPeer();
#if defined(_WIN32)
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, 1, 0, SMTO_NORMAL, 10000, nullptr), 0);
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "wparam"), "2") << "the first one arrived";
#else
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, 1, 0, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_NE(Peer.Process->WaitLine("got ").find("envelope=null"), std::string::npos);
#endif
}

TEST(CopyData, MoreThanSixteenMiBAreRefusedBeforeAnythingIsSent) {
    WindowPeer Peer = StartWindowPeer();
    static char Byte;
    COPYDATASTRUCT Envelope{1, (16 << 20) + 1, &Byte}; // never read
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, 0, LPARAM(&Envelope), SMTO_NORMAL,
                                  10000, nullptr),
              0);
    EXPECT_NE(LastError().find("at most 16777216"), std::string::npos) << LastError();
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(Peer.Process->WaitLine("got "), "wparam"), "1");
}

TEST(CopyData, BytesWithoutDataAreRefusedBeforeAnythingIsSent) {
    WindowPeer Peer = StartWindowPeer();
    COPYDATASTRUCT Envelope{1, 10, nullptr};
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, 0, LPARAM(&Envelope), SMTO_NORMAL,
                                  10000, nullptr),
              0);
    EXPECT_NE(LastError().find("null"), std::string::npos);
}

// A nested message must not overwrite the bytes of the one it interrupts.
TEST(CopyData, NestedMessagesKeepTheirOwnBytes) {
    auto Outer = StartPeer({});
    auto Inner = StartPeer({});
    std::vector<std::string> Seen;
    HWND Own = 0;
    Own = AllocateHWnd([&](TMessage& Message) {
        auto* Envelope = reinterpret_cast<COPYDATASTRUCT*>(Message.LParam);
        if (Envelope->dwData == 1) {
            Inner->Send("copydata to=" + std::to_string(Own) + " size=50 dwdata=2 timeout=10000");
            Inner->WaitLine("done copydata "); // pumps: the Inner message is handled in here
        }
        Seen.push_back(std::to_string(Envelope->dwData) + ":" +
                       (IsPattern(Envelope->lpData, Envelope->cbData, Envelope->dwData)
                            ? "intact"
                            : "overwritten"));
    });
    Outer->Send("copydata to=" + std::to_string(Own) + " size=40000 dwdata=1 timeout=10000");
    EXPECT_EQ(Field(Outer->WaitLine("done copydata "), "ok"), "1");
    EXPECT_EQ(Seen, (std::vector<std::string>{"2:intact", "1:intact"}));
    DeallocateHWnd(Own);
}

namespace {

// Enough 32 KB frames to fill a connection's send buffer whatever its default size.
int FramesToFillAConnection() {
    std::ifstream File("/proc/sys/net/core/wmem_default");
    size_t Bytes = 212992;
    File >> Bytes;
    return int(Bytes / 32768) + 2;
}

} // namespace

// A send carries the bytes at lpData as they were when it began, however long it waits while the
// sender handles nested messages: a nested procedure that composes its next message in the same
// memory (as an endpoint does in its one send buffer) must not change them. On the Linux desktop
// the frame waits unsent here, behind the frames that filled the receiver's socket.
TEST(CopyData, BytesNotYetWrittenBelongToTheSend) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    Peer.Process->Send("hold");
    Peer.Process->WaitLine("done hold");
    std::vector<uint8_t> Data = Pattern(32768, 1);
    COPYDATASTRUCT Envelope{1, uint32_t(Data.size()), Data.data()};
    for (int I = FramesToFillAConnection(); I > 0; I--)
        EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, 0, LPARAM(&Envelope), SMTO_BLOCK,
                                      10, nullptr),
                  0);
    bool Nested = false;
    HWND Own = AllocateHWnd([&](TMessage&) {
        std::memset(Data.data(), 'B', Data.size());
        Nested = true;
        Peer.Process->Send("release");
    });
    auto Helper = StartPeer({"send to=" + std::to_string(Own) + " msg=1025 timeout=20000"});
    DWORD_PTR Result = 0;
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, 7, LPARAM(&Envelope), SMTO_NORMAL,
                                  20000, &Result),
              1)
        << LastError();
    EXPECT_TRUE(Nested);
    std::string Got = Peer.Process->WaitLine("got ");
    EXPECT_EQ(Field(Got, "wparam"), "7") << "the frames that filled the socket were handled";
    EXPECT_EQ(Field(Got, "intact"), "1") << "the peer got what was written after the send began";
    DeallocateHWnd(Own);
}
