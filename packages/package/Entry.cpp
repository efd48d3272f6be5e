// The entry points by which the host's loader starts and stops the package.
#include "ThisPackage.h"

using namespace vesk;
using namespace vesk::packages;

VESK_PACKAGE_EXPORT void Initialize() {
    for (uint32_t I = 0; I < Units.UnitCount; ++I)
        if (TUnitProcedure Start = Units.Units[I].Initialization) Start();
}

VESK_PACKAGE_EXPORT void Finalize() {
    for (uint32_t I = Units.UnitCount; I-- > 0;)
        if (TUnitProcedure Stop = Units.Units[I].Finalization) Stop();
}
