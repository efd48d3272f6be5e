#pragma once
// TVESKServer, the server role of a session: it announces its start-up and shut-down to every
// window, answers connect requests, decides log-ins through OnClientLogIn, keeps the registry of
// logged-in clients in order of acceptance, and passes only their data messages to the receive
// events. It knows nothing of the client role beyond the messages they exchange.
#include "vesk/Export.h"
#include "vesk/endpoint/VESKBase.h"
#include "vesk/server/ClientItem.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Client is the candidate record; Accept arrives True and refuses the log-in when cleared.
using TOnClientLogIn = std::function<void(TObject* Sender, TVESKClientItem* Client, bool& Accept)>;
// Client is a transient copy holding only Handle and ClientName; it dies when the event returns.
using TOnClientLogOut = std::function<void(TObject* Sender, TVESKClientItem* Client)>;

using TVESKClientList = std::vector<std::unique_ptr<TVESKClientItem>>;

class VESK_API TVESKServer : public TVESKBase {
public:
    explicit TVESKServer(TComponent* AOwner);
    // Deactivates first: an active server broadcasts its shut-down, with no send events.
    ~TVESKServer() override;

    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    // Published, after the endpoint's. A change applies from the next log-in on.
    bool AllowDuplicateNames = false;
    TOnClientLogIn OnClientLogIn;
    TOnClientLogOut OnClientLogOut;

    // The registry in order of acceptance. It may change during any send of the server, and a
    // record lives exactly as long as it stays in it.
    const TVESKClientList& Clients() const { return FClients; }
    bool Connected() const { return !FClients.empty(); }
    // Positions count from 0 and hold until the registry next changes; -1 when nothing matches.
    int32_t GetClientIndex(desktop::HWND Handle) const;
    // Exact match: byte for byte, case-sensitive, no trimming.
    int32_t GetClientIndex(std::string_view Name) const;
    // The empty string for a handle that is not registered.
    std::string GetClientName(desktop::HWND Handle) const;
    // Sends the client MsgLogOut and removes it whatever the send's outcome; False, sending
    // nothing, when the handle is not registered.
    bool UnlinkClient(int32_t Handle);

    // Deactivation broadcasts MsgShutDown and empties the registry, whatever an event raises on
    // the way; activation broadcasts MsgStartUp, except while loading, when Loaded does.
    void SetActive(bool Value) override;
    void Loaded() override;

    void WndProc(desktop::TMessage& Message) override;

protected:
    // A registered client whose window is gone (a send to it found no window, or the desktop saw
    // it go) is removed as on its own log-out, with OnClientLogOut: it can no longer send one.
    void WindowGone(desktop::HWND Window) override;

private:
    // Each returns whether it consumed the message.
    bool HandleDataMessage(const TVESKBuffer& Record, std::unique_ptr<TVESKClientItem>& Candidate);
    bool HandleShortMessage(const TReceivedMessage& Received, TVESKClientItem& Candidate);
    void LogOutClient(TVESKClientItem& Candidate);
    void LogIn(const TVESKBuffer& Record, std::unique_ptr<TVESKClientItem>& Candidate);
    void Register(std::unique_ptr<TVESKClientItem> Candidate);
    void RemoveClient(desktop::HWND Handle);

    TVESKClientList FClients;
};

} // namespace vesk
