#pragma once
// The one header an application includes: the endpoint, the server and client roles, the transfer
// record, and the parts of the component framework that an application meets (components and their
// published properties, string lists, streaming, form files, the application loop).
#include "client/VESKClient.h"
#include "components/Components.h"
#include "endpoint/VESKBase.h"
#include "protocol/Protocol.h"
#include "server/VESKServer.h"
