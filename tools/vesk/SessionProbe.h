#pragma once
// Which sessions have a server. The desktop's name table holds every name that an endpoint has
// registered, session names among them; the probe asks each with a connect request, as a client
// looking for its server does, and notes every server that answers. Clients ignore the request,
// and a server only answers it: nothing changes on the desktop.
#include "vesk/desktop/Desktop.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::tool {

struct ServedSession {
    std::string Name;
    desktop::UINT Id;
    desktop::HWND Server;
};

// Every registered name but the protocol's own, in the order of their ids; raises Failure when
// the table cannot be read.
std::vector<desktop::RegisteredName> SessionNames();

// The servers that answer for each of names, in the order asked and, within a session, of their
// answers. Each request waits timeoutMs at most, but not for a window that is hung.
std::vector<ServedSession> ProbeSessions(const std::vector<desktop::RegisteredName>& Names,
                                         int32_t TimeoutMs);

} // namespace vesk::tool
