#include "Console.h"

#include "vesk/components/Application.h"
#include "vesk/components/Exception.h"
#include "vesk/desktop/Desktop.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace chat {

namespace {
int Signals = -1;
} // namespace

void QuitOnSignals() {
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, SIGINT);
    sigaddset(&Set, SIGTERM);
    sigprocmask(SIG_BLOCK, &Set, nullptr);
    Signals = signalfd(-1, &Set, SFD_CLOEXEC);
}

std::string Explained(const vesk::Exception& E) {
    std::string Reason = vesk::desktop::LastError();
    if (E.Message() != "Cannot Allocate Window Handle" || Reason.empty()) return E.Message();
    return E.Message() + ": " + Reason;
}

void Say(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

static bool RunLine(const std::function<bool(const std::string&)>& Command,
                    const std::string& Line) {
    try {
        return Command(Line);
    } catch (const vesk::Exception& E) {
        Say("error: " + E.Message());
        return true;
    }
}

void RunConsole(const std::function<bool(const std::string& Line)>& Command) {
    std::string Pending;
    for (;;) {
        pollfd Fds[3] = {{STDIN_FILENO, POLLIN, 0},
                         {vesk::desktop::MessageFd(), POLLIN, 0},
                         {Signals, POLLIN, 0}};
        if (poll(Fds, 3, -1) < 0) continue;
        if (Fds[1].revents & POLLIN) vesk::Application.ProcessMessages();
        if (Fds[2].revents & POLLIN) {
            RunLine(Command, "/quit");
            return;
        }
        if (!(Fds[0].revents & (POLLIN | POLLHUP))) continue;
        char Chunk[4096];
        ssize_t Count = read(STDIN_FILENO, Chunk, sizeof Chunk);
        if (Count <= 0) return;
        Pending.append(Chunk, static_cast<size_t>(Count));
        for (size_t End; (End = Pending.find('\n')) != std::string::npos;) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            if (!RunLine(Command, Line)) return;
        }
    }
}

} // namespace chat
