// The peer that desktop tests start: `peer <command words...>`, then more commands on standard
// input, one per line, while it pumps its messages; it ends at end of input. It prints a line for
// everything it does and exits non-zero on any error.
//
//   window                       make a window                     -> window hwnd=H pid=P
//   register NAME                register a message name           -> id name=NAME id=N
//   reply echo|N                 procedure answers WParam, or N
//   busy MS                      procedure takes MS before answering
//   sendback MSG FLAGS TIMEOUT   procedure sends MSG to the window in LParam -> sendback ok=
//   result= destroy                      procedure destroys its own window throw procedure throws
//   die                          procedure ends the process at once
//   stall                        procedure waits for a line "release" -> stalled
//   grow MB                      takes and touches MB megabytes    -> grown mb=MB
//   pump MS                      handle messages for MS            -> pumped
//   sleep MS                     neither pump nor read input       -> sleeping ms=MS, awake
//   hold                         stop pumping until `release`      -> holding
//   send H MSG W L FLAGS TIMEOUT SendMessageTimeoutA               -> sent ok= result= error=
//   copydata H SIZE|null DWDATA TIMEOUT   WM_COPYDATA of the pattern -> sent ok= result=
//   broadcast MSG TIMEOUT        to HWND_BROADCAST                 -> broadcast ok= result=
//   flood H MSG COUNT TIMEOUT    COUNT sends, LParam the first window -> flooded ok= timedout=
//   fds                          count the open descriptors        -> fds count=N
//   limit N                      lower the descriptor limit to N   -> limited
//   hog                          open descriptors until none is left -> hogged count=N
//   unhog N                      close N of them                   -> unhogged
//   lasterror                    print LastError()                 -> lasterror TEXT
//   cpu                          the processor time used so far    -> cpu ms=N
//   rss                          the resident memory               -> rss kb=N
//   lock FILE                    hold the lock of a desktop file   -> locked
//   unlock                       let it go                         -> unlocked
//   exit CODE
#include "OpenDescriptors.h"
#include "Pattern.h"
#include "vesk/desktop/Desktop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vesk::desktop;
using vesk::test::IsPattern;
using vesk::test::OpenDescriptors;
using vesk::test::Pattern;

namespace {

struct Behaviour {
    bool Echo = true;
    LRESULT Answer = 0;
    int BusyMs = 0;
    bool SendBack = false;
    UINT SendBackMsg = 0, SendBackFlags = 0, SendBackTimeout = 0;
    bool Destroy = false, Throw = false, Die = false, Stall = false;
} behaviour;

std::vector<HWND> windows;
bool holding = false;
std::vector<int> hogged;
int lockedFile = -1;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "peer: %s\n", why.c_str());
    std::exit(2);
}

std::string CopyDataText(const TMessage& message) {
    const auto* envelope = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
    if (!envelope) return " envelope=null";
    bool intact =
        !envelope->lpData || IsPattern(envelope->lpData, envelope->cbData, envelope->dwData);
    return " dwdata=" + std::to_string(envelope->dwData) +
           " cbdata=" + std::to_string(envelope->cbData) +
           " lpdata=" + (envelope->lpData ? "set" : "null") + " intact=" + (intact ? "1" : "0");
}

// Reads standard input itself: the loop has run every whole line it read before it pumps, and a
// test sends "release" only once it has seen "stalled".
void Stall() {
    Say("stalled");
    std::string line;
    for (char c; line != "release\n";) {
        if (read(0, &c, 1) != 1) Die("input ended while stalled");
        line = line.ends_with('\n') ? std::string(1, c) : line + c;
    }
}

// Memory taken a block at a time and written to, so that it is resident.
void Grow(uint64_t megabytes) {
    static std::vector<std::unique_ptr<char[]>> blocks;
    for (uint64_t i = 0; i < megabytes; i++) {
        blocks.push_back(std::make_unique<char[]>(1 << 20));
        std::memset(blocks.back().get(), 1, 1 << 20);
    }
    Say("grown mb=" + std::to_string(megabytes));
}

