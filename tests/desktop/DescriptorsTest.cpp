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
std::string PeerErrorOnce(ChildProcess& Peer, const std::string& Wanted) {
    auto Start = std::chrono::steady_clock::now();
    for (;;) {
        Peer.Send("lasterror");
        std::string Line = Unescape(Peer.WaitLine("done lasterror"));
        if (Line.find(Wanted) != std::string::npos || SecondsSince(Start) > 20) return Line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

long long ProcessorMilliseconds(ChildProcess& Peer) {
    Peer.Send("cpu");
    return std::stoll("0" + Field(Peer.WaitLine("done cpu "), "ms"));
}

} // namespace

TEST(Descriptors, AWindowOutOfDescriptorsTakesTheWaitingConnectionOnceOneFrees) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo", "limit n=64", "hog"});
    Peer.Process->WaitLine("done hog ");
    // The first connection to come takes the process's reserve descriptor.
    DWORD_PTR Result = 0;
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 20000, &Result), 1)
        << LastError();

    // The next finds none: it waits in the window's listener, which must not keep the window's
    // thread busy meanwhile.
    auto Waiting =
        StartPeer({"send to=" + std::to_string(Peer.Window) + " msg=1025 wparam=2 timeout=20000"});
    EXPECT_THAT(PeerErrorOnce(*Peer.Process, "descriptor frees"), HasSubstr("Too many open files"));
    long long Before = ProcessorMilliseconds(*Peer.Process);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(ProcessorMilliseconds(*Peer.Process) - Before, 100) << "it spins";

    // What comes over a connection already taken is still answered: a message whose data would
    // need a descriptor is refused at once, a plain one handled.
    std::vector<uint8_t> Data(100000, 7);
    COPYDATASTRUCT Envelope{0, uint32_t(Data.size()), Data.data()};
    auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_COPYDATA, 0, LPARAM(&Envelope), SMTO_NORMAL,
                                  20000, nullptr),
              0);
    EXPECT_LT(SecondsSince(Start), 10.0) << "not at once";
    EXPECT_THAT(LastError(), HasSubstr("no descriptor free"));
    ASSERT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 3, 0, SMTO_NORMAL, 20000, &Result), 1)
        << LastError();
    EXPECT_EQ(Result, 3u);

    Peer.Process->Send("unhog n=1");
    std::string Sent = Waiting->WaitLine("done send ");
    EXPECT_EQ(Field(Sent, "ok"), "1") << Sent;
    EXPECT_EQ(Field(Sent, "result"), "2");
}
