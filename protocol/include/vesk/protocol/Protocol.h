#pragma once
// What travels between endpoints: the registered protocol names, the reserved labels and the
// transfer record of every data message. It knows the desktop's message forms and nothing of the
// endpoints, roles or components that speak it.
#include "vesk/protocol/ProtocolNames.h"
#include "vesk/protocol/ReservedLabels.h"
#include "vesk/protocol/VESKBuffer.h"
