// info: what a package says of itself, what it exports and the resources it carries.
#include "Designer.h"

#include <cstdio>

namespace vesk::designer {

namespace {

// A type without a name here is shown by its number, so type 6 gives "#6".
std::string TypeName(uint16_t Type) {
    switch (Type) {
    case RT_BITMAP:
        return "BITMAP";
    case RT_ICON:
        return "ICON";
    case RT_RCDATA:
        return "RCDATA";
    case RT_GROUP_ICON:
        return "GROUP_ICON";
    case RT_VERSION:
        return "VERSION";
    default:
        return "#" + std::to_string(Type);
    }
}

// The comma goes in once Text holds something, so the first word gets none in front; an empty list
// reads "none".
std::string Joined(const std::vector<std::string>& Words) {
    std::string Text;
    for (const std::string& Word : Words) Text += (Text.empty() ? "" : ", ") + Word;
    return Text.empty() ? "none" : Text;
}

// The two marks are independent, so one unit can carry both, main before weak.
std::string Units(const TPackageInfo& Info) {
    std::vector<std::string> Words;
    for (const TPackageUnit& Unit : Info.Units)
        Words.push_back(Unit.Name + (Unit.Main ? " (main)" : "") + (Unit.Weak ? " (weak)" : ""));
    return Joined(Words);
}

// The case with both flags must be tested first, because the later ones look at a single flag and
// would report "only" for a package that has both.
std::string Usage(const TPackageInfo& Info) {
    std::string Use = Info.DesignTime && Info.RunTime ? "design time and run time"
                      : Info.DesignTime               ? "design time only"
                      : Info.RunTime                  ? "run time only"
                                                      : "not said";
    return Use + (Info.ExplicitBuild ? "; built only on request" : "; rebuilt when needed");
}

// The file version of the fixed part of a version resource, "" when it has none.
std::string FileVersion(const TPackage& Package) {
    // "#1" is the number 1 written as a name, the id under which a version resource is kept.
    auto Bytes = Package.FindResource("#1", RT_VERSION);
    // The last read below covers bytes 52 to 55, so 56 bytes are enough for all of them.
    if (!Bytes || Bytes->size() < 56) return "";
    auto Dword = [&](size_t At) {
        return (*Bytes)[At] | (*Bytes)[At + 1] << 8 | (*Bytes)[At + 2] << 16 |
               uint32_t((*Bytes)[At + 3]) << 24;
    };
    // The fixed part begins at 40, after the resource's header and its padded key, and this is its
    // standard signature. Without it the numbers further on cannot be taken for a version.
    if (Dword(40) != 0xFEEF04BD) return "";
    uint32_t High = Dword(48), Low = Dword(52);
    return std::to_string(High >> 16) + "." + std::to_string(High & 0xFFFF) + "." +
           std::to_string(Low >> 16) + "." + std::to_string(Low & 0xFFFF);
}

// Takes everything from the loaded package and prints it in a fixed order; an absent version and
// empty lists read "none", while an empty description leaves its line blank.
void PrintPackage(const TPackage& Package) {
    const TPackageInfo& Info = Package.Info();
    std::printf("package %s\n", Package.Path().c_str());
    std::printf("  description: %s\n", Info.Description.c_str());
    std::printf("  requires: %s\n", Joined(Info.Requires).c_str());
    std::printf("  contains: %s\n", Units(Info).c_str());
    std::printf("  usage: %s\n", Usage(Info).c_str());
    std::string Version = FileVersion(Package);
    std::printf("  version: %s\n", Version.empty() ? "none" : Version.c_str());
    std::printf("  exports: %s\n", Joined(Package.Exports()).c_str());
    std::printf("  resources:\n");
    for (const TResourceName& Resource : Package.Resources())
        std::printf("    %-10s %-12s %u bytes\n", TypeName(Resource.Type).c_str(),
                    Resource.Name.c_str(), Resource.Size);
}

} // namespace

int Info(const TArguments& Arguments) {
    // Words holds what follows the command's name, without the options.
    if (Arguments.Words.size() != 1) throw EUsage("info takes one package");
    // Declared ahead of Package, so the packages given by --package are loaded before the
    // inspected one and released after it.
    TLoadedPackages Packages(Arguments.Packages);
    auto Package = LoadPackage(Arguments.Words[0]);
    PrintPackage(*Package);
    return 0;
}

} // namespace vesk::designer
