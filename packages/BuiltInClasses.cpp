// The library's component classes, which the framework's class registry holds from its first
// look-up on: a form file or a received component can name them in any program that links the
// library, whether or not its own code names them.
#include "BuiltInClasses.h"

#include "vesk/client/VESKClient.h"
#include "vesk/endpoint/VESKBase.h"
#include "vesk/server/VESKServer.h"

namespace vesk {

std::vector<const TClass*> BuiltInClasses() {
    return {&TVESKBase::ClassInfo(), &TVESKServer::ClassInfo(), &TVESKClient::ClassInfo()};
}

} // namespace vesk
