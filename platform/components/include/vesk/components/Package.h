#pragma once
// The package loader: a package is a shared library that exports the C entry points Initialize
// and Finalize, and optionally Register (which puts its components on the palette).
#include "vesk/Export.h"
#include "vesk/components/Exception.h"

#include <filesystem>
#include <memory>

namespace vesk {

// A package that could not be loaded, or lacks an entry point.
class VESK_API EPackageError : public Exception {
public:
    using Exception::Exception;
};

class VESK_API TPackage {
public:
    // Loads the library, then runs Initialize and Register. Raises EPackageError with the loader's
    // reason; an exception of an entry point passes on after the package is unloaded again.
    explicit TPackage(const std::filesystem::path& Path);
    // Runs Finalize, forgets the package's classes and palette entries, and unloads it.
    ~TPackage();
    TPackage(const TPackage&) = delete;
    TPackage& operator=(const TPackage&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

private:
    using TEntryPoint = void (*)();
    TEntryPoint EntryPoint(const char* Name, bool Required) const;
    void Forget() noexcept;

    std::filesystem::path FPath;
    void* FHandle = nullptr;
    TEntryPoint FFinalize = nullptr;
};

VESK_API std::unique_ptr<TPackage> LoadPackage(const std::filesystem::path& Path);
VESK_API void UnloadPackage(std::unique_ptr<TPackage> Package);

} // namespace vesk
