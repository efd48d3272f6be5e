// A package that cannot be used is refused with a message that says why, and the host is left as
// it was: its palette and its class registry unchanged.
#include "PackageFiles.h"
#include "Platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace vesk;
using namespace vesk::test;
using testing::HasSubstr;

namespace {

struct TRefusal {
    const char* Name;
    std::filesystem::path Path;
    std::string Message;
};

void PrintTo(const TRefusal& Refusal, std::ostream* Out) {
    *Out << Refusal.Name;
}

class RefusedPackage : public testing::TestWithParam<TRefusal> {};

std::filesystem::path NotAPackage() {
    auto Path = ScratchDirectory() / ("notes" VESK_PACKAGE_SUFFIX);
    std::ofstream(Path) << std::string(200, '#') << "\nnot a shared library\n";
    return Path;
}

TEST_P(RefusedPackage, IsReportedAndLeavesTheHostAsItWas) {
    auto Loaded = LoadPackage(PackagePath("VESKd5"));
    std::vector<TPaletteEntry> PaletteBefore = Palette();
    std::filesystem::path Path = GetParam().Path.empty() ? NotAPackage() : GetParam().Path;
    try {
        LoadPackage(Path);
        FAIL() << "loaded";
    } catch (const EPackageError& E) {
        EXPECT_THAT(E.Message(), HasSubstr(GetParam().Message));
        EXPECT_THAT(E.Message(), HasSubstr(Path.string()));
    }
    ASSERT_EQ(Palette().size(), PaletteBefore.size());
    for (size_t I = 0; I < Palette().size(); ++I) {
        EXPECT_EQ(Palette()[I].Page, PaletteBefore[I].Page);
        EXPECT_EQ(Palette()[I].Classes, PaletteBefore[I].Classes);
    }
    EXPECT_EQ(GetClass("TStray"), nullptr);
}

// What the platform's loader says of a file that is not there and of one that is no library
// (Windows by the error's number, which its text in any language ends with), and a library of the
// system.
#if defined(_WIN32)
constexpr const char* MissingReason = "(error 126)";     // ERROR_MOD_NOT_FOUND
constexpr const char* NotALibraryReason = "(error 193)"; // ERROR_BAD_EXE_FORMAT
#define SYSTEM_LIBRARY "kernel32.dll"
#else
constexpr const char* MissingReason = "No such file or directory";
constexpr const char* NotALibraryReason = "invalid ELF header";
#define SYSTEM_LIBRARY "libm.so.6"
#endif

INSTANTIATE_TEST_SUITE_P(
    Packages, RefusedPackage,
    testing::Values(TRefusal{"Missing", "/nonexistent/VESKd9" VESK_PACKAGE_SUFFIX, MissingReason},
                    TRefusal{"NotASharedLibrary", "", NotALibraryReason},
                    TRefusal{"NotAPackage", SYSTEM_LIBRARY,
                             "Package " SYSTEM_LIBRARY " does not export Initialize"},
                    TRefusal{"WithoutRegister", NO_REGISTER_PACKAGE_PATH,
                             "does not export Register"},
                    TRefusal{"WhoseRegisterFails", FAULTY_PACKAGE_PATH,
                             "Register failed: the registration failed half way"}),
    [](const auto& Info) { return Info.param.Name; });

TEST(PackageInfo, NamesTheLineOfAStatementItDoesNotKnow) {
    TPackageInfo Info;
    try {
        ReadPackageInfo("requires vcl50\ncontains VESKUnit strong\n", Info);
        FAIL();
    } catch (const EPackageError& E) {
        EXPECT_EQ(E.Message(), "line 2: 'strong' is not a mark of a unit (main, weak)");
    }
    for (const char* Text : {"require vcl50", "build sometimes", "usage never", "requires"}) {
        SCOPED_TRACE(Text);
        EXPECT_THROW(ReadPackageInfo(Text, Info), EPackageError);
    }
}

} // namespace
