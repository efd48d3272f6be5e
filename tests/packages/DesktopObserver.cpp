// A second process that watches the desktop for the tests of packages: it keeps a window that
// counts every message it is sent, and on each line of its input says what it sees:
//   "report received=N names=ID:NAME,... windows=HWND,..."
#include <vesk/desktop/Desktop.h>
#include <vesk/desktop/MessageNames.h>

#if defined(_WIN32)
#include <vesk/desktop/ConsoleWait.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <iostream>
#include <string>

using namespace vesk::desktop;

namespace {

int Received = 0;

std::string Report() {
    std::string Line = "report received=" + std::to_string(Received) + " names=";
    auto Names = RegisteredMessageNames();
    if (!Names) return Line + "unreadable";
    for (const RegisteredName& Name : *Names)
        Line += std::to_string(Name.Id) + ":" + Name.Name + ",";
    Line += " windows=";
    for (HWND Window : EnumWindows()) Line += std::to_string(Window) + ",";
    return Line;
}

// The next line of input, handling the window's messages while it waits; false at the end.
#if defined(_WIN32)
bool NextLine(std::string& Line) {
    static std::string Pending;
    for (bool Reading = true;;) {
        if (size_t End = Pending.find('\n'); End != std::string::npos) {
            Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            return true;
        }
        if (!Reading) return false;
        if (WaitConsole(true, true) == ConsoleEvent::Messages) ProcessMessages();
        Reading = TakeInput(Pending) != InputState::Ended;
    }
}
#else
bool NextLine(std::string& Line) {
    for (;;) {
        pollfd Fds[2] = {{MessageFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        poll(Fds, 2, -1);
        ProcessMessages();
        if (Fds[1].revents != 0) return static_cast<bool>(std::getline(std::cin, Line));
    }
}
#endif

} // namespace

int main() {
    // A name of its own, so that the table is there to be read from the start.
    HWND Window = AllocateHWnd([](TMessage&) { ++Received; });
    if (Window == 0 || RegisterWindowMessageA("VESKObserver") == 0) return 1;
    std::cout << "window hwnd=" << Window << std::endl;
    std::string Line;
    while (NextLine(Line)) std::cout << Report() << std::endl;
    DeallocateHWnd(Window);
}
