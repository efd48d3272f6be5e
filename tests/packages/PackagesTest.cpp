// Each package, loaded into a fresh process: the page it registers, its bitmaps, its version
// resource and icon, and what it says of itself.
#include "LoadedSymbol.h"
#include "PackageFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vesk;
using namespace vesk::test;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// What one package must say of itself. Units are words in the form that UnitsAsWords makes.
// InfoTable also decides which exports and which entry on the list of modules are expected.
struct TExpected {
    std::vector<std::string> Requires;
    std::vector<std::string> Units; // "Name", "Name main", "Name weak"
    bool Versioned;
    bool InfoTable;
};

// Puts the twelve weak units between Before and After. The order counts, since the lists are
// compared element by element: for VESKC5 it gives SysInit, the twelve, VESKUnit and VESKC5 main,
// 15 in all.
std::vector<std::string> WithInterfaceUnits(std::vector<std::string> Before,
                                            std::vector<std::string> After) {
    for (const char* Unit : {"Windows", "Messages", "Commctrl", "Shellapi", "Regstr", "Wininet",
                             "Urlmon", "Shlobj", "Commdlg", "Dlgs", "Imm", "Winspool"})
        Before.push_back(std::string(Unit) + " weak");
    Before.insert(Before.end(), After.begin(), After.end());
    return Before;
}

// Keyed by the names that BuiltPackages gives. Expected looks a name up with at(), which throws
// when there is no row, so a newly built package needs one here.
const std::map<std::string, TExpected>& Table() {
    static const std::map<std::string, TExpected> Packages = {
        {"VESKd5", {{"vcl50"}, {"VESKd5 main", "VESKUnit", "SysInit"}, true, true}},
        {"VESKd6",
         {{"vcl60.bpl", "rtl60.bpl"}, {"VESKd6 main", "VESKUnit", "SysInit"}, true, true}},
        {"VESKd7",
         {{"vcl70.bpl", "rtl70.bpl"}, {"VESKd7 main", "VESKUnit", "SysInit"}, true, true}},
        {"VESKC5",
         {{"VCL50"}, WithInterfaceUnits({"SysInit"}, {"VESKUnit", "VESKC5 main"}), true, false}},
        {"VESKC6",
         {{"rtl60.bpl", "vcl60.bpl"},
          WithInterfaceUnits({"SysInit"}, {"VESKC6 main", "VESKUnit"}),
          false,
          false}},
    };
    return Packages;
}

// Flattens each unit to its name and marks, so that a mismatch prints as readable text: a unit
// VESKd5 with Main set becomes "VESKd5 main".
std::vector<std::string> UnitsAsWords(const TPackageInfo& Info) {
    std::vector<std::string> Words;
    for (const TPackageUnit& Unit : Info.Units)
        Words.push_back(Unit.Name + (Unit.Main ? " main" : "") + (Unit.Weak ? " weak" : ""));
    return Words;
}

// Loads the package named by the parameter before each test. A test that checks what unloading
// leaves behind moves Package out, and the pointer is null from then on.
class EachPackage : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { Package = LoadPackage(PackagePath(GetParam())); }
    const TExpected& Expected() const { return Table().at(GetParam()); }
    std::unique_ptr<TPackage> Package;
};

TEST_P(EachPackage, PutsTheClientThenTheServerOnThePageKvrUntilItIsUnloaded) {
    // Holds only if nothing else in the process has put a page on the palette, so packages left
    // loaded by another test would break it.
    ASSERT_EQ(Palette().size(), 1u);
    EXPECT_EQ(Palette()[0].Page, "kvr");
    EXPECT_THAT(Palette()[0].Classes,
                ElementsAre(&TVESKClient::ClassInfo(), &TVESKServer::ClassInfo()));

    UnloadPackage(std::move(Package));
    EXPECT_TRUE(Palette().empty());
    // The classes are the library's, which the host keeps knowing.
    EXPECT_EQ(GetClass("TVESKServer"), &TVESKServer::ClassInfo());
}

