// Three processes on one desktop, with nothing but the window-messaging layer: each registers a
// name, makes a window and says hello by broadcast; whoever hears it answers the newcomer
// directly, so the newcomer learns of everyone inside its own broadcast. Then, asked to talk,
// each sends every other a short message and a 32 KB record, and prints what it received.
//
//   desktop_demo            runs the demo on a fresh desktop (or the one in VESK_DESKTOP; on
//                           Windows the system's own)
#include "Processes.h"

#include "vesk/desktop/Desktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using namespace vesk::desktop;

namespace {

// Sent to one window, which is the demo's. What goes to every window has a registered id, which
// no other application's window takes for one of its own messages.
constexpr UINT kShort = WM_USER + 1;
constexpr size_t kRecordSize = 32 * 1024;

std::string name;
UINT hello = 0, talk = 0, bye = 0;
HWND self = 0;
std::set<HWND> peers;
bool done = false;

void Say(const std::string& Line) {
    std::printf("%-5s %s\n", name.c_str(), Line.c_str());
    std::fflush(stdout);
}

std::vector<unsigned char> MakeRecord() {
    std::vector<unsigned char> Record(kRecordSize);
    std::iota(Record.begin(), Record.end(), static_cast<unsigned char>(0));
    return Record;
}

void Talk() {
    std::vector<unsigned char> Record = MakeRecord();
    for (HWND Peer : peers) {
        SendMessageTimeoutA(Peer, kShort, 42, LPARAM(self), SMTO_NORMAL, 5000, nullptr);
        COPYDATASTRUCT Envelope{self, uint32_t(Record.size()), Record.data()};
        if (!SendMessageTimeoutA(Peer, WM_COPYDATA, self, LPARAM(&Envelope), SMTO_NORMAL, 5000,
                                 nullptr))
            Say("could not send to window " + std::to_string(Peer) + ": " + LastError());
    }
}

void Procedure(TMessage& Message) {
    if (Message.Msg == hello && HWND(Message.WParam) != self) {
        bool Newcomer = peers.insert(HWND(Message.WParam)).second;
        Say("heard hello from window " + std::to_string(Message.WParam) + " (process " +
            std::to_string(MessageSenderProcess()) + ")");
        if (Newcomer && Message.LParam == 0) // a broadcast: answer the newcomer directly
            SendMessageTimeoutA(HWND(Message.WParam), hello, self, 1, SMTO_NORMAL, 5000, nullptr);
        Message.Result = 1;
    } else if (Message.Msg == kShort) {
        Say("got short message " + std::to_string(Message.WParam) + " from window " +
            std::to_string(Message.LParam));
    } else if (Message.Msg == WM_COPYDATA) {
        auto* Envelope = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
        std::vector<unsigned char> Expected = MakeRecord();
        bool Intact = Envelope->cbData == Expected.size() &&
                      std::equal(Expected.begin(), Expected.end(),
                                 static_cast<const unsigned char*>(Envelope->lpData));
        Say("got a record of " + std::to_string(Envelope->cbData) + " bytes from window " +
            std::to_string(Envelope->dwData) + (Intact ? ", intact" : ", DAMAGED"));
    } else if (Message.Msg == talk) {
        Talk();
    } else if (Message.Msg == bye) {
        done = true;
    }
}

bool Join(const std::string& Who) {
    name = Who;
    hello = RegisterWindowMessageA("DesktopDemoHello");
    talk = RegisterWindowMessageA("DesktopDemoTalk");
    bye = RegisterWindowMessageA("DesktopDemoBye");
    self = AllocateHWnd(Procedure);
    if (!hello || !talk || !bye || !self) {
        std::fprintf(stderr, "%s: %s\n", Who.c_str(), LastError().c_str());
        return false;
    }
    Say("window " + std::to_string(self) + ", message id " + std::to_string(hello));
    SendMessageTimeoutA(HWND_BROADCAST, hello, self, 0, SMTO_NORMAL, 5000, nullptr);
    return true;
}

void Pump(const std::function<bool()>& Until) {
    auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Until() && std::chrono::steady_clock::now() < GiveUp)
        if (WaitMessage(std::chrono::milliseconds(100))) ProcessMessages();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--as") {
        if (!Join(argv[2])) return 1;
        Pump([] { return done; });
        return 0;
    }
    std::string Fresh = MakeFreshDesktop();
    if (!Join("anna")) return 1;
    for (const char* Who : {"bert", "cara"}) {
        size_t Known = peers.size();
        if (!StartAgain(argv[0], Who)) {
            std::fprintf(stderr, "anna: cannot start %s again as %s\n", argv[0], Who);
            break;
        }
        Pump([&] { return peers.size() > Known; });
    }
    Say("asking everyone to talk");
    SendMessageTimeoutA(HWND_BROADCAST, talk, 0, 0, SMTO_NORMAL, 10000, nullptr);
    SendMessageTimeoutA(HWND_BROADCAST, bye, 0, 0, SMTO_NORMAL, 5000, nullptr);
    WaitForOthers();
    DeallocateHWnd(self);
    if (!Fresh.empty()) std::filesystem::remove_all(Fresh);
    return 0;
}
