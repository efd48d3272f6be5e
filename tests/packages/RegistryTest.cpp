// A package loaded into this program shares its one class registry, however the library is
// linked: what the package registers the host finds, and the library's classes the package finds
// are the host's own.
#include "LoadedSymbol.h"

#include <vesk/VESKUnit.h>

#include <gtest/gtest.h>

using namespace vesk;

TEST(OneRegistry, IsSharedByTheHostAndThePackagesItLoads) {
    auto Package = LoadPackage(PROBE_PACKAGE_PATH);
    ASSERT_NE(GetClass("TProbe"), nullptr);

    auto ProbeGetClass = reinterpret_cast<const TClass* (*)(const char*)>(
        test::LoadedSymbol(PROBE_PACKAGE_PATH, "ProbeGetClass"));
    ASSERT_NE(ProbeGetClass, nullptr);
    for (const char* Name : {"TProbe", "TVESKServer", "TVESKClient"})
        EXPECT_EQ(ProbeGetClass(Name), GetClass(Name)) << Name;

    UnloadPackage(std::move(Package));
    EXPECT_EQ(GetClass("TProbe"), nullptr);
}
