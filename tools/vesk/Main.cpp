// vesk: the command-line client, server and inspector of the sessions on a desktop. It finds
// what runs (sessions, windows, names), talks to a session as a client (send, listen) or serves
// one (serve), and watches the traffic between other processes (monitor).
#include "Commands.h"
#include "System.h"

#include "vesk/components/Exception.h"
#include "vesk/desktop/Desktop.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

using namespace vesk::tool;

namespace {

// Find and the help text both walk this table: a command left out of it can be neither run nor
// listed, and its order is the order of the listing.
constexpr const Command* kCommands[] = {
    &SessionsCommand, &WindowsCommand, &SendCommand,     &ListenCommand,     &ServeCommand,
    &MonitorCommand,  &NamesCommand,   &RegisterCommand, &EndSessionCommand, &MessageCommand,
};

std::string Overview() {
    std::string Text = "usage: vesk COMMAND [OPTIONS]\n\n"
                       "Finds, talks to and watches the sessions on this desktop.\n\ncommands:\n";
    for (const Command* Command : kCommands) {
        std::string Name(Command->Usage.Name);
        // Pads each name to 13 columns so that the summaries line up: "sessions" gets 5 spaces. A
        // longer name would be cut, so 12 letters is the most that still leaves a gap.
        Name.resize(13, ' ');
        Text += "  " + Name + std::string(Command->Usage.Summary) + "\n";
    }
    return Text +
           "\n'vesk COMMAND --help' tells more of each. The desktop is $VESK_DESKTOP if set, "
           "else\n$XDG_RUNTIME_DIR/vesk, else /tmp/vesk-UID.\n";
}

const Command* Find(std::string_view Name) {
    for (const Command* Command : kCommands)
        if (Command->Usage.Name == Name) return Command;
    return nullptr;
}

// Turns what a command throws into an exit status: 2 for wrong usage, 1 for a Failure or a
// vesk::Exception, otherwise whatever the command returns.
int Run(const Command& Command, std::span<char* const> Args) {
    std::string Name = "vesk " + std::string(Command.Usage.Name);
    try {
        Options Given(Command.Usage, Args);
        // Answered before the desktop is looked for, so --help works where there is none.
        if (Given.Help()) {
            std::fputs(HelpText(Command.Usage).c_str(), stdout);
            return 0;
        }
        if (vesk::tool::DesktopName().empty()) throw Failure(vesk::desktop::LastError());
        return Command.Run(Given);
    } catch (const UsageError& Error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", Name.c_str(), Error.what(),
                     Name.c_str());
        return 2;
    } catch (const Failure& Failure) {
        std::fprintf(stderr, "%s: %s\n", Name.c_str(), Failure.what());
    } catch (const vesk::Exception& Error) {
        // The desktop says why it refused the window.
        std::string Reason = vesk::desktop::LastError();
        // The desktop's last error is added for this one message alone; with another exception it
        // could be left from an earlier, unrelated call.
        bool NoWindow = Error.Message() == "Cannot Allocate Window Handle" && !Reason.empty();
        // The temporary string lives until the end of the full expression, so its c_str() is still
        // valid while fprintf runs.
        std::fprintf(stderr, "%s: %s%s\n", Name.c_str(), Error.Message().c_str(),
                     NoWindow ? (": " + Reason).c_str() : "");
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::span<char* const> Args(argv + 1, size_t(argc - 1));
    std::string_view First = Args.empty() ? "" : Args[0];
    if (First == "-h" || First == "--help" || (First == "help" && Args.size() == 1)) {
        std::fputs(Overview().c_str(), stdout);
        return 0;
    }
    // A lone "help" was handled above, so a second word exists here. For "vesk help send" First
    // becomes "send" while Args[0] stays "help", which is how the next test tells a request for
    // help from a run.
    if (First == "help") First = Args[1];
    const Command* Command = Find(First);
    if (Command && Args[0] == std::string_view("help")) {
        std::fputs(HelpText(Command->Usage).c_str(), stdout);
        return 0;
    }
    if (Command) return Run(*Command, Args.subspan(1));
    // Reached when Find gave null. "vesk help nosuch" ends here too, naming "nosuch" and returning
    // 2.
    if (First.empty())
        std::fputs(("vesk: no command given\n\n" + Overview()).c_str(), stderr);
    else
        std::fprintf(stderr, "vesk: unknown command '%s'\nTry 'vesk --help'.\n",
                     std::string(First).c_str());
    return 2;
}
