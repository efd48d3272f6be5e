// vesk sessions and vesk windows: what runs on the desktop.
#include "Commands.h"
#include "Output.h"
#include "SessionProbe.h"

#include "vesk/desktop/Desktop.h"

#include <algorithm>
#include <unistd.h>

namespace vesk::tool {

namespace {

// Shared by the option tables of both commands, so -t reads the same in each.
constexpr OptionSpec kTimeOut = {"timeout", 't', "MS",
                                 "wait this long for each answer (default 1000)"};

// The bounds passed, 1 to INT32_MAX, are what the narrowing cast relies on. The 1000 must agree
// with the default named in kTimeOut's help text.
int32_t ProbeTimeOut(const Options& options) {
    return int32_t(options.Number("timeout", 1000, 1, INT32_MAX));
}

constexpr OptionSpec kSessionsOptions[] = {kTimeOut};

constexpr CommandSpec kSessionsSpec = {
    "sessions",
    "[OPTIONS] [SESSION...]",
    "list the sessions that a server answers for",
    kSessionsOptions,
    "Asks every session name that the desktop knows (or only the SESSIONs given) with a connect\n"
    "request, as a client looking for its server does, and lists each server that answers: its\n"
    "window, process and program. A server does not tell who is logged in; vesk monitor shows\n"
    "log-ins as they happen.\n\n"
    "Exit status: 0, or 1 when a SESSION given has no server.\n",
};

// Narrows the known names to the wanted ones, probes those, prints a row for each server that
// answered and then reports the wanted names left over. With words a and b and a server for a
// alone, it prints one row, writes one line about b to stderr and returns 1.
int Sessions(const Options& options) {
    std::vector<desktop::RegisteredName> names = SessionNames();
    const std::vector<std::string>& wanted = options.Words();
    // Filtering before the probe saves waiting for sessions nobody asked about. No words means no
    // filter, so the whole list is probed.
    if (!wanted.empty())
        std::erase_if(names, [&](const desktop::RegisteredName& name) {
            return std::find(wanted.begin(), wanted.end(), name.Name) == wanted.end();
        });
    std::vector<ServedSession> served = ProbeSessions(names, ProbeTimeOut(options));
    std::vector<Record> rows;
    for (const ServedSession& session : served) {
        pid_t pid = desktop::WindowProcess(session.Server);
        rows.push_back(Record("session")
                           .Text("session", session.Name)
                           .Window("server", session.Server)
                           .Number("pid", pid)
                           .Text("program", ProgramName(pid)));
    }
    Output(options.Json()).Table(rows);
    int status = 0;
    // Checked against the servers that answered, not the known names, so a session the desktop has
    // never heard of and one that stays silent are reported alike. A name given twice is reported
    // twice. Without words the loop does nothing and the status stays 0.
    for (const std::string& name : wanted)
        if (std::none_of(served.begin(), served.end(),
                         [&](const ServedSession& s) { return s.Name == name; })) {
            std::fprintf(stderr, "vesk sessions: no server answers for the session '%s'\n",
                         name.c_str());
            status = 1;
        }
    return status;
}

constexpr OptionSpec kWindowsOptions[] = {kTimeOut};

constexpr CommandSpec kWindowsSpec = {
    "windows",
    "[OPTIONS]",
    "list the desktop's windows, their processes and the servers among them",
    kWindowsOptions,
    "Lists every window of the desktop but vesk's own: its handle, the process that owns it and\n"
    "that process's program, and for a server the session it serves (found as vesk sessions\n"
    "finds it). A client answers nothing that would tell its session: it shows '-'.\n",
};

// Joins two lists: the desktop's windows and the servers found by probing, matched by window
// handle. The windows decide the rows, so a server that appears after they were listed gets none.
int Windows(const Options& options) {
    std::vector<desktop::HWND> windows = desktop::EnumWindows();
    std::vector<ServedSession> served = ProbeSessions(SessionNames(), ProbeTimeOut(options));
    std::vector<Record> rows;
    for (desktop::HWND window : windows) {
        pid_t pid = desktop::WindowProcess(window);
        // Leaves out the windows of this process, and those whose owner comes back as 0, for which
        // there is no program to name.
        if (pid == getpid() || pid == 0) continue;
        Record row("window");
        row.Window("window", window).Number("pid", pid).Text("program", ProgramName(pid));
        auto server = std::find_if(served.begin(), served.end(),
                                   [&](const ServedSession& s) { return s.Server == window; });
        // Both branches fill the same two columns, which keeps the rows of the table alike. If one
        // window answered for several sessions, find_if would give the first of them.
        if (server != served.end())
            row.Text("role", "server").Text("session", server->Name);
        else
            row.Unknown("role").Unknown("session");
        rows.push_back(std::move(row));
    }
    Output(options.Json()).Table(rows);
    return 0;
}

} // namespace

const Command SessionsCommand = {kSessionsSpec, Sessions};
const Command WindowsCommand = {kWindowsSpec, Windows};

} // namespace vesk::tool
