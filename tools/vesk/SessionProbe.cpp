/*
 * Lists the registered names that may be sessions and asks each for its servers, using one client
 * that is switched on and off for every name.
 */
#include "SessionProbe.h"

#include "Commands.h"

#include "vesk/client/VESKClient.h"
#include "vesk/protocol/ProtocolNames.h"

#include <algorithm>

namespace vesk::tool {

std::vector<desktop::RegisteredName> SessionNames() {
    auto Names = desktop::RegisteredMessageNames();
    if (!Names) throw Failure("cannot read the desktop's names: " + desktop::LastError());
    std::erase_if(*Names, [](const desktop::RegisteredName& Name) {
        return std::find(ProtocolNames.begin(), ProtocolNames.end(), Name.Name) !=
               ProtocolNames.end();
    });
    return *Names;
}

std::vector<ServedSession> ProbeSessions(const std::vector<desktop::RegisteredName>& Names,
                                         int32_t TimeoutMs) {
    TVESKClient Probe(nullptr);
    Probe.TimeOut = TimeoutMs;
    Probe.TimeOutFlag = toAbortIfHung;
    std::vector<ServedSession> Served;
    const desktop::RegisteredName* Asking = nullptr;
    // The handler is not told which session answered, so it reads Asking, which the loop sets
    // before it activates the client. It adds an entry per call, so one name may yield several.
    Probe.OnServerAvailable = [&](TObject*) {
        Served.push_back({Asking->Name, Asking->Id, Probe.ServerHandle()});
    };
    for (const desktop::RegisteredName& Name : Names) {
        Asking = &Name;
        Probe.SessionName = Name.Name;
        Probe.SetActive(true);
        Probe.CheckConnection(0);
        Probe.SetActive(false);
    }
    return Served;
}

} // namespace vesk::tool
