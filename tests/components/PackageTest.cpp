/*
 * Loads a real package library into the test process and follows it through its life. Loading runs
 * Initialize and Register, after which the palette and the class registry know the package's
 * class; unloading runs Finalize and takes both entries out again. The failure cases are a library
 * that is not there and one that lacks the entry points.
 */
#include "vesk/components/Package.h"
#include "vesk/components/Class.h"
#include "vesk/components/Palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace vesk;

namespace {

// A library of the system, which every process can load and which is no package.
#if defined(_WIN32)
constexpr const char* SystemLibrary = "kernel32.dll";
#else
constexpr const char* SystemLibrary = "libc.so.6";
#endif

// The steps are read from an environment variable, which the whole process shares; unset counts as
// no steps.
std::string Steps() {
    const char* Value = std::getenv("VESK_TEST_PACKAGE_STEPS");
    return Value ? Value : "";
}

TEST(Package, RunsInitializeAndRegisterThenFinalizeAndForgetsItsClasses) {
    auto Package = LoadPackage(TEST_PACKAGE_PATH);
    EXPECT_EQ(Steps(), "Initialize;Register;");
    ASSERT_EQ(Palette().size(), 1u);
    EXPECT_EQ(Palette()[0].Page, "tests");
    ASSERT_EQ(Palette()[0].Classes.size(), 1u);
    EXPECT_EQ(Palette()[0].Classes[0]->Name(), "TPackagedThing");
    std::unique_ptr<TPersistent> Thing(FindClass("TPackagedThing").Create(nullptr));
    EXPECT_EQ(Thing->ClassName(), "TPackagedThing");
    // The object must go first, since the code of its class lies in the library about to be
    // unloaded.
    Thing.reset();

    UnloadPackage(std::move(Package));
    EXPECT_EQ(Steps(), "Initialize;Register;Finalize;");
    EXPECT_TRUE(Palette().empty());
    EXPECT_EQ(GetClass("TPackagedThing"), nullptr);
}

TEST(Package, MissingLibraryOrEntryPointIsAPackageError) {
    EXPECT_THROW(LoadPackage("/nonexistent/libnothing.so"), EPackageError);
    try {
        LoadPackage(SystemLibrary);
        ADD_FAILURE();
    } catch (const EPackageError& E) {
        EXPECT_EQ(E.Message(),
                  "Package " + std::string(SystemLibrary) + " does not export Initialize");
    }
}

} // namespace
