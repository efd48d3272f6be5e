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
void PrintTo(const PayloadCase& c, std::ostream* out) {
    *out << c.Label;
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
    const PayloadCase& payload = GetParam();
    WindowPeer peer = StartWindowPeer({"reply answer=9"});
    std::vector<uint8_t> data = Pattern(payload.Size, kDwData);
    uint8_t nothing = 0;
    COPYDATASTRUCT envelope{kDwData, uint32_t(data.size()),
                            payload.NullData ? nullptr
                            : data.empty()   ? &nothing
                                             : data.data()};
    DWORD_PTR result = 0;
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_COPYDATA, kWParam, LPARAM(&envelope), SMTO_NORMAL,
                                  20000, &result),
              1)
        << LastError();
    EXPECT_EQ(result, 9u);
    std::string got = peer.Process->WaitLine("got ");
    EXPECT_EQ(Field(got, "wparam"), std::to_string(kWParam));
    EXPECT_EQ(Field(got, "dwdata"), std::to_string(kDwData));
    EXPECT_EQ(Field(got, "cbdata"), std::to_string(payload.Size));
    EXPECT_EQ(Field(got, "lpdata"), payload.NullData ? "null" : "set");
    EXPECT_EQ(Field(got, "intact"), "1");
}

TEST_P(Payload, ArrivesIntactFromAnotherProcess) {
    const PayloadCase& payload = GetParam();
    struct Seen {
        uintptr_t DwData;
        uint32_t CbData;
        bool NullData, Intact;
    };
    std::vector<Seen> seen;
    HWND own = AllocateHWnd([&](TMessage& message) {
        auto* envelope = reinterpret_cast<COPYDATASTRUCT*>(message.LParam);
        seen.push_back({envelope->dwData, envelope->cbData, envelope->lpData == nullptr,
                        IsPattern(envelope->lpData, envelope->cbData, envelope->dwData)});
        message.Result = 4;
    });
    auto peer = StartPeer({"copydata to=" + std::to_string(own) +
                           " size=" + (payload.NullData ? "null" : std::to_string(payload.Size)) +
                           " dwdata=" + std::to_string(kDwData) + " timeout=20000"});
    std::string sent = peer->WaitLine("done copydata ");
    EXPECT_EQ(Field(sent, "ok"), "1");
    EXPECT_EQ(Field(sent, "result"), "4");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].DwData, kDwData);
    EXPECT_EQ(seen[0].CbData, payload.Size);
    EXPECT_EQ(seen[0].NullData, payload.NullData);
    EXPECT_TRUE(seen[0].Intact);
    DeallocateHWnd(own);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Payload, testing::ValuesIn(kPayloads),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(CopyData, ANullEnvelopeArrivesAsZero) {
    WindowPeer peer = StartWindowPeer();
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_COPYDATA, 1, 0, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_NE(peer.Process->WaitLine("got ").find("envelope=null"), std::string::npos);
}

TEST(CopyData, MoreThanSixteenMiBAreRefusedBeforeAnythingIsSent) {
    WindowPeer peer = StartWindowPeer();
    static char byte;
    COPYDATASTRUCT envelope{1, (16 << 20) + 1, &byte}; // never read
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_COPYDATA, 0, LPARAM(&envelope), SMTO_NORMAL,
                                  10000, nullptr),
              0);
    EXPECT_NE(LastError().find("at most 16777216"), std::string::npos) << LastError();
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 10000, nullptr), 1);
    EXPECT_EQ(Field(peer.Process->WaitLine("got "), "wparam"), "1");
}

TEST(CopyData, BytesWithoutDataAreRefusedBeforeAnythingIsSent) {
    WindowPeer peer = StartWindowPeer();
    COPYDATASTRUCT envelope{1, 10, nullptr};
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_COPYDATA, 0, LPARAM(&envelope), SMTO_NORMAL,
                                  10000, nullptr),
              0);
    EXPECT_NE(LastError().find("null"), std::string::npos);
}

// A nested message must not overwrite the bytes of the one it interrupts.
TEST(CopyData, NestedMessagesKeepTheirOwnBytes) {
    auto outer = StartPeer({});
    auto inner = StartPeer({});
    std::vector<std::string> seen;
    HWND own = 0;
    own = AllocateHWnd([&](TMessage& message) {
        auto* envelope = reinterpret_cast<COPYDATASTRUCT*>(message.LParam);
        if (envelope->dwData == 1) {
            inner->Send("copydata to=" + std::to_string(own) + " size=50 dwdata=2 timeout=10000");
            inner->WaitLine("done copydata "); // pumps: the inner message is handled in here
        }
        seen.push_back(std::to_string(envelope->dwData) + ":" +
                       (IsPattern(envelope->lpData, envelope->cbData, envelope->dwData)
                            ? "intact"
                            : "overwritten"));
    });
    outer->Send("copydata to=" + std::to_string(own) + " size=40000 dwdata=1 timeout=10000");
    EXPECT_EQ(Field(outer->WaitLine("done copydata "), "ok"), "1");
    EXPECT_EQ(seen, (std::vector<std::string>{"2:intact", "1:intact"}));
    DeallocateHWnd(own);
}

namespace {

// Enough 32 KB frames to fill a connection's send buffer whatever its default size.
int FramesToFillAConnection() {
    std::ifstream file("/proc/sys/net/core/wmem_default");
    size_t bytes = 212992;
    file >> bytes;
    return int(bytes / 32768) + 2;
}

} // namespace

// A frame that finds the receiver's socket full waits unsent while the sender handles nested
// messages. A nested procedure that composes its next message in the same memory (as an
// endpoint does in its one send buffer) must not change what the waiting frame carries.
TEST(CopyData, BytesNotYetWrittenBelongToTheSend) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo"});
    peer.Process->Send("hold");
    peer.Process->WaitLine("done hold");
    std::vector<uint8_t> data = Pattern(32768, 1);
    COPYDATASTRUCT envelope{1, uint32_t(data.size()), data.data()};
    for (int i = FramesToFillAConnection(); i > 0; i--)
        EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_COPYDATA, 0, LPARAM(&envelope), SMTO_BLOCK,
                                      10, nullptr),
                  0);
    bool nested = false;
    HWND own = AllocateHWnd([&](TMessage&) {
        std::memset(data.data(), 'B', data.size());
        nested = true;
        peer.Process->Send("release");
    });
    auto helper = StartPeer({"send to=" + std::to_string(own) + " msg=1025 timeout=20000"});
    DWORD_PTR result = 0;
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_COPYDATA, 7, LPARAM(&envelope), SMTO_NORMAL,
                                  20000, &result),
              1)
        << LastError();
    EXPECT_TRUE(nested);
    std::string got = peer.Process->WaitLine("got ");
    EXPECT_EQ(Field(got, "wparam"), "7") << "the frames that filled the socket were handled";
    EXPECT_EQ(Field(got, "intact"), "1") << "the peer got what was written after the send began";
    DeallocateHWnd(own);
}
