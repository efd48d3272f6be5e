#include "SessionProbe.h"

#include "Commands.h"

#include "vesk/client/VESKClient.h"
#include "vesk/protocol/ProtocolNames.h"

#include <algorithm>
#include <fstream>

namespace vesk::tool {

std::vector<desktop::RegisteredName> SessionNames() {
    auto names = desktop::RegisteredMessageNames();
    if (!names) throw Failure("cannot read the desktop's names: " + desktop::LastError());
    std::erase_if(*names, [](const desktop::RegisteredName& name) {
        return std::find(ProtocolNames.begin(), ProtocolNames.end(), name.Name) !=
               ProtocolNames.end();
    });
    return *names;
}

std::vector<ServedSession> ProbeSessions(const std::vector<desktop::RegisteredName>& names,
                                         int32_t timeoutMs) {
    TVESKClient probe(nullptr);
    probe.TimeOut = timeoutMs;
    probe.TimeOutFlag = toAbortIfHung;
    std::vector<ServedSession> served;
    const desktop::RegisteredName* asking = nullptr;
    probe.OnServerAvailable = [&](TObject*) {
        served.push_back({asking->Name, asking->Id, probe.ServerHandle()});
    };
    for (const desktop::RegisteredName& name : names) {
        asking = &name;
        probe.SessionName = name.Name;
        probe.SetActive(true);
        probe.CheckConnection(0);
        probe.SetActive(false);
    }
    return served;
}

std::string ProgramName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace vesk::tool
