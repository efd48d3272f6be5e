// Sends over the Linux desktop's sockets: the connections a thread keeps, a window whose queue of
// connections is full, and the sender check against the windows' records.
#include "OpenDescriptors.h"
#include "PeerFixture.h"
#include "WindowSocket.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::test;

// A procedure asks of every message whether its claimed sender window is the sending process's.
// The answer comes from the window's record, so a window with many senders holds no connection
// to each of them for it.
TEST(Send, AClaimedSenderIsCheckedAgainstTheWindowsRecordWithoutAConnection) {
    std::vector<std::pair<LPARAM, bool>> Claims;
    HWND Own = AllocateHWnd([&](TMessage& Message) {
        Claims.emplace_back(Message.LParam, MessageSentByOwnerOf(HWND(Message.LParam)));
    });
    WindowPeer Sender = StartWindowPeer({"destroy"});
    WindowPeer Other = StartWindowPeer();
    int Descriptors = OpenDescriptors();
    auto Claim = [&](HWND Claimed) {
        Sender.Process->Send("send to=" + std::to_string(Own) +
                             " msg=1025 lparam=" + std::to_string(Claimed) + " timeout=20000");
        EXPECT_EQ(Field(Sender.Process->WaitLine("done send "), "ok"), "1");
    };
    Claim(Sender.Window);
    Claim(Other.Window);
    Claim(Own);
    Claim(0x7654321);
    ASSERT_EQ(SendMessageTimeoutA(Sender.Window, WM_USER, 0, 0, SMTO_NORMAL, 20000, nullptr), 1);
    Sender.Process->WaitLine("handled "); // and it has destroyed its window
    Claim(Sender.Window);
    SendMessageA(Own, WM_USER, 0, LPARAM(Own));
    using TClaim = std::pair<LPARAM, bool>;
    EXPECT_EQ(Claims, (std::vector<TClaim>{{Sender.Window, true},
                                           {Other.Window, false},
                                           {Own, false},
                                           {0x7654321, false},
                                           {Sender.Window, false},
                                           {Own, true}}));
    EXPECT_FALSE(MessageSentByOwnerOf(Own)) << "no message is being handled";
    // New are only the sender's connection to us and ours to its window, for the send that
    // destroyed it.
    EXPECT_LE(OpenDescriptors(), Descriptors + 2);
    DeallocateHWnd(Own);
}

// Sends to more windows than a thread keeps connections for: the least recently used ones are
// closed, and a window sent to again is reached over a new one.
TEST(Send, KeepsABoundedNumberOfConnectionsClosingTheLeastRecentlyUsed) {
    constexpr int kWindows = 40;
    std::vector<std::string> Words;
    for (int I = 1; I < kWindows; I++) Words.push_back("window");
    WindowPeer Peer = StartWindowPeer(Words);
    std::vector<HWND> Windows{Peer.Window};
    for (int I = 1; I < kWindows; I++)
        Windows.push_back(HWND(std::stoul(Field(Peer.Process->WaitLine("done window "), "hwnd"))));
    rlimit Limit;
    getrlimit(RLIMIT_NOFILE, &Limit);
    Limit.rlim_cur = 64; // which allows 32 connections
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Limit), 0);
    int Descriptors = OpenDescriptors();
    for (int Round = 0; Round < 2; Round++)
        for (HWND Window : Windows)
            ASSERT_EQ(SendMessageTimeoutA(Window, WM_USER, 0, 0, SMTO_NORMAL, 20000, nullptr), 1)
                << LastError();
    EXPECT_LE(OpenDescriptors(), Descriptors + 32);
    EXPECT_GE(OpenDescriptors(), Descriptors + 30) << "the recently used ones are kept";
}

namespace {

// Connections that a stopped peer's window never takes up, until its queue of them is full.
std::vector<int> FillConnectionQueue(HWND Window) {
    rlimit Limit{};
    getrlimit(RLIMIT_NOFILE, &Limit);
    Limit.rlim_cur = std::min<rlim_t>(Limit.rlim_max, 16384);
    setrlimit(RLIMIT_NOFILE, &Limit);
    sockaddr_un Address = WindowAddress(Window);
    std::vector<int> Queued;
    for (;;) {
        int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (Fd < 0) break;
        if (connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
            close(Fd);
            break;
        }
        Queued.push_back(Fd);
    }
    return Queued;
}

} // namespace

// A window whose queue of connections is full is busy, not gone: a send to it fails, but nobody
// may take it for a window that has ended.
TEST(Send, AWindowThatTakesNoMoreConnectionsIsStillAWindow) {
    WindowPeer Peer = StartWindowPeer({"reply answer=echo"});
    Peer.Process->Stop();
    std::vector<int> Queued = FillConnectionQueue(Peer.Window);
    ASSERT_EQ(errno, EAGAIN) << "the queue should fill before descriptors run out";
    DWORD_PTR Result = 0;
    EXPECT_EQ(SendMessageTimeoutA(Peer.Window, WM_USER, 1, 0, SMTO_NORMAL, 1000, &Result), 0);
    EXPECT_THAT(LastError(), testing::HasSubstr("takes no more connections"));
    EXPECT_TRUE(IsWindow(Peer.Window));
    EXPECT_EQ(WindowProcess(Peer.Window), Peer.Process->Pid());
    // Once the peer runs again it takes the queued connections, and sends reach it again.
    for (int Fd : Queued) close(Fd);
    Peer.Process->Continue();
    auto Start = std::chrono::steady_clock::now();
    while (SendMessageTimeoutA(Peer.Window, WM_USER, 2, 0, SMTO_NORMAL, 10000, &Result) == 0 &&
           SecondsSince(Start) < 20)
        usleep(10'000);
    EXPECT_EQ(Result, 2u);
}
