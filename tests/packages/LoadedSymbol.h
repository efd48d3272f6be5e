#pragma once
// What a library that the process has already loaded exports, asked of the platform's loader
// without loading anything.
#include <filesystem>

namespace vesk::test {

// The address of Name in the loaded library at Path; null when it is not loaded or does not
// export Name.
void* LoadedSymbol(const std::filesystem::path& Path, const char* Name);

} // namespace vesk::test
