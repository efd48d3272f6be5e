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

void Say(const std::string& line) {
    std::printf("%-5s %s\n", name.c_str(), line.c_str());
    std::fflush(stdout);
}

std::vector<unsigned char> Record() {
    std::vector<unsigned char> record(kRecordSize);
    std::iota(record.begin(), record.end(), static_cast<unsigned char>(0));
    return record;
}

void Talk() {
    std::vector<unsigned char> record = Record();
    for (HWND peer : peers) {
        SendMessageTimeoutA(peer, kShort, 42, LPARAM(self), SMTO_NORMAL, 5000, nullptr);
        COPYDATASTRUCT envelope{self, uint32_t(record.size()), record.data()};
        if (!SendMessageTimeoutA(peer, WM_COPYDATA, self, LPARAM(&envelope), SMTO_NORMAL, 5000,
                                 nullptr))
            Say("could not send to window " + std::to_string(peer) + ": " + LastError());
    }
}

void Procedure(TMessage& message) {
    if (message.Msg == hello && HWND(message.WParam) != self) {
        bool newcomer = peers.insert(HWND(message.WParam)).second;
        Say("heard hello from window " + std::to_string(message.WParam) + " (process " +
            std::to_string(MessageSenderProcess()) + ")");
        if (newcomer && message.LParam == 0) // a broadcast: answer the newcomer directly
            SendMessageTimeoutA(HWND(message.WParam), hello, self, 1, SMTO_NORMAL, 5000, nullptr);
        message.Result = 1;
    } else if (message.Msg == kShort) {
        Say("got short message " + std::to_string(message.WParam) + " from window " +
            std::to_string(message.LParam));
    } else if (message.Msg == WM_COPYDATA) {
        auto* envelope = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
        std::vector<unsigned char> expected = Record();
        bool intact = envelope->cbData == expected.size() &&
                      std::equal(expected.begin(), expected.end(),
                                 static_cast<const unsigned char*>(envelope->lpData));
        Say("got a record of " + std::to_string(envelope->cbData) + " bytes from window " +
            std::to_string(envelope->dwData) + (intact ? ", intact" : ", DAMAGED"));
    } else if (message.Msg == kTalk) {
        Talk();
    } else if (message.Msg == kBye) {
        done = true;
    }
}

bool Join(const std::string& who) {
    name = who;
    hello = RegisterWindowMessageA("DesktopDemoHello");
    self = AllocateHWnd(Procedure);
    if (!hello || !self) {
        std::fprintf(stderr, "%s: %s\n", who.c_str(), LastError().c_str());
        return false;
    }
    Say("window " + std::to_string(self) + ", message id " + std::to_string(hello));
    SendMessageTimeoutA(HWND_BROADCAST, hello, self, 0, SMTO_NORMAL, 5000, nullptr);
    return true;
}

void Pump(const std::function<bool()>& until) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!until() && std::chrono::steady_clock::now() < give_up)
        if (WaitMessage(std::chrono::milliseconds(100))) ProcessMessages();
}

pid_t Start(const char* program, const char* who) {
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("--as"), const_cast<char*>(who),
                    nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0 ? pid : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--as") {
        if (!Join(argv[2])) return 1;
        Pump([] { return done; });
        return 0;
    }
    std::string fresh;
    if (!std::getenv("VESK_DESKTOP")) {
        fresh = (std::filesystem::temp_directory_path() / "vesk-demo-XXXXXX").string();
        if (!mkdtemp(fresh.data())) return 1;
        setenv("VESK_DESKTOP", fresh.c_str(), 1);
    }
    if (!Join("anna")) return 1;
    std::vector<pid_t> children;
    for (const char* who : {"bert", "cara"}) {
        size_t known = peers.size();
        children.push_back(Start(argv[0], who));
        Pump([&] { return peers.size() > known; });
    }
    Say("asking everyone to talk");
    SendMessageTimeoutA(HWND_BROADCAST, kTalk, 0, 0, SMTO_NORMAL, 10000, nullptr);
    SendMessageTimeoutA(HWND_BROADCAST, kBye, 0, 0, SMTO_NORMAL, 5000, nullptr);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    DeallocateHWnd(self);
    if (!fresh.empty()) std::filesystem::remove_all(fresh);
    return 0;
}
