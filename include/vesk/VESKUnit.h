#pragma once
// The one header an application includes: the endpoint, the server and client roles, the transfer
// record, and the parts of the component framework that an application meets (components and their
// published properties, string lists, streaming, form files, the application loop).
#include "vesk/Version.h"
#include "vesk/client/VESKClient.h"
#include "vesk/components/Components.h"
#include "vesk/endpoint/VESKBase.h"
#include "vesk/protocol/Protocol.h"
#include "vesk/server/VESKServer.h"