TEST_P(EachPackage, CarriesBothPaletteBitmapsIn1640BytesOf24By24At8BitsAPixel) {
    for (const char* Name : {"TVESKCLIENT", "TVESKSERVER"}) {
        SCOPED_TRACE(Name);
        auto Bitmap = Package->FindResource(Name, RT_BITMAP);
        ASSERT_TRUE(Bitmap);
        // 40 bytes of header, 256 colours of 4 bytes (1024) and 24 rows of 24 one-byte pixels
        // (576) make 1640; a 24-byte row needs no padding to a multiple of 4.
        ASSERT_EQ(Bitmap->size(), 1640u);
        EXPECT_EQ(Dword(*Bitmap, 0), 40u);   // header size
        EXPECT_EQ(Dword(*Bitmap, 4), 24u);   // width
        EXPECT_EQ(Dword(*Bitmap, 8), 24u);   // height, rows bottom up
        EXPECT_EQ(Word(*Bitmap, 12), 1u);    // planes
        EXPECT_EQ(Word(*Bitmap, 14), 8u);    // bits a pixel
        EXPECT_EQ(Dword(*Bitmap, 16), 0u);   // uncompressed
        EXPECT_EQ(Dword(*Bitmap, 20), 576u); // pixel bytes
        EXPECT_EQ(Dword(*Bitmap, 32), 0u);   // all 256 colours of the table used
    }
    auto Client = *Package->FindResource("TVESKCLIENT", RT_BITMAP);
    auto Server = *Package->FindResource("TVESKSERVER", RT_BITMAP);
    // The pixels start at 40 + 1024 = 1064. Comparing from there shows that the pictures
    // themselves differ, not just their colour tables. Both sizes were asserted above, so the
    // shorter form of std::equal stays within Server.
    EXPECT_FALSE(std::equal(Client.begin() + 1064, Client.end(), Server.begin() + 1064));
}

TEST_P(EachPackage, CarriesAVersionResourceAndAMainIconWhereTheTableSays) {
    auto Version = Package->FindResource("#1", RT_VERSION);
    auto IconGroup = Package->FindResource("MAINICON", RT_GROUP_ICON);
    // Without a version resource the package must have no icon either, neither the group nor its
    // image, and the checks below do not apply.
    if (!Expected().Versioned) {
        EXPECT_FALSE(Version);
        EXPECT_FALSE(IconGroup);
        EXPECT_FALSE(Package->FindResource("#1", RT_ICON));
        return;
    }
    ASSERT_TRUE(Version);
    // The fixed information starts at byte 40 and is 52 bytes long, so 92 is the least size that
    // holds it and keeps the reads below in range.
    ASSERT_GE(Version->size(), 92u);
    EXPECT_EQ(Word(*Version, 0), Version->size()); // the root node spans the resource
    EXPECT_EQ(Word(*Version, 2), 52u);             // its value: the fixed file information
    // The signature of the fixed information. It lies at 40 because 6 bytes of lengths and type
    // and the 32 bytes of the key VS_VERSION_INFO with its terminator end at 38, which is padded
    // to a multiple of 4.
    EXPECT_EQ(Dword(*Version, 40), 0xFEEF04BDu);
    EXPECT_EQ(Dword(*Version, 48), 0x00010000u); // file version 1.0
    EXPECT_EQ(Dword(*Version, 52), 0u);          // .0.0
    EXPECT_EQ(Dword(*Version, 56), 0x00010000u); // product version 1.0
    EXPECT_EQ(Dword(*Version, 60), 0u);          // .0.0

    ASSERT_TRUE(IconGroup);
    // A header of 6 bytes and one entry of 14.
    ASSERT_EQ(IconGroup->size(), 20u);
    EXPECT_EQ(Word(*IconGroup, 2), 1u); // an icon
    EXPECT_EQ(Word(*IconGroup, 4), 1u); // of one image
    EXPECT_EQ((*IconGroup)[6], 32u);    // 32 by 32
    EXPECT_EQ((*IconGroup)[7], 32u);
    EXPECT_EQ((*IconGroup)[8], 16u); // colours
    // The image's number, which is why the image is looked up as "#1" next.
    EXPECT_EQ(Word(*IconGroup, 18), 1u);
    auto Image = Package->FindResource("#1", RT_ICON);
    ASSERT_TRUE(Image);
    // The entry's size field, at byte 14 of the group, must agree with the image it points to.
    EXPECT_EQ(Image->size(), Dword(*IconGroup, 14));
    EXPECT_EQ(Dword(*Image, 4), 32u);
    EXPECT_EQ(Dword(*Image, 8), 64u); // the colour rows and the mask rows
    // 4 bits a pixel give the 16 colours that the group's entry states.
    EXPECT_EQ(Word(*Image, 14), 4u);
}

