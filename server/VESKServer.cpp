/*
 * Keeps the registry of logged-in clients and ties it to the server's active state. Finding a
 * client is a linear scan that yields an index or -1, and naming, unlinking and removing one all
 * use the scan by window. A send may change the registry, so no index is carried across one.
 * Switching off runs the base class first, then the broadcast, then the clearing.
 */
#include "vesk/server/VESKServer.h"

#include "vesk/endpoint/EveryStep.h"

#include <algorithm>

namespace vesk {

using desktop::HWND;
using desktop::HWND_BROADCAST;

TVESKServer::TVESKServer(TComponent* AOwner) : TVESKBase(AOwner) {}

// Done here because a virtual call from the base destructor would no longer reach this class's
// SetActive, and FClients would already be gone.
TVESKServer::~TVESKServer() {
    Destroying();
    SetActive(false);
}

const TClass& TVESKServer::ClassInfo() {
    static const TClass Class =
        TClass::Of<TVESKServer, TVESKBase>("TVESKServer")
            .Property("AllowDuplicateNames", &TVESKServer::AllowDuplicateNames)
            .Property("OnClientLogIn", &TVESKServer::OnClientLogIn)
            .Property("OnClientLogOut", &TVESKServer::OnClientLogOut);
    return Class;
}


int32_t TVESKServer::GetClientIndex(HWND Handle) const {
    auto Found = std::ranges::find_if(
        FClients, [Handle](const auto& Client) { return Client->Handle == Handle; });
    return Found == FClients.end() ? -1 : static_cast<int32_t>(Found - FClients.begin());
}

// Where duplicate names are allowed, two clients may share one; the one accepted earlier, at the
// lower index, is found.
int32_t TVESKServer::GetClientIndex(std::string_view Name) const {
    auto Found = std::ranges::find_if(
        FClients, [Name](const auto& Client) { return Client->ClientName == Name; });
    return Found == FClients.end() ? -1 : static_cast<int32_t>(Found - FClients.begin());
}

std::string TVESKServer::GetClientName(HWND Handle) const {
    int32_t Index = GetClientIndex(Handle);
    return Index < 0 ? std::string() : FClients[Index]->ClientName;
}

bool TVESKServer::UnlinkClient(int32_t Handle) {
    if (GetClientIndex(static_cast<HWND>(Handle)) < 0) return false;
    SendIPCMessage(Handle, MsgLogOut);
    // The notice may have let the registry change meanwhile, so the record is looked up afresh.
    RemoveClient(static_cast<HWND>(Handle));
    // True even when the client vanished during the send: RemoveClient then gets -1 and erases
    // nothing.
    return true;
}

void TVESKServer::RemoveClient(HWND Handle) {
    int32_t Index = GetClientIndex(Handle);
    if (Index >= 0) FClients.erase(FClients.begin() + Index);
}

void TVESKServer::SetActive(bool Value) {
    if (Value == Active()) return;
    if (Value) {
        TVESKBase::SetActive(true);
        if (!ComponentState().Contains(csLoading)) SendIPCMessage(HWND_BROADCAST, MsgStartUp);
        return;
    }
    // Unless OnActiveChanged switched the server on again, the clients hear of its end and are
    // forgotten, whatever OnActiveChanged or a send event raises.
    RunEveryStep([&] { TVESKBase::SetActive(false); },
                 [&] {
                     if (!Active()) SendIPCMessage(HWND_BROADCAST, MsgShutDown);
                 },
                 [&] {
                     // Asked again because the broadcast too can run handlers; if one switches the
                     // server on, the registry stays.
                     if (!Active()) FClients.clear();
                 });
}

void TVESKServer::Loaded() {
    TVESKBase::Loaded();
    if (Active()) SendIPCMessage(HWND_BROADCAST, MsgStartUp);
}

} // namespace vesk
