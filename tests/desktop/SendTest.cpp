// Sends to one window: to the thread's own, to another process's, and to what is not a window.
#include "PeerFixture.h"

using namespace vesk::desktop;
using namespace vesk::test;

TEST(Send, OwnWindowIsCalledDirectly) {
    RecordingWindow window;
    window.Answer = 42;
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(window.Handle(), WM_USER + 1, 5, 6, SMTO_NORMAL, 1000, &result),
              1);
    EXPECT_EQ(result, 42u);
    ASSERT_EQ(window.Received().size(), 1u);
    EXPECT_EQ(window.Received()[0].Msg, WM_USER + 1);
    EXPECT_EQ(SendMessageA(window.Handle(), WM_USER + 2, 0, 0), 42);
}

TEST(Send, RoundTripToAnotherProcess) {
    WindowPeer peer = StartWindowPeer({"reply", "echo"});
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(peer.Window, WM_USER + 7, 1234, 99, SMTO_NORMAL, 10000, &result),
              1)
        << LastError();
    EXPECT_EQ(result, 1234u);
    std::string got = peer.Process->WaitLine("got ");
    EXPECT_EQ(Field(got, "msg"), std::to_string(WM_USER + 7));
    EXPECT_EQ(Field(got, "lparam"), "99");
    EXPECT_EQ(Field(got, "sender"), std::to_string(getpid()));
    EXPECT_EQ(SendMessageA(peer.Window, WM_USER, 77, 0), 77);
}
