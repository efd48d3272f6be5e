/*
 * Turns the build's settings into package names and file paths; the comma-separated list keeps its
 * order, and an empty one gives no names.
 */
#include "PackageFiles.h"

#include <sstream>

namespace vesk::test {

std::vector<std::string> BuiltPackages() {
    std::vector<std::string> Names;
    std::istringstream List(VESK_PACKAGE_NAMES);
    for (std::string Name; std::getline(List, Name, ',');) Names.push_back(Name);
    return Names;
}

std::filesystem::path PackagePath(const std::string& Name) {
    return std::filesystem::path(VESK_PACKAGES_DIR) / (Name + VESK_PACKAGE_SUFFIX);
}

} // namespace vesk::test
