// palette: the pages that the packages register, printed, and each drawn as a PNG file: the
// bitmaps side by side in the order of the page, each with its class name under it.
#include "Designer.h"
#include "Image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vesk::designer {

namespace {

constexpr int Scale = 2, Margin = 12, Gap = 16;
constexpr TRgb White{255, 255, 255}, Black{0, 0, 0}, Grey{128, 128, 128};

// A class without a bitmap of its own gets a grey square.
TImage Picture(const TLoadedPackages& Packages, const TClass& Class) {
    auto Bytes = Packages.BitmapOf(Class);
    std::optional<TImage> Bitmap = Bytes ? DecodeBitmap(*Bytes) : std::nullopt;
    return Bitmap ? *Bitmap : TImage(24, 24, Grey);
}

TImage DrawPage(const TLoadedPackages& Packages, const TPaletteEntry& Page) {
    std::vector<TImage> Pictures;
    int CellsWidth = 0, Tallest = 0;
    for (const TClass* Class : Page.Classes) {
        Pictures.push_back(Picture(Packages, *Class));
        CellsWidth += std::max(Pictures.back().Width() * Scale, TextWidth(Class->Name(), Scale));
        Tallest = std::max(Tallest, Pictures.back().Height() * Scale);
    }
    int Line = 8 * Scale;
    int Width =
        std::max(CellsWidth + Gap * int(Page.Classes.size() - 1), TextWidth(Page.Page, Scale));
    TImage Image(Width + 2 * Margin, Margin + Line + Gap + Tallest + Gap / 2 + Line + Margin,
                 White);
    Image.Write(Page.Page, Margin, Margin, Scale, Black);
    int X = Margin, Top = Margin + Line + Gap;
    for (size_t I = 0; I < Pictures.size(); ++I) {
        const TImage& Bitmap = Pictures[I];
        const std::string& Name = Page.Classes[I]->Name();
        int Cell = std::max(Bitmap.Width() * Scale, TextWidth(Name, Scale));
        // The palette's rule: the lower left pixel's colour is transparent.
        Image.Draw(Bitmap, X + (Cell - Bitmap.Width() * Scale) / 2, Top, Scale,
                   Bitmap.At(0, Bitmap.Height() - 1));
        Image.Write(Name, X + (Cell - TextWidth(Name, Scale)) / 2, Top + Tallest + Gap / 2, Scale,
                    Black);
        X += Cell + Gap;
    }
    return Image;
}

// A page's name as a file name: letters, digits, '-' and '_' as they are, '_' for the rest.
std::string FileNameOf(const std::string& Page) {
    std::string Name = Page.empty() ? "page" : Page;
    for (char& C : Name)
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != '-') C = '_';
    return Name + ".png";
}

} // namespace

int Palette(const TArguments& Arguments) {
    if (Arguments.Words.empty()) throw EUsage("palette needs at least one package");
    std::vector<std::string> Paths = Arguments.Packages;
    Paths.insert(Paths.end(), Arguments.Words.begin(), Arguments.Words.end());
    TLoadedPackages Packages(Paths);
    std::filesystem::path Folder = Arguments.Output.empty() ? "." : Arguments.Output;
    for (const TPaletteEntry& Page : vesk::Palette()) {
        std::string Line = Page.Page + ":";
        for (const TClass* Class : Page.Classes) Line += " " + Class->Name();
        std::filesystem::path File = Folder / FileNameOf(Page.Page);
        DrawPage(Packages, Page).SavePng(File);
        std::printf("%s (%s)\n", Line.c_str(), File.c_str());
    }
    return 0;
}

} // namespace vesk::designer