void Procedure(HWND self, TMessage& message) {
    std::string line = "got hwnd=" + std::to_string(self) + " msg=" + std::to_string(message.Msg) +
                       " wparam=" + std::to_string(message.WParam) +
                       " sender=" + std::to_string(MessageSenderProcess());
    line += message.Msg == WM_COPYDATA ? CopyDataText(message)
                                       : " lparam=" + std::to_string(message.LParam);
    Say(line);
    if (behaviour.Die) _exit(7);
    if (behaviour.Stall) Stall();
    if (behaviour.BusyMs) std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.BusyMs));
    if (behaviour.SendBack && message.Msg != WM_COPYDATA && message.LParam != 0) {
        DWORD_PTR result = 0;
        LRESULT ok =
            SendMessageTimeoutA(HWND(message.LParam), behaviour.SendBackMsg, 0, self,
                                behaviour.SendBackFlags, behaviour.SendBackTimeout, &result);
        Say("sendback ok=" + std::to_string(ok) + " result=" + std::to_string(result));
    }
    message.Result = behaviour.Echo ? LRESULT(message.WParam) : behaviour.Answer;
    Say("done msg=" + std::to_string(message.Msg) + " wparam=" + std::to_string(message.WParam));
    if (behaviour.Destroy) DeallocateHWnd(self);
    if (behaviour.Throw) throw std::runtime_error("thrown by the peer");
}

uint64_t Number(std::istream& words) {
    std::string word;
    if (!(words >> word)) Die("a number is missing");
    char* end = nullptr;
    uint64_t value = std::strtoull(word.c_str(), &end, 0);
    if (*end) Die("not a number: " + word);
    return value;
}

void Pump(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (WaitMessage(left)) ProcessMessages();
    }
}

void Sent(const char* what, LRESULT ok, DWORD_PTR result) {
    Say(std::string(what) + " ok=" + std::to_string(ok) + " result=" + std::to_string(result) +
        (ok ? "" : " error=" + LastError()));
}

void CopyData(std::istream& words) {
    HWND target = HWND(Number(words));
    std::string size;
    words >> size;
    bool null = size == "null";
    uintptr_t dwData = uintptr_t(Number(words));
    std::vector<uint8_t> data = Pattern(null ? 0 : std::stoul(size), dwData);
    static uint8_t nothing;
    COPYDATASTRUCT envelope{dwData, uint32_t(data.size()),
                            null           ? nullptr
                            : data.empty() ? &nothing
                                           : data.data()};
    UINT timeout = UINT(Number(words));
    DWORD_PTR result = 0;
    LRESULT ok = SendMessageTimeoutA(target, WM_COPYDATA, 0, LPARAM(&envelope), SMTO_NORMAL,
                                     timeout, &result);
    Sent("sent", ok, result);
}

// As fast as it can, each send as soon as the one before returned. Any failure but a time-out
// is an error.
void Flood(std::istream& words) {
    HWND target = HWND(Number(words));
    UINT msg = UINT(Number(words));
    uint64_t count = Number(words);
    UINT timeout = UINT(Number(words));
    LPARAM self = windows.empty() ? 0 : LPARAM(windows[0]);
    int ok = 0, timedOut = 0;
    for (uint64_t i = 0; i < count; i++) {
        if (SendMessageTimeoutA(target, msg, WPARAM(i), self, SMTO_NORMAL, timeout, nullptr))
            ok++;
        else if (LastError().find("in time") != std::string::npos)
            timedOut++;
        else
            Die("flood: " + LastError());
    }
    Say("flooded ok=" + std::to_string(ok) + " timedout=" + std::to_string(timedOut));
}

void Limit(rlim_t descriptors) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = descriptors;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) Die("cannot lower the descriptor limit");
    Say("limited");
}

void Hog() {
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) hogged.push_back(fd);
    Say("hogged count=" + std::to_string(hogged.size()));
}

void Unhog(uint64_t count) {
    for (; count > 0 && !hogged.empty(); count--) {
        close(hogged.back());
        hogged.pop_back();
    }
    Say("unhogged");
}

long long ProcessorMilliseconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000LL + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

