// vesk names, register, end-session and message: the desktop itself, below the sessions.
#include "Commands.h"
#include "Output.h"

#include "vesk/desktop/Desktop.h"

namespace vesk::tool {

namespace {

constexpr CommandUsage kNamesUsage = {
    "names",
    "[OPTIONS]",
    "list the message names registered on the desktop, with their ids",
    {},
    "Session names are among them, with the protocol's own names and any an application\n"
    "registered. Ids run from 0xc000 in order of first registration (on Windows, with gaps).\n",
};

int Names(const Options& Given) {
    auto Names = desktop::RegisteredMessageNames();
    // No value means the read failed, which differs from an empty list: that prints a table
    // without rows and still returns 0.
    if (!Names) throw Failure("cannot read the desktop's names: " + desktop::LastError());
    std::vector<Record> Rows;
    for (const desktop::RegisteredName& Name : *Names)
        Rows.push_back(Record("name").Number("id", Name.Id).Text("name", Name.Name));
    Output(Given.Json()).Table(Rows);
    return 0;
}

constexpr CommandUsage kRegisterUsage = {
    "register",
    "[OPTIONS] NAME...",
    "register message names and print their ids",
    {},
    "A name registered once keeps its id for the desktop's life; registering it again gives\n"
    "the same id, whatever the letter case. Exit status: 1 when a name was refused.\n",
};

// Names are handled one by one, and a refused name does not stop the ones after it. With three
// names and the second refused, two records go to the output, one line goes to standard error and
// the status is 1.
int Register(const Options& Given) {
    if (Given.Words().empty()) throw UsageError("give at least one NAME to register");
    Output Out(Given.Json());
    int Status = 0;
    for (const std::string& Name : Given.Words()) {
        desktop::UINT Id = desktop::RegisterWindowMessageA(Name);
        // Valid ids are never 0, so 0 marks a refusal; LastError is read at once, before another
        // desktop call can replace the reason.
        if (Id == 0) {
            std::fprintf(stderr, "vesk register: %s: %s\n", Name.c_str(),
                         desktop::LastError().c_str());
            Status = 1;
        } else {
            Out.Line(Record("name").Number("id", Id).Text("name", Name));
        }
    }
    return Status;
}

// Shared by end-session and message, which both read it with the same default of 1000 and the same
// range.
constexpr OptionUsage kTimeOutOptions[] = {
    {"timeout", 't', "MS", "wait this long for each answer (default 1000)"},
};

constexpr CommandUsage kEndSessionUsage = {
    "end-session",
    "[OPTIONS]",
    "ask every window whether the session may end",
    kTimeOutOptions,
    "Sends WM_QUERYENDSESSION to every window at once and prints each answer: 1 lets the\n"
    "session end. An endpoint always answers 1.\n",
};

int EndSession(const Options& Given) {
    // Zero is allowed here, and the upper limit fits UINT, so the cast loses nothing.
    auto TimeoutMs = desktop::UINT(Given.Number("timeout", 1000, 0, INT32_MAX));
    std::vector<Record> Rows;
    for (const desktop::EndSessionAnswer& Answer :
         desktop::QueryEndSession(std::chrono::milliseconds(TimeoutMs))) {
        Record Row("answer");
        Row.Window("window", Answer.Window).Flag("delivered", Answer.Delivered);
        // A window that was not reached gets an unknown result instead of 0, because 0 is a real
        // answer: it says that the session may not end.
        if (Answer.Delivered)
            Row.Number("result", Answer.Result);
        else
            Row.Unknown("result");
        Rows.push_back(std::move(Row));
    }
    Output(Given.Json()).Table(Rows);
    // The status is 0 whatever the windows answered; a refusal or an undelivered question shows
    // only in the rows.
    return 0;
}

constexpr CommandUsage kMessageUsage = {
    "message",
    "[OPTIONS] WINDOW MSG [WPARAM [LPARAM]]",
    "send one window message and print the window's answer",
    kTimeOutOptions,
    "Numbers are decimal, or hexadecimal after 0x. The message goes as it is: this is the\n"
    "desktop's own send, below sessions; vesk send talks to a session.\n\n"
    "Exit status: 1 when the message was not delivered.\n",
};

// Checks and converts all the words before anything is sent, so a usage mistake never reaches a
// window. WPARAM and LPARAM count as 0 when left out.
int SendWindowMessage(const Options& Given) {
    const std::vector<std::string>& Words = Given.Words();
    if (Words.size() < 2 || Words.size() > 4)
        throw UsageError("give WINDOW and MSG, and WPARAM and LPARAM if wanted");
    // Starts at 1 because 0 is no window; MSG may be 0, which is a valid message number.
    auto Window = desktop::HWND(ParseNumber(Words[0], "WINDOW", 1, UINT32_MAX));
    auto Msg = desktop::UINT(ParseNumber(Words[1], "MSG", 0, UINT32_MAX));
    auto WParam =
        desktop::WPARAM(Words.size() > 2 ? ParseNumber(Words[2], "WPARAM", 0, INT64_MAX) : 0);
    // LPARAM may be negative, unlike WPARAM, whose range starts at 0.
    auto LParam = desktop::LPARAM(
        Words.size() > 3 ? ParseNumber(Words[3], "LPARAM", INT64_MIN, INT64_MAX) : 0);
    auto TimeoutMs = desktop::UINT(Given.Number("timeout", 1000, 0, INT32_MAX));
    desktop::DWORD_PTR Result = 0;
    // The return value tells only whether the message was delivered; the window's own answer
    // arrives in Result. An answer of 0 is therefore a success and gets printed, while a return of
    // 0 raises Failure, which gives status 1.
    if (desktop::SendMessageTimeoutA(Window, Msg, WParam, LParam, desktop::SMTO_NORMAL, TimeoutMs,
                                     &Result) == 0)
        throw Failure("not delivered to " + WindowText(Window) + ": " + desktop::LastError());
    // The answer is turned into a signed number: one with all 64 bits set becomes -1.
    Output(Given.Json())
        .Line(Record("answer").Window("window", Window).Number("result", int64_t(Result)));
    return 0;
}

} // namespace

// Command keeps a reference to its usage, so the usage must live as long as the program, as these
// constants at namespace scope do. The extern declarations in Commands.h make the four visible
// outside this file, which a const would not be by itself.
const Command NamesCommand = {kNamesUsage, Names};
const Command RegisterCommand = {kRegisterUsage, Register};
const Command EndSessionCommand = {kEndSessionUsage, EndSession};
const Command MessageCommand = {kMessageUsage, SendWindowMessage};

} // namespace vesk::tool
