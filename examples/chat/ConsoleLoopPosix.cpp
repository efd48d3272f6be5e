// The console's loop where the desktop offers a descriptor: one poll on standard input, the
// desktop's messages and a signalfd for SIGINT and SIGTERM.
#include "Console.h"

#include "vesk/components/Application.h"
#include "vesk/desktop/Desktop.h"

#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace chat {

namespace {
// Stays -1 unless QuitOnSignals is called; poll skips a negative descriptor.
int Signals = -1;
} // namespace

void QuitOnSignals() {
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, SIGINT);
    sigaddset(&Set, SIGTERM);
    // The signals must be blocked, or their default action would end the program before signalfd
    // could deliver them.
    sigprocmask(SIG_BLOCK, &Set, nullptr);
    Signals = signalfd(-1, &Set, SFD_CLOEXEC);
}

void RunConsole(const std::function<bool(const std::string& Line)>& Command, TEndOfInput AtEnd) {
    std::string Pending;
    int Input = STDIN_FILENO;
    for (;;) {
        pollfd Fds[3] = {
            {Input, POLLIN, 0}, {vesk::desktop::MessageFd(), POLLIN, 0}, {Signals, POLLIN, 0}};
        // An interrupted poll is simply tried again.
        if (poll(Fds, 3, -1) < 0) continue;
        if (Fds[1].revents & POLLIN) vesk::Application.ProcessMessages();
        if (Fds[2].revents & POLLIN) {
            RunLine(Command, "/quit");
            return;
        }
        // A closed pipe may report POLLHUP alone; it has to reach read, which then finds the end.
        if (!(Fds[0].revents & (POLLIN | POLLHUP))) continue;
        char Chunk[4096];
        ssize_t Count = read(STDIN_FILENO, Chunk, sizeof Chunk);
        if (Count <= 0) {
            if (AtEnd == TEndOfInput::Quit) return;
            Say("input ended; serving until SIGINT or SIGTERM");
            // Takes standard input out of the poll, which would otherwise wake at once, again and
            // again, at the end of input.
            Input = -1;
            continue;
        }
        Pending.append(Chunk, static_cast<size_t>(Count));
        // A read can bring several lines or part of one: "hi\n/qu" runs "hi" and keeps "/qu" until
        // the rest arrives.
        for (size_t End; (End = Pending.find('\n')) != std::string::npos;) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            if (!RunLine(Command, Line)) return;
        }
    }
}

} // namespace chat
