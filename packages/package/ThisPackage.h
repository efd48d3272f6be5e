#pragma once
// What each package defines of its own, in the source the build writes for it from the table
// of packages in packages/CMakeLists.txt: its units in its order, each with its initialization
// and finalization entries, and its name. Everything else of a package is the same in all of them.
#include "vesk/components/PackageImage.h"

namespace vesk::packages {

extern const TPackageInfoTable Units;
extern const char PackageName[];

} // namespace vesk::packages
