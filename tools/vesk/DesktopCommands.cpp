// vesk names, register, end-session and message: the desktop itself, below the sessions.
#include "Commands.h"
#include "Output.h"

#include "vesk/desktop/Desktop.h"

namespace vesk::tool {

namespace {

constexpr CommandSpec kNamesSpec = {
    "names",
    "[OPTIONS]",
    "list the message names registered on the desktop, with their ids",
    {},
    "Session names are among them, with the protocol's own names and any an application\n"
    "registered. Ids run from 0xc000 in order of first registration.\n",
};

int Names(const Options& options) {
    auto names = desktop::RegisteredMessageNames();
    if (!names) throw Failure("cannot read the desktop's names: " + desktop::LastError());
    std::vector<Record> rows;
    for (const desktop::RegisteredName& name : *names)
        rows.push_back(Record("name").Number("id", name.Id).Text("name", name.Name));
    Output(options.Json()).Table(rows);
    return 0;
}

constexpr CommandSpec kRegisterSpec = {
    "register",
    "[OPTIONS] NAME...",
    "register message names and print their ids",
    {},
    "A name registered once keeps its id for the desktop's life; registering it again gives\n"
    "the same id, whatever the letter case. Exit status: 1 when a name was refused.\n",
};

int Register(const Options& options) {
    if (options.Words().empty()) throw UsageError("give at least one NAME to register");
    Output output(options.Json());
    int status = 0;
    for (const std::string& name : options.Words()) {
        desktop::UINT id = desktop::RegisterWindowMessageA(name);
        if (id == 0) {
            std::fprintf(stderr, "vesk register: %s: %s\n", name.c_str(),
                         desktop::LastError().c_str());
            status = 1;
        } else {
            output.Line(Record("name").Number("id", id).Text("name", name));
        }
    }
    return status;
}

constexpr OptionSpec kTimeOutOptions[] = {
    {"timeout", 't', "MS", "wait this long for each answer (default 1000)"},
};

constexpr CommandSpec kEndSessionSpec = {
    "end-session",
    "[OPTIONS]",
    "ask every window whether the session may end",
    kTimeOutOptions,
    "Sends WM_QUERYENDSESSION to every window at once and prints each answer: 1 lets the\n"
    "session end. An endpoint always answers 1.\n",
};

int EndSession(const Options& options) {
    auto timeoutMs = desktop::UINT(options.Number("timeout", 1000, 0, INT32_MAX));
    std::vector<Record> rows;
    for (const desktop::EndSessionAnswer& answer : desktop::QueryEndSession(timeoutMs)) {
        Record row("answer");
        row.Window("window", answer.Window).Flag("delivered", answer.Delivered);
        if (answer.Delivered)
            row.Number("result", answer.Result);
        else
            row.Unknown("result");
        rows.push_back(std::move(row));
    }
    Output(options.Json()).Table(rows);
    return 0;
}

constexpr CommandSpec kMessageSpec = {
    "message",
    "[OPTIONS] WINDOW MSG [WPARAM [LPARAM]]",
    "send one window message and print the window's answer",
    kTimeOutOptions,
    "Numbers are decimal, or hexadecimal after 0x. The message goes as it is: this is the\n"
    "desktop's own send, below sessions; vesk send talks to a session.\n\n"
    "Exit status: 1 when the message was not delivered.\n",
};

int SendWindowMessage(const Options& options) {
    const std::vector<std::string>& words = options.Words();
    if (words.size() < 2 || words.size() > 4)
        throw UsageError("give WINDOW and MSG, and WPARAM and LPARAM if wanted");
    auto window = desktop::HWND(ParseNumber(words[0], "WINDOW", 1, UINT32_MAX));
    auto msg = desktop::UINT(ParseNumber(words[1], "MSG", 0, UINT32_MAX));
    auto wParam =
        desktop::WPARAM(words.size() > 2 ? ParseNumber(words[2], "WPARAM", 0, INT64_MAX) : 0);
    auto lParam = desktop::LPARAM(
        words.size() > 3 ? ParseNumber(words[3], "LPARAM", INT64_MIN, INT64_MAX) : 0);
    auto timeoutMs = desktop::UINT(options.Number("timeout", 1000, 0, INT32_MAX));
    desktop::DWORD_PTR result = 0;
    if (desktop::SendMessageTimeoutA(window, msg, wParam, lParam, desktop::SMTO_NORMAL, timeoutMs,
                                     &result) == 0)
        throw Failure("not delivered to " + WindowText(window) + ": " + desktop::LastError());
    Output(options.Json())
        .Line(Record("answer").Window("window", window).Number("result", int64_t(result)));
    return 0;
}

} // namespace

const Command NamesCommand = {kNamesSpec, Names};
const Command RegisterCommand = {kRegisterSpec, Register};
const Command EndSessionCommand = {kEndSessionSpec, EndSession};
const Command MessageCommand = {kMessageSpec, SendWindowMessage};

} // namespace vesk::tool
