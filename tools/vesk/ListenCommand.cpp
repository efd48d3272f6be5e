// vesk listen: logs in to a session and prints every message its server sends, one a line.
#include "ClientSession.h"
#include "Commands.h"
#include "EventLoop.h"
#include "Message.h"

#include <cstdio>

namespace vesk::tool {

namespace {

constexpr OptionSpec kListenOptions[] = {
    kSessionOption,
    kNameOption,
    kLogInTextOption,
    kLogInKindOption,
    {"count", 'c', "N", "end after N messages"},
    {"wait", 'w', "", "when no server answers yet, wait for one to start"},
    kTimeOutOption,
};

constexpr CommandSpec kListenSpec = {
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

int Listen(const Options& options) {
    ClientSettings settings = ClientSettingsOf(options);
    int64_t count = options.Number("count", 0, 1, INT64_MAX);
    EventLoop loop;
    Output output(options.Json());
    auto print = [&](const Record& record) {
        if (!output.Line(record)) loop.Stop(0);
    };
    TVESKClient client(nullptr);
    int64_t received = 0;
    ReceiveMessages(client, [&](int32_t, const Message& message) {
        Record record(FormName(message.Kind));
        AddFields(message, record);
        print(record);
        if (++received == count) loop.Stop(0);
    });
    client.OnRequestRefused = [&](TObject*) { print(Record("refused")); };
    client.OnLogInAccepted = [&](TObject*) {
        print(Record("logged-in")
                  .Text("session", settings.Session)
                  .Text("name", settings.Name)
                  .Window("server", client.ServerHandle()));
    };
    client.OnLogInRefused = [&](TObject*) {
        std::fprintf(stderr, "vesk listen: %s\n",
                     LogInFailure(client, lrRefused, settings).c_str());
        loop.Stop(1);
    };
    client.OnServerShutDown = [&](TObject*) { print(Record("server-shut-down")); };
    client.OnServerStartUp = [&](TObject*) {
        print(Record("server-started").Window("server", client.ServerHandle()));
        client.LogIn(settings.LogInText, settings.TimeOut);
    };
    client.OnUnlinked = [&](TObject*) {
        print(Record("unlinked"));
        std::fprintf(stderr, "vesk listen: the server unlinked '%s'\n", settings.Name.c_str());
        loop.Stop(1);
    };
    Prepare(client, settings);
    TLastResult result = client.LogIn(settings.LogInText, settings.TimeOut);
    if (result == lrRefused) return 1;
    if (result != lrAccepted) {
        if (!options.Has("wait") || client.Connected())
            throw Failure(LogInFailure(client, result, settings));
        std::fprintf(stderr, "vesk listen: no server answers for the session '%s' yet; waiting\n",
                     settings.Session.c_str());
    }
    return loop.Run();
}

} // namespace

const Command ListenCommand = {kListenSpec, Listen};

} // namespace vesk::tool
