/*
 * Takes a client from command-line options to an accepted log-in. The options become a
 * ClientSettings, Prepare copies it into the client and switches the client on, and LogIn then
 * asks the server and turns any result but acceptance into a Failure. Prepare has to come before
 * LogIn.
 */
#include "ClientSession.h"

#include "Commands.h"
#include "System.h"

namespace vesk::tool {

// The process id in the default name keeps clients running at once apart. The range given for the
// timeout makes the cast to int32_t exact.
ClientSettings ClientSettingsOf(const Options& Given) {
    if (!Given.Has("session")) throw UsageError("say which session to join: -s SESSION");
    return {Given.Value("session"), Given.Value("name", "vesk-" + std::to_string(ThisProcess())),
            Given.Value("login-text"), Given.Value("login-kind"),
            int32_t(Given.Number("timeout", 1000, 1, INT32_MAX))};
}

void Prepare(TVESKClient& Client, const ClientSettings& Settings) {
    Client.SessionName = Settings.Session;
    Client.ClientName = Settings.Name;
    Client.Kind = Settings.Kind;
    Client.TimeOut = Settings.TimeOut;
    // Comes last, so the client is switched on with its settings in place.
    Client.SetActive(true);
}

std::string LogInFailure(const TVESKClient& Client, TLastResult Result,
                         const ClientSettings& Settings) {
    std::string Session = "'" + Settings.Session + "'";
    // A refusal is tested first, since it is a definite answer; of the other results, a missing
    // connection means no server, and what remains is a server that stayed silent.
    if (Result == lrRefused)
        return "the server of the session " + Session + " refused the log-in of '" + Settings.Name +
               "': the name may be taken or turned away there; try another (-n)";
    if (!Client.Connected())
        return "no server answers for the session " + Session + "; start one (vesk serve -s " +
               Settings.Session + ") or see which sessions have one (vesk sessions)";
    return "the server of the session " + Session + " gave no verdict on the log-in within " +
           std::to_string(Settings.TimeOut) + " ms; it may be busy (try a longer --timeout)";
}

void LogIn(TVESKClient& Client, const ClientSettings& Settings) {
    TLastResult Result = Client.LogIn(Settings.LogInText, Settings.TimeOut);
    if (Result != lrAccepted) throw Failure(LogInFailure(Client, Result, Settings));
}

} // namespace vesk::tool