void Run(std::istream& words) {
    std::string command;
    while (words >> command) {
        if (command == "window") {
            HWND window = AllocateHWnd(
                [slot = windows.size()](TMessage& message) { Procedure(windows[slot], message); });
            if (!window) Die("no window: " + LastError());
            windows.push_back(window);
            Say("window hwnd=" + std::to_string(window) + " pid=" + std::to_string(getpid()));
        } else if (command == "register") {
            std::string name;
            words >> name;
            Say("id name=" + name + " id=" + std::to_string(RegisterWindowMessageA(name)));
        } else if (command == "reply") {
            std::string mode;
            words >> mode;
            behaviour.Echo = mode == "echo";
            if (!behaviour.Echo) behaviour.Answer = LRESULT(std::stoll(mode, nullptr, 0));
        } else if (command == "busy") {
            behaviour.BusyMs = int(Number(words));
        } else if (command == "sendback") {
            behaviour.SendBack = true;
            behaviour.SendBackMsg = UINT(Number(words));
            behaviour.SendBackFlags = UINT(Number(words));
            behaviour.SendBackTimeout = UINT(Number(words));
        } else if (command == "destroy") {
            behaviour.Destroy = true;
        } else if (command == "throw") {
            behaviour.Throw = true;
        } else if (command == "die") {
            behaviour.Die = true;
        } else if (command == "stall") {
            behaviour.Stall = true;
        } else if (command == "grow") {
            Grow(Number(words));
        } else if (command == "pump") {
            Pump(int(Number(words)));
            Say("pumped");
        } else if (command == "sleep") {
            int ms = int(Number(words));
            Say("sleeping ms=" + std::to_string(ms));
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Say("awake");
        } else if (command == "hold") {
            holding = true;
            Say("holding");
        } else if (command == "release") {
            holding = false;
        } else if (command == "send") {
            HWND target = HWND(Number(words));
            UINT msg = UINT(Number(words));
            WPARAM wParam = WPARAM(Number(words));
            LPARAM lParam = LPARAM(Number(words));
            UINT flags = UINT(Number(words)), timeout = UINT(Number(words));
            DWORD_PTR result = 0;
            LRESULT ok = SendMessageTimeoutA(target, msg, wParam, lParam, flags, timeout, &result);
            Sent("sent", ok, result);
        } else if (command == "copydata") {
            CopyData(words);
        } else if (command == "broadcast") {
            UINT msg = UINT(Number(words)), timeout = UINT(Number(words));
            DWORD_PTR result = 0;
            LRESULT ok =
                SendMessageTimeoutA(HWND_BROADCAST, msg, 0, 0, SMTO_NORMAL, timeout, &result);
            Sent("broadcast", ok, result);
        } else if (command == "flood") {
            Flood(words);
        } else if (command == "fds") {
            Say("fds count=" + std::to_string(OpenDescriptors()));
        } else if (command == "limit") {
            Limit(rlim_t(Number(words)));
        } else if (command == "hog") {
            Hog();
        } else if (command == "unhog") {
            Unhog(Number(words));
        } else if (command == "lasterror") {
            Say("lasterror " + LastError());
        } else if (command == "rss") {
            Say("rss kb=" + std::to_string(ResidentKilobytes()));
        } else if (command == "lock") {
            std::string name;
            words >> name;
            lockedFile =
                open((DesktopDirectory() / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lockedFile < 0 || flock(lockedFile, LOCK_EX) != 0) Die("cannot lock " + name);
            Say("locked");
        } else if (command == "unlock") {
            close(lockedFile);
            Say("unlocked");
        } else if (command == "cpu") {
            Say("cpu ms=" + std::to_string(ProcessorMilliseconds()));
        } else if (command == "exit") {
            std::exit(int(Number(words)));
        } else {
            Die("unknown command: " + command);
        }
    }
}

// Commands from standard input, while pumping messages.
void Serve() {
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {holding ? -1 : MessageFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) ProcessMessages();
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        char buffer[1024];
        ssize_t got = read(0, buffer, sizeof buffer);
        if (got <= 0) return;
        pending.append(buffer, size_t(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::istringstream words(pending.substr(0, end));
            pending.erase(0, end + 1);
            Run(words);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string script;
    for (int i = 1; i < argc; i++) script += std::string(argv[i]) + " ";
    std::istringstream words(script);
    Run(words);
    Serve();
    return 0;
}
