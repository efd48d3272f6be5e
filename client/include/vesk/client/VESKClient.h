#pragma once
// TVESKClient, the client role: it finds the server of its session, logs in and out, follows the
// server's start-up, shut-down, verdicts and unlinking, and takes messages from that one server
// only. Everything it sends and receives goes through the endpoint TVESKBase; it knows nothing of
// the server's side beyond the messages the two exchange.
#include "vesk/Export.h"
#include "vesk/endpoint/VESKBase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

class VESK_API TVESKClient : public TVESKBase {
public:
    explicit TVESKClient(TComponent* AOwner);
    // Logs out first (a logged-in client tells its server), raising no send event.
    ~TVESKClient() override;

    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    // Published, after the base's, in this order.
    std::string Kind;
    bool LoggedIn() const { return FLoggedIn; }
    std::string ClientName;
    TNotifyEvent OnServerStartUp;
    TNotifyEvent OnServerShutDown;
    TNotifyEvent OnServerAvailable;
    TNotifyEvent OnServerNotAvailable;
    TNotifyEvent OnLogInAccepted;
    TNotifyEvent OnLogInRefused;
    TNotifyEvent OnUnlinked;

    // The window of the server the client knows; 0 when it knows none.
    desktop::HWND ServerHandle() const { return FServerHandle; }
    bool Connected() const { return FServerHandle != 0; }

    // Broadcasts a connect request; true when a server is known afterwards. A TimeOut other than 0
    // (milliseconds) sends the request under toNormal with that time-out instead of the endpoint's
    // own policy, which is put back afterwards. Raises OnServerNotAvailable when no server is
    // known.
    bool CheckConnection(int32_t TimeOut);
    // Logs in at the known server, first looking for one (CheckConnection(TimeOut)) if none is
    // known, and returns the server's verdict: it arrives while the log-in is being sent. Raises
    // EVESKPayloadTooLarge, sending nothing, when the three lines do not fit one record.
    TLastResult LogIn(std::string_view LogInText, int32_t TimeOut);
    // Tells the known server that the client leaves, if logged in; expects no answer. The client
    // is logged out afterwards whatever a send event raises.
    void LogOut();

    // Switching off logs out and forgets the server, whatever an event raises on the way.
    void SetActive(bool Value) override;
    void WndProc(desktop::TMessage& Message) override;

protected:
    // The known server's window is gone (a send to it found no window, or the desktop saw it go):
    // it ended without its shut-down, which the client takes as given, with OnServerShutDown, so
    // that the next server's start-up is heard.
    void WindowGone(desktop::HWND Window) override;
    // The server known at the moment of the failure, whatever the message's sender.
    int32_t ClientHandleFor(desktop::HWND Peer) const override;

private:
    bool ConsumeShortMessage(const TReceivedMessage& Received);
    void ServerShutDown();
    void SendLogIn(std::string_view LogInText);
    void Notify(const TNotifyEvent& Event) {
        if (Event) Event(this);
    }

    desktop::HWND FServerHandle = 0;
    bool FLoggedIn = false;
};

} // namespace vesk
