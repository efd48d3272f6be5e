// vesk sessions and vesk windows: what runs on the desktop.
#include "Commands.h"
#include "Output.h"
#include "SessionProbe.h"
#include "System.h"

#include "vesk/desktop/Desktop.h"

#include <algorithm>

namespace vesk::tool {

namespace {

// Both commands probe, so both tables take this one entry.
constexpr OptionUsage kTimeOut = {"timeout", 't', "MS",
                                  "wait this long for each answer (default 1000)"};

// Falls back to 1000 when --timeout is absent. The range given to Number ends at INT32_MAX so that
// the cast loses nothing.
int32_t ProbeTimeOut(const Options& Given) {
    return int32_t(Given.Number("timeout", 1000, 1, INT32_MAX));
}

constexpr OptionUsage kSessionsOptions[] = {kTimeOut};

constexpr CommandUsage kSessionsUsage = {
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

// Works in three steps: cut the known names down to the wanted ones, ask those for a server, then
// compare the answers with the words again for the exit status. For the words x and y, with y
// unanswered, the table shows x, stderr names y and the status is 1.
int Sessions(const Options& Given) {
    std::vector<desktop::RegisteredName> Names = SessionNames();
    const std::vector<std::string>& Wanted = Given.Words();
    // An empty list of words must skip this step: the test inside would find no name wanted and
    // erase them all.
    if (!Wanted.empty())
        std::erase_if(Names, [&](const desktop::RegisteredName& Name) {
            return std::find(Wanted.begin(), Wanted.end(), Name.Name) == Wanted.end();
        });
    std::vector<ServedSession> Served = ProbeSessions(Names, ProbeTimeOut(Given));
    std::vector<Record> Rows;
    for (const ServedSession& Session : Served) {
        desktop::ProcessId Pid = desktop::WindowProcess(Session.Server);
        Rows.push_back(Record("session")
                           .Text("session", Session.Name)
                           .Window("server", Session.Server)
                           .Number("pid", Pid)
                           .Text("program", ProgramName(Pid)));
    }
    Output(Given.Json()).Table(Rows);
    int Status = 0;
    // Runs after the table is out, so a missing session does not hold back the rows of those
    // found. It goes through the words rather than Names, because a word unknown to the desktop
    // was never in Names and would go unreported.
    for (const std::string& Name : Wanted)
        if (std::none_of(Served.begin(), Served.end(),
                         [&](const ServedSession& S) { return S.Name == Name; })) {
            std::fprintf(stderr, "vesk sessions: no server answers for the session '%s'\n",
                         Name.c_str());
            Status = 1;
        }
    return Status;
}

constexpr OptionUsage kWindowsOptions[] = {kTimeOut};

constexpr CommandUsage kWindowsUsage = {
    "windows",
    "[OPTIONS]",
    "list the desktop's windows, their processes and the servers among them",
    kWindowsOptions,
    "Lists every window of the desktop but vesk's own: its handle, the process that owns it and\n"
    "that process's program, and for a server the session it serves (found as vesk sessions\n"
    "finds it). A client answers nothing that would tell its session: it shows '-'.\n",
};

// Lists the windows first and probes for servers second, then looks each window up among the
// answers. A client or any other window that served nothing still gets its row, with role and
// session unknown.
int Windows(const Options& Given) {
    std::vector<desktop::HWND> Windows = desktop::EnumWindows();
    std::vector<ServedSession> Served = ProbeSessions(SessionNames(), ProbeTimeOut(Given));
    std::vector<Record> Rows;
    for (desktop::HWND Window : Windows) {
        desktop::ProcessId Pid = desktop::WindowProcess(Window);
        // Skips this process's own windows, and a window with process id 0, which has no owner to
        // show.
        if (Pid == ThisProcess() || Pid == 0) continue;
        Record Row("window");
        Row.Window("window", Window).Number("pid", Pid).Text("program", ProgramName(Pid));
        // The match is by window handle, not process, so a process with a server window and other
        // windows has the role shown on the server window alone.
        auto Server = std::find_if(Served.begin(), Served.end(),
                                   [&](const ServedSession& S) { return S.Server == Window; });
        if (Server != Served.end())
            Row.Text("role", "server").Text("session", Server->Name);
        else
            Row.Unknown("role").Unknown("session");
        // Row is not used again in this pass, so its fields can be moved instead of copied.
        Rows.push_back(std::move(Row));
    }
    Output(Given.Json()).Table(Rows);
    return 0;
}

} // namespace

const Command SessionsCommand = {kSessionsUsage, Sessions};
const Command WindowsCommand = {kWindowsUsage, Windows};

} // namespace vesk::tool
