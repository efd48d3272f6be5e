// The console's loop on Windows: one wait takes the lines of standard input, the thread's
// messages and Ctrl-C.
#include "Console.h"

#include "vesk/components/Application.h"
#include "vesk/desktop/ConsoleWait.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace chat {

namespace {

// Lines end in LF alone, as on every other platform, from the first one printed.
[[maybe_unused]] const int binaryOutput = _setmode(_fileno(stdout), _O_BINARY);

} // namespace

void QuitOnSignals() {
    vesk::desktop::TakeQuitRequests();
}

void RunConsole(const std::function<bool(const std::string& Line)>& Command, TEndOfInput AtEnd) {
    using vesk::desktop::ConsoleEvent;
    std::string Pending;
    bool Reading = true;
    for (;;) {
        ConsoleEvent Woken = vesk::desktop::WaitConsole(Reading, true);
        vesk::Application.ProcessMessages();
        if (Woken == ConsoleEvent::Quit) {
            RunLine(Command, "/quit");
            return;
        }
        if (Woken != ConsoleEvent::Input) continue;
        if (vesk::desktop::TakeInput(Pending) == vesk::desktop::InputState::Ended) {
            if (AtEnd == TEndOfInput::Quit) return;
            Say("input ended; serving until Ctrl-C");
            Reading = false;
        }
        for (size_t End; (End = Pending.find('\n')) != std::string::npos;) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            if (!Line.empty() && Line.back() == '\r') Line.pop_back();
            if (!RunLine(Command, Line)) return;
        }
    }
}

} // namespace chat
