// Finding a server and logging in and out. The server's answers to these requests (connect
// responses, verdicts) are handled by the window procedure, nested inside the sends made here.
#include "vesk/client/VESKClient.h"

#include "vesk/endpoint/EveryStep.h"
#include "vesk/protocol/Protocol.h"

#include <optional>

namespace vesk {

namespace {

// Puts the endpoint's send policy back on every way out of a connect request, also when a send
// event raises: a temporary time-out must never become the endpoint's configuration.
class TSavedPolicy {
public:
    explicit TSavedPolicy(TVESKBase& Endpoint)
        : FEndpoint(Endpoint), FFlag(Endpoint.TimeOutFlag), FTimeOut(Endpoint.TimeOut) {}
    ~TSavedPolicy() {
        FEndpoint.TimeOutFlag = FFlag;
        FEndpoint.TimeOut = FTimeOut;
    }
    TSavedPolicy(const TSavedPolicy&) = delete;
    TSavedPolicy& operator=(const TSavedPolicy&) = delete;

private:
    TVESKBase& FEndpoint;
    TSendTimeOutFlag FFlag;
    int32_t FTimeOut;
};

// The log-in payload: each of the three lines followed by CR LF.
size_t LogInPayloadSize(std::string_view Name, std::string_view Text, std::string_view Kind) {
    return Name.size() + Text.size() + Kind.size() + 3 * 2;
}

} // namespace

bool TVESKClient::CheckConnection(int32_t TimeOut) {
    {
        std::optional<TSavedPolicy> Saved;
        if (TimeOut != 0) {
            Saved.emplace(*this);
            TimeOutFlag = toNormal;
            this->TimeOut = TimeOut;
        }
        SendIPCMessage(desktop::HWND_BROADCAST, MsgConnectRequest);
    }
    if (FServerHandle != 0) return true;
    Notify(OnServerNotAvailable);
    return false;
}

TLastResult TVESKClient::LogIn(std::string_view LogInText, int32_t TimeOut) {
    if (!Active()) return lrNotActive;
    if (FLoggedIn) return lrTwice;
    if (size_t Size = LogInPayloadSize(ClientName, LogInText, Kind); Size > VESKMaxData)
        throw EVESKPayloadTooLarge(Size, VESKMaxData);
    LastResult = lrNotAvailable;
    if (FServerHandle == 0) CheckConnection(TimeOut);
    // The verdict arrives, and sets LastResult and LoggedIn, while the log-in is still being sent;
    // what came after it (the server's shut-down, its unlinking) is not undone here.
    if (FServerHandle != 0) SendLogIn(LogInText);
    if (LastResult != lrAccepted) FLoggedIn = false;
    return LastResult;
}

void TVESKClient::SendLogIn(std::string_view LogInText) {
    ServicePreset = true;
    SendBuffer().Service.Assign(ServiceLogIn);
    SendIPCMessage(static_cast<int32_t>(FServerHandle), {ClientName, LogInText, Kind});
}

void TVESKClient::LogOut() {
    if (!FLoggedIn) return;
    RunEveryStep([&] { SendIPCMessage(static_cast<int32_t>(FServerHandle), MsgLogOut); },
                 [&] { FLoggedIn = false; });
}

} // namespace vesk
