// vesk serve: a server of a session that prints every log-in, log-out and message.
#include "Commands.h"
#include "EventLoop.h"
#include "Message.h"
#include "SessionProbe.h"

#include "vesk/server/VESKServer.h"

#include <algorithm>
#include <cstdio>

namespace vesk::tool {

namespace {

constexpr OptionSpec kServeOptions[] = {
    {"session", 's', "SESSION", "the session to serve (required)"},
    {"refuse", 'r', "", "refuse the log-ins of the NAMEs given as words"},
    {"relay", 0, "", "pass each client's messages on to every other client"},
    {"allow-duplicates", 0, "", "let several clients log in under one name"},
    {"show-login-text", 0, "", "print each log-in's text, which may be a password"},
    {"timeout", 't', "MS", "wait this long for a client at each send (default 1000)"},
};

constexpr CommandSpec kServeSpec = {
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

class Serving {
public:
    Serving(const Options& options, EventLoop& loop);
    void Start() { server_.SetActive(true); }
    desktop::HWND Handle() const { return server_.Handle(); }
    const TVESKServer& Server() const { return server_; }

private:
    void Print(const Record& record) {
        if (!output_.Line(record)) loop_.Stop(0);
    }
    void LogIn(TVESKClientItem& client, bool& accept);
    void Received(int32_t from, const Message& message);

    TVESKServer server_{nullptr};
    Output output_;
    EventLoop& loop_;
    std::vector<std::string> refused_;
    bool relay_;
    bool showLogInText_;
};

Serving::Serving(const Options& options, EventLoop& loop)
    : output_(options.Json()), loop_(loop), relay_(options.Has("relay")),
      showLogInText_(options.Has("show-login-text")) {
    if (options.Has("refuse")) refused_ = options.Words();
    server_.SessionName = options.Value("session");
    server_.TimeOut = int32_t(options.Number("timeout", 1000, 1, INT32_MAX));
    server_.AllowDuplicateNames = options.Has("allow-duplicates");
    server_.OnClientLogIn = [this](TObject*, TVESKClientItem* client, bool& accept) {
        LogIn(*client, accept);
    };
    server_.OnClientLogOut = [this](TObject*, TVESKClientItem* client) {
        Print(Record("log-out").Text("name", client->ClientName).Window("client", client->Handle));
    };
    ReceiveMessages(server_,
                    [this](int32_t from, const Message& message) { Received(from, message); });
}

void Serving::LogIn(TVESKClientItem& client, bool& accept) {
    accept = std::find(refused_.begin(), refused_.end(), client.ClientName) == refused_.end();
    Record record("log-in");
    record.Text("name", client.ClientName);
    if (showLogInText_)
        record.Text("text", client.LogInText);
    else
        record.Number("text-size", int64_t(client.LogInText.size()));
    Print(
        record.Text("kind", client.Kind).Window("client", client.Handle).Flag("accepted", accept));
}

void Serving::Received(int32_t from, const Message& message) {
    Record record(FormName(message.Kind));
    // A short message does not say who sent it.
    if (message.Kind != Form::Code)
        record.Text("from", server_.GetClientName(desktop::HWND(from)))
            .Window("client", desktop::HWND(from));
    AddFields(message, record);
    Print(record);
    if (!relay_ || message.Kind == Form::Code) return;
    // The registry may change while the server sends, so the handles are taken first.
    std::vector<int32_t> others;
    for (const auto& client : server_.Clients())
        if (int32_t(client->Handle) != from) others.push_back(int32_t(client->Handle));
    for (int32_t to : others) SendMessage(server_, to, message);
}

// Two servers of one session split it: a client keeps to the one it found.
void WarnOfOtherServers(const std::string& session, int32_t timeoutMs) {
    for (const ServedSession& other : ProbeSessions({{0, session}}, timeoutMs)) {
        pid_t pid = desktop::WindowProcess(other.Server);
        std::fprintf(stderr,
                     "vesk serve: the session '%s' has a server already (window %s, process %d, "
                     "%s); each client keeps to the server it found\n",
                     session.c_str(), WindowText(other.Server).c_str(), int(pid),
                     ProgramName(pid).c_str());
    }
}

int Serve(const Options& options) {
    if (!options.Has("session")) throw UsageError("say which session to serve: -s SESSION");
    if (!options.Has("refuse") && !options.Words().empty())
        throw UsageError("unexpected word '" + options.Words()[0] +
                         "'; names to refuse follow --refuse");
    EventLoop loop;
    Serving serving(options, loop);
    WarnOfOtherServers(serving.Server().SessionName, serving.Server().TimeOut);
    serving.Start();
    Output(options.Json())
        .Line(Record("serving")
                  .Text("session", serving.Server().SessionName)
                  .Window("server", serving.Handle()));
    return loop.Run();
}

} // namespace

const Command ServeCommand = {kServeSpec, Serve};

} // namespace vesk::tool
