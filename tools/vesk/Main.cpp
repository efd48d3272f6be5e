// vesk: the command-line client, server and inspector of the sessions on a desktop. It finds
// what runs (sessions, windows, names), talks to a session as a client (send, listen) or serves
// one (serve), and watches the traffic between other processes (monitor).
#include "Commands.h"

#include "vesk/components/Exception.h"
#include "vesk/desktop/Desktop.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

using namespace vesk::tool;

namespace {

constexpr const Command* kCommands[] = {
    &SessionsCommand, &WindowsCommand, &SendCommand,     &ListenCommand,     &ServeCommand,
    &MonitorCommand,  &NamesCommand,   &RegisterCommand, &EndSessionCommand, &MessageCommand,
};

std::string Overview() {
    std::string text = "usage: vesk COMMAND [OPTIONS]\n\n"
                       "Finds, talks to and watches the sessions on this desktop.\n\ncommands:\n";
    for (const Command* command : kCommands) {
        std::string name(command->Spec.Name);
        name.resize(13, ' ');
        text += "  " + name + std::string(command->Spec.Summary) + "\n";
    }
    return text +
           "\n'vesk COMMAND --help' tells more of each. The desktop is $VESK_DESKTOP if set, "
           "else\n$XDG_RUNTIME_DIR/vesk, else /tmp/vesk-UID.\n";
}

const Command* Find(std::string_view name) {
    for (const Command* command : kCommands)
        if (command->Spec.Name == name) return command;
    return nullptr;
}

int Run(const Command& command, std::span<char* const> args) {
    std::string name = "vesk " + std::string(command.Spec.Name);
    try {
        Options options(command.Spec, args);
        if (options.Help()) {
            std::fputs(HelpText(command.Spec).c_str(), stdout);
            return 0;
        }
        if (vesk::desktop::DesktopDirectory().empty()) throw Failure(vesk::desktop::LastError());
        return command.Run(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name.c_str(), error.what(),
                     name.c_str());
        return 2;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.what());
    } catch (const vesk::Exception& error) {
        // The desktop says why it refused the window.
        std::string reason = vesk::desktop::LastError();
        bool noWindow = error.Message() == "Cannot Allocate Window Handle" && !reason.empty();
        std::fprintf(stderr, "%s: %s%s\n", name.c_str(), error.Message().c_str(),
                     noWindow ? (": " + reason).c_str() : "");
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::span<char* const> args(argv + 1, size_t(argc - 1));
    std::string_view first = args.empty() ? "" : args[0];
    if (first == "-h" || first == "--help" || (first == "help" && args.size() == 1)) {
        std::fputs(Overview().c_str(), stdout);
        return 0;
    }
    if (first == "help") first = args[1];
    const Command* command = Find(first);
    if (command && args[0] == std::string_view("help")) {
        std::fputs(HelpText(command->Spec).c_str(), stdout);
        return 0;
    }
    if (command) return Run(*command, args.subspan(1));
    if (first.empty())
        std::fputs(("vesk: no command given\n\n" + Overview()).c_str(), stderr);
    else
        std::fprintf(stderr, "vesk: unknown command '%s'\nTry 'vesk --help'.\n",
                     std::string(first).c_str());
    return 2;
}
