// vesk-desktop: looks at the desktop from the command line: its windows and the processes that own
// them, registered message ids, and each window's answer to the end-session query.
#include "vesk/desktop/Desktop.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

using namespace vesk::desktop;

namespace {

// Returns the exit status 2, so that a caller can return the call itself; 1 is kept for commands
// that were understood but failed.
int Usage() {
    std::cerr << "usage: vesk-desktop windows\n"
                 "       vesk-desktop register NAME...\n"
                 "       vesk-desktop end-session [TIMEOUT-MS]\n"
                 "       vesk-desktop send WINDOW MSG [WPARAM [LPARAM]] [TIMEOUT-MS]\n";
    return 2;
}

// Takes decimal, or hexadecimal after a small "0x": "0x2a" gives 42. The whole text must be used
// up, so "12ms" fails, as do an empty text and a number too large for T.
template <class T>
bool Number(std::string_view text, T& value) {
    int base = 10;
    if (text.starts_with("0x")) {
        text.remove_prefix(2);
        base = 16;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Gives an empty name when the process has ended or its entry cannot be read, so a listing goes on
// past it. The kernel cuts this name to 15 characters.
std::string ProcessName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

int ListWindows() {
    for (HWND window : EnumWindows()) {
        pid_t owner = WindowProcess(window);
        std::cout << window << "  pid " << owner << "  " << ProcessName(owner) << '\n';
    }
    return 0;
}

int Register(int count, char** names) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        UINT id = RegisterWindowMessageA(names[i]);
        // Zero is no valid id but the sign of failure. The names after it are still registered,
        // and the exit status is 1 if one or more failed.
        if (id == 0) {
            std::cerr << names[i] << ": " << LastError() << '\n';
            ++failures;
        } else {
            std::printf("0x%04X  %s\n", id, names[i]);
        }
    }
    return failures ? 1 : 0;
}

// A window that does not answer is part of the report and not a failure, so the status stays 0.
int QueryEnd(UINT timeoutMs) {
    for (const EndSessionAnswer& answer : QueryEndSession(timeoutMs)) {
        std::cout << answer.Window << "  ";
        if (answer.Delivered)
            std::cout << "answered " << answer.Result << '\n';
        else
            std::cout << "no answer\n";
    }
    return 0;
}

int Send(int count, char** args) {
    HWND window = 0;
    UINT msg = 0, timeoutMs = 1000;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Arguments are told apart by place alone: the third is WPARAM, the fourth LPARAM and the
    // fifth the timeout, as in "send 0x1002a 16 0 0 500". One left out keeps its default above.
    if (count < 2 || !Number(args[0], window) || !Number(args[1], msg)) return Usage();
    if (count > 2 && !Number(args[2], wParam)) return Usage();
    if (count > 3 && !Number(args[3], lParam)) return Usage();
    if (count > 4 && !Number(args[4], timeoutMs)) return Usage();
    DWORD_PTR result = 0;
    // The return value tells only whether the message was delivered; the window's own answer is in
    // result, so an answer of 0 still counts as success.
    if (SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_NORMAL, timeoutMs, &result) == 0) {
        std::cerr << "not delivered: " << LastError() << '\n';
        return 1;
    }
    std::cout << "result " << result << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    // Tested ahead of every command, so that a desktop that cannot be had is reported with its
    // reason before a command tries to use it.
    if (DesktopDirectory().empty()) {
        std::cerr << "vesk-desktop: " << LastError() << '\n';
        return 1;
    }
    std::string_view command = argv[1];
    if (command == "windows") return ListWindows();
    // With no names after it, register falls through to the usage text; send is passed on even
    // with none, as it checks its own count.
    if (command == "register" && argc > 2) return Register(argc - 2, argv + 2);
    if (command == "end-session") {
        UINT timeoutMs = 1000;
        if (argc > 2 && !Number(argv[2], timeoutMs)) return Usage();
        return QueryEnd(timeoutMs);
    }
    if (command == "send") return Send(argc - 2, argv + 2);
    return Usage();
}
