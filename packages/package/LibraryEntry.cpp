// The library entry of the packages of the first tool chain: the package is on the run-time
// library's list of modules from the moment the process attaches it to the moment it detaches it.
#include "ThisPackage.h"
#include "vesk/components/Package.h"

namespace {

vesk::TLibModule Module{vesk::packages::PackageName};

__attribute__((constructor)) void Attach() {
    vesk::RegisterModule(Module);
}

__attribute__((destructor)) void Detach() {
    vesk::UnregisterModule(Module);
}

} // namespace
