// vesk listen: logs in to a session and prints every message its server sends, one a line.
#include "ClientSession.h"
#include "Commands.h"
#include "EventLoop.h"
#include "Message.h"

#include <cstdio>

namespace vesk::tool {

namespace {

constexpr OptionUsage kListenOptions[] = {
    kSessionOption,
    kNameOption,
    kLogInTextOption,
    kLogInKindOption,
    {"count", 'c', "N", "end after N messages"},
    {"wait", 'w', "", "when no server answers yet, wait for one to start"},
    kTimeOutOption,
};

constexpr CommandUsage kListenUsage = {
    "listen",
    "-s SESSION [OPTIONS]",
    "log in to a session and print every message that its server sends",
    kListenOptions,
    "Prints one line for each message (text, list, component, raw, short) and for each turn\n"
    "of the session (logged-in, refused, server-shut-down, server-started). When the server\n"
    "shuts down, vesk listen waits for the next one and logs in again. Ctrl-C logs out and\n"
    "ends it.\n\n"
    "Exit status: 0 at Ctrl-C or after --count messages; 1 when no server answers (without\n"
    "--wait), the log-in is refused, or the server unlinks the listener.\n",
};

int Listen(const Options& Given) {
    ClientSettings Settings = ClientSettingsOf(Given);
    // Without --count the limit is 0, which the pre-incremented counter below does not meet: it is
    // already 1 at the first message.
    int64_t Limit = Given.Number("count", 0, 1, INT64_MAX);
    // Built before the log-in, so a Ctrl-C during it is held until Run instead of ending the
    // process.
    EventLoop Loop;
    Output Out(Given.Json());
    auto Print = [&](const Record& Line) {
        // A failed write means that nobody reads the output any more; that ends the command with
        // status 0.
        if (!Out.Line(Line)) Loop.Stop(0);
    };
    // Declared after Loop, Out and Print because its handlers hold references to them: locals are
    // destroyed in reverse order, so the client goes first.
    TVESKClient Client(nullptr);
    int64_t Received = 0;
    ReceiveMessages(Client, [&](int32_t, const Message& Content) {
        Record Line(FormName(Content.Kind));
        AddFields(Content, Line);
        Print(Line);
        if (++Received == Limit) Loop.Stop(0);
    });
    Client.OnRequestRefused = [&](TObject*) { Print(Record("refused")); };
    Client.OnLogInAccepted = [&](TObject*) {
        Print(Record("logged-in")
                  .Text("session", Settings.Session)
                  .Text("name", Settings.Name)
                  .Window("server", Client.ServerHandle()));
    };
    Client.OnLogInRefused = [&](TObject*) {
        std::fprintf(stderr, "vesk listen: %s\n",
                     LogInFailure(Client, lrRefused, Settings).c_str());
        Loop.Stop(1);
    };
    Client.OnServerShutDown = [&](TObject*) { Print(Record("server-shut-down")); };
    // This is also what ends the wait under --wait: the first log-in found no server, and the
    // start-up of one brings the next attempt. The result is not looked at here, as the accepted
    // and refused handlers act on it.
    Client.OnServerStartUp = [&](TObject*) {
        Print(Record("server-started").Window("server", Client.ServerHandle()));
        Client.LogIn(Settings.LogInText, Settings.TimeOut);
    };
    Client.OnUnlinked = [&](TObject*) {
        Print(Record("unlinked"));
        std::fprintf(stderr, "vesk listen: the server unlinked '%s'\n", Settings.Name.c_str());
        Loop.Stop(1);
    };
    Prepare(Client, Settings);
    TLastResult Result = Client.LogIn(Settings.LogInText, Settings.TimeOut);
    // No Failure is thrown for a refusal, since the OnLogInRefused handler holds the text for it.
    if (Result == lrRefused) return 1;
    if (Result != lrAccepted) {
        // Waiting makes sense only while there is no server. Once connected, a missing answer is
        // an error even with --wait, and Main turns the Failure into status 1.
        if (!Given.Has("wait") || Client.Connected())
            throw Failure(LogInFailure(Client, Result, Settings));
        std::fprintf(stderr, "vesk listen: no server answers for the session '%s' yet; waiting\n",
                     Settings.Session.c_str());
    }
    // If a handler called Stop during the log-in, Run returns that status at once without polling.
    return Loop.Run();
}

} // namespace

const Command ListenCommand = {kListenUsage, Listen};

} // namespace vesk::tool
