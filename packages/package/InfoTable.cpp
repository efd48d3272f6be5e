// The table of units that the packages of the first tool chain offer their loader.
#include "ThisPackage.h"

VESK_PACKAGE_EXPORT const vesk::TPackageInfoTable* GetPackageInfoTable() {
    return &vesk::packages::Units;
}
