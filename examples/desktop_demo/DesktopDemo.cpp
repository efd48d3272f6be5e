// Three processes on one desktop, with nothing but the window-messaging layer: each registers a
// name, makes a window and says hello by broadcast; whoever hears it answers the newcomer
// directly, so the newcomer learns of everyone inside its own broadcast. Then, asked to talk,
// each sends every other a short message and a 32 KB record, and prints what it received.
//
//   desktop_demo            runs the demo on a fresh desktop (or the one in VESK_DESKTOP)
#include "vesk/desktop/Desktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vesk::desktop;

namespace {

constexpr UINT kShort = WM_USER + 1, kTalk = WM_USER + 2, kBye = WM_USER + 3;
constexpr size_t kRecordSize = 32 * 1024;

std::string name;
UINT hello = 0;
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
    } else if (Message.Msg == kTalk) {
        Talk();
    } else if (Message.Msg == kBye) {
        done = true;
    }
}

bool Join(const std::string& Who) {
    name = Who;
    hello = RegisterWindowMessageA("DesktopDemoHello");
    self = AllocateHWnd(Procedure);
    if (!hello || !self) {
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

pid_t Start(const char* Program, const char* Who) {
    char* Argv[] = {const_cast<char*>(Program), const_cast<char*>("--as"), const_cast<char*>(Who),
                    nullptr};
    pid_t Pid = 0;
    return posix_spawn(&Pid, "/proc/self/exe", nullptr, nullptr, Argv, environ) == 0 ? Pid : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--as") {
        if (!Join(argv[2])) return 1;
        Pump([] { return done; });
        return 0;
    }
    std::string Fresh;
    if (!std::getenv("VESK_DESKTOP")) {
        Fresh = (std::filesystem::temp_directory_path() / "vesk-demo-XXXXXX").string();
        if (!mkdtemp(Fresh.data())) return 1;
        setenv("VESK_DESKTOP", Fresh.c_str(), 1);
    }
    if (!Join("anna")) return 1;
    std::vector<pid_t> Children;
    for (const char* Who : {"bert", "cara"}) {
        size_t Known = peers.size();
        Children.push_back(Start(argv[0], Who));
        Pump([&] { return peers.size() > Known; });
    }
    Say("asking everyone to talk");
    SendMessageTimeoutA(HWND_BROADCAST, kTalk, 0, 0, SMTO_NORMAL, 10000, nullptr);
    SendMessageTimeoutA(HWND_BROADCAST, kBye, 0, 0, SMTO_NORMAL, 5000, nullptr);
    for (pid_t Child : Children) waitpid(Child, nullptr, 0);
    DeallocateHWnd(self);
    if (!Fresh.empty()) std::filesystem::remove_all(Fresh);
    return 0;
}
