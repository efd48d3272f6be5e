// vesk-designer palette and info: the page "kvr" as text and as a picture a person can open,
// and what a package tells of itself.
#include "DesignerRun.h"
#include "Image.h"

#include <vesk/VESKUnit.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <png.h>

using namespace vesk;
using namespace vesk::test;
using testing::HasSubstr;
using vesk::designer::TImage;
using vesk::designer::TRgb;

namespace {

// Gives nothing when the file can't be opened or decoded. The format is chosen after the header is
// read and before the buffer is sized, because PNG_IMAGE_SIZE depends on it: three bytes a pixel,
// whatever the file itself stores.
std::optional<TImage> ReadPng(const std::string& Path) {
    png_image Png{};
    Png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Png, Path.c_str())) return std::nullopt;
    Png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> Bytes(PNG_IMAGE_SIZE(Png));
    if (!png_image_finish_read(&Png, nullptr, Bytes.data(), 0, nullptr)) return std::nullopt;
    TImage Image(int(Png.width), int(Png.height), {0, 0, 0});
    for (int Y = 0; Y < Image.Height(); ++Y)
        for (int X = 0; X < Image.Width(); ++X) {
            // Rows follow one another without padding. In an image 10 pixels wide, the pixel at X
            // 3, Y 2 starts at byte (2 * 10 + 3) * 3 = 69.
            const uint8_t* P = &Bytes[(size_t(Y) * Image.Width() + X) * 3];
            Image.Set(X, Y, {P[0], P[1], P[2]});
        }
    return Image;
}

// Where the picture stands in the image, drawn Scale times over, its transparent pixels aside.
std::optional<std::pair<int, int>> Find(const TImage& Image, const TImage& Picture, int Scale) {
    // The bottom left pixel gives the transparent colour. Pixels of that colour match anything, so
    // the background of the page doesn't matter.
    TRgb Transparent = Picture.At(0, Picture.Height() - 1);
    auto Matches = [&](int Left, int Top) {
        for (int Y = 0; Y < Picture.Height() * Scale; ++Y)
            for (int X = 0; X < Picture.Width() * Scale; ++X) {
                // The division undoes the enlargement: at Scale 2, columns 0 and 1 of the image
                // both compare with column 0 of the picture.
                TRgb Colour = Picture.At(X / Scale, Y / Scale);
                if (Colour != Transparent && Image.At(Left + X, Top + Y) != Colour) return false;
            }
        return true;
    };
    // Only positions where the whole enlarged picture fits are tried, so At stays within the
    // image. A picture 4 wide at Scale 2 in an image 10 wide is tried at Left 0 to 2. The topmost
    // match wins, then the leftmost.
    for (int Top = 0; Top + Picture.Height() * Scale <= Image.Height(); ++Top)
        for (int Left = 0; Left + Picture.Width() * Scale <= Image.Width(); ++Left)
            if (Matches(Left, Top)) return std::pair(Left, Top);
    return std::nullopt;
}

TImage BitmapOf(const TPackage& Package, const char* Name) {
    // Name must be a bitmap resource that the package holds and that can be decoded, as both
    // results are dereferenced directly.
    return *vesk::designer::DecodeBitmap(*Package.FindResource(Name, RT_BITMAP));
}

TEST(DesignerPalette, PrintsThePageAndDrawsItsBitmapsClientFirst) {
    // TestFile with an empty name gives the test's folder itself, so the picture is written there,
    // named after the page.
    auto Run = Designer({"palette", "--output", TestFile(""), PackagePath("VESKd7")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    std::string Png = TestFile("kvr.png");
    EXPECT_EQ(Run.Out, "kvr: TVESKClient TVESKServer (" + Png + ")\n");

    auto Image = ReadPng(Png);
    ASSERT_TRUE(Image);
    // The package is loaded into the test as well, so the drawn page is compared with the bitmaps
    // of the package itself, each at twice its size.
    auto Package = LoadPackage(PackagePath("VESKd7"));
    auto Client = Find(*Image, BitmapOf(*Package, "TVESKCLIENT"), 2);
    auto Server = Find(*Image, BitmapOf(*Package, "TVESKSERVER"), 2);
    ASSERT_TRUE(Client);
    ASSERT_TRUE(Server);
    // Client first means further to the left, with the tops of both pictures level.
    EXPECT_LT(Client->first, Server->first);
    EXPECT_EQ(Client->second, Server->second);
}

TEST(DesignerPalette, ShowsEachPageOnceForPackagesOfBothToolChains) {
    auto Run = Designer({"palette", "-o", TestFile(""), PackagePath("VESKd5"),
                         PackagePath("VESKC5"), PackagePath("VESKC6")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // Three packages offer the same page, yet the whole output is one line that names each class
    // once.
    EXPECT_EQ(Run.Out, "kvr: TVESKClient TVESKServer (" + TestFile("kvr.png") + ")\n");
}

TEST(DesignerInfo, TellsThePackageInformationExportsAndResources) {
    auto Run = Designer({"info", PackagePath("VESKd6")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // Each expected piece ends in a newline, so a further entry at the end of a list, such as
    // another export, would fail the test too.
    for (const char* Line :
         {"  requires: vcl60.bpl, rtl60.bpl\n", "  contains: VESKd6 (main), VESKUnit, SysInit\n",
          "  usage: design time and run time; built only on request\n", "  version: 1.0.0.0\n",
          "  exports: Initialize, Finalize, Register, GetPackageInfoTable, PackageResources\n",
          "    BITMAP     TVESKCLIENT  1640 bytes\n", "    BITMAP     TVESKSERVER  1640 bytes\n",
          "    GROUP_ICON MAINICON     20 bytes\n"})
        EXPECT_THAT(Run.Out, HasSubstr(Line));
}

TEST(DesignerInfo, TellsThatVESKC6HasNoVersionAndNoIcon) {
    auto Run = Designer({"info", PackagePath("VESKC6")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_THAT(Run.Out, HasSubstr("  version: none\n"));
    // Unlike VESKd6, this package lists no GetPackageInfoTable among its exports.
    EXPECT_THAT(Run.Out,
                HasSubstr("  exports: Initialize, Finalize, Register, PackageResources\n"));
    EXPECT_THAT(Run.Out, testing::Not(HasSubstr("MAINICON")));
}

} // namespace
