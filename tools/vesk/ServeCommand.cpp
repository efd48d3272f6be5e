// vesk serve: a server of a session that prints every log-in, log-out and message.
#include "Commands.h"
#include "EventLoop.h"
#include "Message.h"
#include "SessionProbe.h"
#include "System.h"

#include "vesk/server/VESKServer.h"

#include <algorithm>
#include <cstdio>

namespace vesk::tool {

namespace {

// The parser does not enforce "required"; Serve checks for the session itself. As refuse is a
// flag, its names arrive as ordinary words, and "--refuse ann bob" refuses both.
constexpr OptionUsage kServeOptions[] = {
    {"session", 's', "SESSION", "the session to serve (required)"},
    {"refuse", 'r', "", "refuse the log-ins of the NAMEs given as words"},
    {"relay", 0, "", "pass each client's messages on to every other client"},
    {"allow-duplicates", 0, "", "let several clients log in under one name"},
    {"show-login-text", 0, "", "print each log-in's text, which may be a password"},
    {"timeout", 't', "MS", "wait this long for a client at each send (default 1000)"},
};

constexpr CommandUsage kServeUsage = {
    "serve",
    "-s SESSION [OPTIONS] [--refuse NAME...]",
    "serve a session: accept log-ins and print every message",
    kServeOptions,
    "Accepts every log-in but those refused, and a name only once unless --allow-duplicates.\n"
    "Prints one line when it starts serving and for each log-in, log-out and message (text,\n"
    "list, component, raw, short), with the client's name and window; of a log-in's text only\n"
    "its size, unless --show-login-text. Ctrl-C shuts the server down: its clients hear of it.\n\n"
    "Exit status: 0 after Ctrl-C or SIGTERM.\n",
};

// Joins a server to the output: the constructor sets the server up and installs its handlers,
// Start makes it active, and from then on the handlers print what happens. The handlers hold this,
// so the object must stay where it was built for as long as the server can call them.
class Serving {
public:
    Serving(const Options& Given, EventLoop& Loop);
    void Start() { server_.SetActive(true); }
    desktop::HWND Handle() const { return server_.Handle(); }
    const TVESKServer& Server() const { return server_; }

private:
    void Print(const Record& Line) {
        // A false result means that nobody can read the output any more, so the loop is told to
        // stop, with exit status 0.
        if (!output_.Line(Line)) loop_.Stop(0);
    }
    void LogIn(TVESKClientItem& Client, bool& Accept);
    void Received(int32_t From, const Message& Content);

    TVESKServer server_{nullptr};
    Output output_;
    // Only referred to, so the loop must outlive this object; Serve declares it first for that
    // reason.
    EventLoop& loop_;
    std::vector<std::string> refused_;
    bool relay_;
    bool showLogInText_;
};

Serving::Serving(const Options& Given, EventLoop& Loop)
    : output_(Given.Json()), loop_(Loop), relay_(Given.Has("relay")),
      showLogInText_(Given.Has("show-login-text")) {
    if (Given.Has("refuse")) refused_ = Given.Words();
    server_.SessionName = Given.Value("session");
    // The range starts at 1, so 0 is refused as a mistake, and it ends at INT32_MAX so that the
    // cast keeps the value.
    server_.TimeOut = int32_t(Given.Number("timeout", 1000, 1, INT32_MAX));
    server_.AllowDuplicateNames = Given.Has("allow-duplicates");
    // Accept is a reference: what LogIn writes to it is the answer the server gets.
    server_.OnClientLogIn = [this](TObject*, TVESKClientItem* Client, bool& Accept) {
        LogIn(*Client, Accept);
    };
    server_.OnClientLogOut = [this](TObject*, TVESKClientItem* Client) {
        Print(Record("log-out").Text("name", Client->ClientName).Window("client", Client->Handle));
    };
    ReceiveMessages(server_,
                    [this](int32_t From, const Message& Content) { Received(From, Content); });
}

void Serving::LogIn(TVESKClientItem& Client, bool& Accept) {
    // Names are compared exactly, including case. Without --refuse the list is empty and the
    // search accepts every name.
    Accept = std::find(refused_.begin(), refused_.end(), Client.ClientName) == refused_.end();
    Record Line("log-in");
    Line.Text("name", Client.ClientName);
    if (showLogInText_)
        Line.Text("text", Client.LogInText);
    else
        Line.Number("text-size", int64_t(Client.LogInText.size()));
    // Printed after the decision, so the line carries the verdict; refused log-ins are shown too.
    Print(Line.Text("kind", Client.Kind).Window("client", Client.Handle).Flag("accepted", Accept));
}

void Serving::Received(int32_t From, const Message& Content) {
    Record Line(FormName(Content.Kind));
    // A short message does not say who sent it.
    if (Content.Kind != Form::Code)
        Line.Text("from", server_.GetClientName(desktop::HWND(From)))
            .Window("client", desktop::HWND(From));
    AddFields(Content, Line);
    // Printed before the relay, so the line does not wait for slow clients.
    Print(Line);
    // Without a known sender a short message could not be kept from going back to it, so it is not
    // relayed.
    if (!relay_ || Content.Kind == Form::Code) return;
    // The registry may change while the server sends, so the handles are taken first.
    std::vector<int32_t> Others;
    for (const auto& Client : server_.Clients())
        if (int32_t(Client->Handle) != From) Others.push_back(int32_t(Client->Handle));
    // The clients are served one after another and each send may wait for the full time-out: with
    // the default of 1000 ms, two clients that do not respond can hold the server for about two
    // seconds.
    for (int32_t To : Others) SendMessage(server_, To, Content);
}

// Two servers of one session split it: a client keeps to the one it found.
void WarnOfOtherServers(const std::string& Session, int32_t TimeoutMs) {
    // The id is only copied into the result, which is not read here, so 0 will do. The warning
    // goes to standard error and leaves the records on standard output undisturbed.
    for (const ServedSession& Other : ProbeSessions({{0, Session}}, TimeoutMs)) {
        desktop::ProcessId Pid = desktop::WindowProcess(Other.Server);
        std::fprintf(stderr,
                     "vesk serve: the session '%s' has a server already (window %s, process %d, "
                     "%s); each client keeps to the server it found\n",
                     Session.c_str(), WindowText(Other.Server).c_str(), int(Pid),
                     ProgramName(Pid).c_str());
    }
}

int Serve(const Options& Given) {
    if (!Given.Has("session")) throw UsageError("say which session to serve: -s SESSION");
    if (!Given.Has("refuse") && !Given.Words().empty())
        throw UsageError("unexpected word '" + Given.Words()[0] +
                         "'; names to refuse follow --refuse");
    EventLoop Loop;
    Serving Serving(Given, Loop);
    // Must come before Start, or the probe would find this process's own server and warn about it.
    WarnOfOtherServers(Serving.Server().SessionName, Serving.Server().TimeOut);
    Serving.Start();
    // Written after Start, so whoever waits for this line can count on the server having been
    // activated.
    Output(Given.Json())
        .Line(Record("serving")
                  .Text("session", Serving.Server().SessionName)
                  .Window("server", Serving.Handle()));
    return Loop.Run();
}

} // namespace

const Command ServeCommand = {kServeUsage, Serve};

} // namespace vesk::tool
