#pragma once
// What vesk send and vesk listen share: the options that say which session to join under which
// name, and the log-in, whose every way of failing is told as what happened and what to do.
#include "Options.h"

#include "vesk/client/VESKClient.h"

#include <string>

namespace vesk::tool {

inline constexpr OptionUsage kSessionOption = {"session", 's', "SESSION",
                                               "the session to join (required)"};
inline constexpr OptionUsage kNameOption = {"name", 'n', "NAME",
                                            "log in under this name (default vesk-PID)"};
inline constexpr OptionUsage kLogInTextOption = {"login-text", 0, "TEXT",
                                                 "the log-in text (default empty)"};
inline constexpr OptionUsage kLogInKindOption = {"login-kind", 0, "KIND",
                                                 "the client's Kind, sent with the log-in"};
inline constexpr OptionUsage kTimeOutOption = {
    "timeout", 't', "MS", "wait this long for the server at each step (default 1000)"};

struct ClientSettings {
    std::string Session;
    std::string Name;
    std::string LogInText;
    std::string Kind;
    int32_t TimeOut;
};

// Raises UsageError when no session is given.
ClientSettings ClientSettingsOf(const Options& Given);

// Sets the client up as settings say and switches it on.
void Prepare(TVESKClient& Client, const ClientSettings& Settings);

// Logs the client in; raises Failure when no server answers, when the server refuses, or when no
// verdict arrives.
void LogIn(TVESKClient& Client, const ClientSettings& Settings);

// Why a log-in did not succeed, for a client that is not logged in.
std::string LogInFailure(const TVESKClient& Client, TLastResult Result,
                         const ClientSettings& Settings);

} // namespace vesk::tool
