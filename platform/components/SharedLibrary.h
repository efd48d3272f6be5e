#pragma once
// The platform's loader of shared libraries, as the package loader needs it: dlopen where there is
// one, LoadLibraryA on Windows.
#include <filesystem>
#include <string>

namespace vesk {

// The loaded library, or null with the loader's reason in Error.
void* OpenLibrary(const std::filesystem::path& Path, std::string& Error);
void* LibrarySymbol(void* Library, const char* Name);
void CloseLibrary(void* Library);
// The base address of the module that holds Address; null when none does.
const void* ModuleBase(const void* Address);

} // namespace vesk
