#include "ClientSession.h"

#include "Commands.h"

#include <unistd.h>

namespace vesk::tool {

ClientSettings ClientSettingsOf(const Options& options) {
    if (!options.Has("session")) throw UsageError("say which session to join: -s SESSION");
    return {options.Value("session"), options.Value("name", "vesk-" + std::to_string(getpid())),
            options.Value("login-text"), options.Value("login-kind"),
            int32_t(options.Number("timeout", 1000, 1, INT32_MAX))};
}

void Prepare(TVESKClient& client, const ClientSettings& settings) {
    client.SessionName = settings.Session;
    client.ClientName = settings.Name;
    client.Kind = settings.Kind;
    client.TimeOut = settings.TimeOut;
    client.SetActive(true);
}

std::string LogInFailure(const TVESKClient& client, TLastResult result,
                         const ClientSettings& settings) {
    std::string session = "'" + settings.Session + "'";
    if (result == lrRefused)
        return "the server of the session " + session + " refused the log-in of '" + settings.Name +
               "': the name may be taken or turned away there; try another (-n)";
    if (!client.Connected())
        return "no server answers for the session " + session + "; start one (vesk serve -s " +
               settings.Session + ") or see which sessions have one (vesk sessions)";
    return "the server of the session " + session + " gave no verdict on the log-in within " +
           std::to_string(settings.TimeOut) + " ms; it may be busy (try a longer --timeout)";
}

void LogIn(TVESKClient& client, const ClientSettings& settings) {
    TLastResult result = client.LogIn(settings.LogInText, settings.TimeOut);
    if (result != lrAccepted) throw Failure(LogInFailure(client, result, settings));
}

} // namespace vesk::tool
