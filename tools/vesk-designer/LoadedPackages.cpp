/*
 * Loads packages in the order given and keeps them, so that a class's bitmap can be looked up by
 * its name in capitals; the first package that has one wins. Also joins names into a phrase for
 * messages.
 */
#include "Designer.h"

#include <algorithm>
#include <cctype>

namespace vesk::designer {

TLoadedPackages::TLoadedPackages(const std::vector<std::string>& Paths) {
    for (const std::string& Path : Paths) FPackages.push_back(LoadPackage(Path));
}

std::optional<std::span<const uint8_t>> TLoadedPackages::BitmapOf(const TClass& Class) const {
    std::string Name = Class.Name();
    std::transform(Name.begin(), Name.end(), Name.begin(),
                   [](unsigned char C) { return char(std::toupper(C)); });
    for (const auto& Package : FPackages)
        if (auto Bitmap = Package->FindResource(Name, RT_BITMAP)) return Bitmap;
    return std::nullopt;
}

std::string Choices(const std::vector<std::string>& Names) {
    std::string Text;
    for (size_t I = 0; I < Names.size(); ++I) {
        // The last name follows "and": three names give "a, b and c", two give "a and b".
        if (I > 0) Text += I + 1 == Names.size() ? " and " : ", ";
        Text += Names[I];
    }
    return Text.empty() ? "none" : Text;
}

} // namespace vesk::designer