TEST_P(EachPackage, TellsItsDescriptionRequiresUnitsAndUsage) {
    const TPackageInfo& Info = Package->Info();
    EXPECT_THAT(Info.Description, testing::StartsWith("VESK"));
    EXPECT_THAT(Info.Requires, ElementsAreArray(Expected().Requires));
    EXPECT_THAT(UnitsAsWords(Info), ElementsAreArray(Expected().Units));
    EXPECT_TRUE(Info.DesignTime);
    EXPECT_TRUE(Info.RunTime);
    EXPECT_TRUE(Info.ExplicitBuild);

    // The order matters here too: GetPackageInfoTable, where there is one, comes between Register
    // and PackageResources.
    std::vector<std::string> Exports = {"Initialize", "Finalize", "Register"};
    if (Expected().InfoTable) Exports.push_back("GetPackageInfoTable");
    Exports.push_back("PackageResources");
    EXPECT_THAT(Package->Exports(), ElementsAreArray(Exports));
}

TEST_P(EachPackage, OffersItsTableOfUnitsWhereTheTableSays) {
    // LoadedSymbol gives null both for a library that is not loaded and for a missing export.
    // Finding Finalize first rules out the former, so a null GetTable below means that the table
    // is not exported.
    ASSERT_NE(LoadedSymbol(PackagePath(GetParam()), "Finalize"), nullptr);
    auto GetTable = reinterpret_cast<const TPackageInfoTable* (*)()>(
        LoadedSymbol(PackagePath(GetParam()), "GetPackageInfoTable"));
    if (Expected().InfoTable) {
        // Must be an ASSERT: the next line calls through the pointer.
        ASSERT_NE(GetTable, nullptr);
        EXPECT_EQ(GetTable()->UnitCount, Expected().Units.size());
    } else {
        EXPECT_EQ(GetTable, nullptr);
    }
}

// The names in the order of the list of modules; empty when no module is attached.
std::vector<std::string> ModuleNames() {
    std::vector<std::string> Names;
    for (const TLibModule* Module : Modules()) Names.push_back(Module->Name);
    return Names;
}

TEST_P(EachPackage, IsOnTheListOfModulesWhileAttachedIfOfTheFirstToolChain) {
    // The packages with a table of units are the ones that join the list, each under its own name;
    // the others must leave it empty even while loaded.
    if (Expected().InfoTable)
        EXPECT_THAT(ModuleNames(), ElementsAre(GetParam()));
    else
        EXPECT_THAT(ModuleNames(), testing::IsEmpty());
    UnloadPackage(std::move(Package));
    EXPECT_THAT(ModuleNames(), testing::IsEmpty());
}

// Runs every test of the fixture once for each built package, with the package's name as the
// suffix of the test's name. GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Built, EachPackage, testing::ValuesIn(BuiltPackages()),
                         [](const auto& Info) { return Info.param; });

TEST(Packages, OfBothToolChainsLoadSideBySideAndShareOnePage) {
    std::vector<std::unique_ptr<TPackage>> Loaded;
    for (const std::string& Name : BuiltPackages())
        Loaded.push_back(LoadPackage(PackagePath(Name)));
    // Each package registers the same two classes on the same page, yet there must be one page
    // that lists each class once.
    ASSERT_EQ(Palette().size(), 1u);
    EXPECT_THAT(Palette()[0].Classes,
                ElementsAre(&TVESKClient::ClassInfo(), &TVESKServer::ClassInfo()));
    auto First = *Loaded.front()->FindResource("TVESKSERVER", RT_BITMAP);
    for (auto& Package : Loaded) {
        SCOPED_TRACE(Package->Path());
        auto Bitmap = *Package->FindResource("TVESKSERVER", RT_BITMAP);
        // The form with both ends also compares the lengths, so a bitmap that merely begins like
        // the first one fails.
        EXPECT_TRUE(std::equal(First.begin(), First.end(), Bitmap.begin(), Bitmap.end()));
    }
    // The page stays while any package that put it there is loaded.
    while (Loaded.size() > 1) {
        // Unloads the package loaded last. With five packages the page is checked after four
        // unloads, and the first one loaded alone must still keep it.
        Loaded.pop_back();
        EXPECT_EQ(Palette().size(), 1u);
    }
    Loaded.clear();
    EXPECT_TRUE(Palette().empty());
}

} // namespace
