// A window whose process has no descriptor left: it takes what waits once one frees, and neither
// spins nor drops what it has meanwhile.
#include "PeerFixture.h"
#include "PercentCode.h"

#include <gmock/gmock.h>

#include <thread>

using namespace vesk::desktop;
using namespace vesk::test;
using testing::HasSubstr;

namespace {

// What LastError says in the peer once it says what is wanted, for at most 20 s.
std::string PeerErrorOnce(ChildProcess& peer, const std::string& wanted) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        peer.Send("lasterror");
        std::string line = Unescape(peer.WaitLine("done lasterror"));
        if (line.find(wanted) != std::string::npos || SecondsSince(start) > 20) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

long long ProcessorMilliseconds(ChildProcess& peer) {
    peer.Send("cpu");
    return std::stoll("0" + Field(peer.WaitLine("done cpu "), "ms"));
}

} // namespace

TEST(Descriptors, AWindowOutOfDescriptorsTakesTheWaitingConnectionOnceOneFrees) {
    WindowPeer peer = StartWindowPeer({"reply answer=echo", "limit n=64", "hog"});
    peer.Process->WaitLine("done hog ");
    // The first connection to come takes the process's reserve descriptor.
    DWORD_PTR result = 0;
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 20000, &result), 1)
        << LastError();

    // The next finds none: it waits in the window's listener, which must not keep the window's
    // thread busy meanwhile.
    auto waiting =
        StartPeer({"send to=" + std::to_string(peer.Window) + " msg=1025 wparam=2 timeout=20000"});
    EXPECT_THAT(PeerErrorOnce(*peer.Process, "descriptor frees"), HasSubstr("Too many open files"));
    long long before = ProcessorMilliseconds(*peer.Process);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(ProcessorMilliseconds(*peer.Process) - before, 100) << "it spins";

    // What comes over a connection already taken is still answered: a message whose data would
    // need a descriptor is refused at once, a plain one handled.
    std::vector<uint8_t> data(100000, 7);
    COPYDATASTRUCT envelope{0, uint32_t(data.size()), data.data()};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_COPYDATA, 0, LPARAM(&envelope), SMTO_NORMAL,
                                  20000, nullptr),
              0);
    EXPECT_LT(SecondsSince(start), 10.0) << "not at once";
    EXPECT_THAT(LastError(), HasSubstr("no descriptor free"));
    ASSERT_EQ(SendMessageTimeoutA(peer.Window, WM_USER, 3, 0, SMTO_NORMAL, 20000, &result), 1)
        << LastError();
    EXPECT_EQ(result, 3u);

    peer.Process->Send("unhog n=1");
    std::string sent = waiting->WaitLine("done send ");
    EXPECT_EQ(Field(sent, "ok"), "1") << sent;
    EXPECT_EQ(Field(sent, "result"), "2");
}
