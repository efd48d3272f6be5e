/*
 * Ties the log-in to the client's life: deactivation and destruction both log out while the
 * server's handle is still held, and a class table publishes settings, log-in state and events by
 * name.
 */
#include "vesk/client/VESKClient.h"

#include "vesk/endpoint/EveryStep.h"

namespace vesk {

TVESKClient::TVESKClient(TComponent* AOwner) : TVESKBase(AOwner) {}

TVESKClient::~TVESKClient() {
    // Comes before the log-out because ServerShutDown, which can run nested inside that send,
    // checks IsDestroying before it raises its event.
    Destroying();
    LogOut();
}

const TClass& TVESKClient::ClassInfo() {
    static const TClass Info =
        TClass::Of<TVESKClient, TVESKBase>("TVESKClient")
            .Property("Kind", &TVESKClient::Kind)
            .Property("LoggedIn", &TVESKClient::LoggedIn)
            .Property("ClientName", &TVESKClient::ClientName)
            .Property("OnServerStartUp", &TVESKClient::OnServerStartUp)
            .Property("OnServerShutDown", &TVESKClient::OnServerShutDown)
            .Property("OnServerAvailable", &TVESKClient::OnServerAvailable)
            .Property("OnServerNotAvailable", &TVESKClient::OnServerNotAvailable)
            .Property("OnLogInAccepted", &TVESKClient::OnLogInAccepted)
            .Property("OnLogInRefused", &TVESKClient::OnLogInRefused)
            .Property("OnUnlinked", &TVESKClient::OnUnlinked);
    return Info;
}


void TVESKClient::SetActive(bool Value) {
    if (Value == Active()) return;
    if (Value) return TVESKBase::SetActive(true);
    // LogOut addresses its message to FServerHandle, so the handle is cleared only afterwards;
    // with it at 0, the next LogIn searches for a server again.
    RunEveryStep([&] { LogOut(); }, [&] { FServerHandle = 0; },
                 [&] { TVESKBase::SetActive(false); });
}

} // namespace vesk
