// What the designer calls once it has loaded the package: the two components on the page "kvr",
// the client first.
#include "vesk/client/VESKClient.h"
#include "vesk/components/PackageImage.h"
#include "vesk/components/Palette.h"
#include "vesk/server/VESKServer.h"

VESK_PACKAGE_EXPORT void Register() {
    vesk::RegisterComponents("kvr",
                             {&vesk::TVESKClient::ClassInfo(), &vesk::TVESKServer::ClassInfo()});
}
