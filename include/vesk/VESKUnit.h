#pragma once
// The one header an application includes: the endpoint, the server and client roles, the transfer
// record, and the parts of the component framework that an application meets (components and their
// published properties, string lists, streaming, form files, the application loop).
//
// Threads: an endpoint belongs to the thread that created it. Its window's messages are handled
// on that thread alone, inside its pump (desktop::ProcessMessages, Application.Run) or inside one
// of its own sends; every property, send and event of the endpoint is for that thread only, and
// it must be destroyed there. Other threads may run endpoints of their own, each on its own
// desktop::MessageFd; the class registry and the palette are filled before threads start.
//
// fork without exec: the child inherits the parent's windows as open sockets and descriptors,
// but not the thread that owns them. It must not use, activate or destroy an endpoint it
// inherited, nor pump, poll the inherited MessageFd or send from it; it may only exec or _exit.
// A program that needs endpoints in a child execs it (posix_spawn), and creates them there.
#include "vesk/Version.h"
#include "vesk/client/VESKClient.h"
#include "vesk/components/Components.h"
#include "vesk/endpoint/VESKBase.h"
#include "vesk/protocol/Protocol.h"
#include "vesk/server/VESKServer.h"
