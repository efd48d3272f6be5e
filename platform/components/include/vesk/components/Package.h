#pragma once
// The package loader: a package is a shared library that exports the C entry points Initialize,
// Finalize and Register (which puts its components on the palette), and may carry resources
// (PackageImage.h), among them its description and its package information: the packages it
// requires, the units it contains and how it may be used.
#include "vesk/Export.h"
#include "vesk/components/Exception.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct TResource;

// A package that could not be loaded, lacks an entry point, or carries package information that
// cannot be read.
class VESK_API EPackageError : public Exception {
public:
    using Exception::Exception;
};

struct TPackageUnit {
    std::string Name;
    bool Main = false; // the package's own main unit
    bool Weak = false; // weakly packaged: its code is linked into each user, not shared
};

// The package information, read from the resources DESCRIPTION and PACKAGEINFO.
struct TPackageInfo {
    std::string Description;
    std::vector<std::string> Requires; // in the order the package lists them
    std::vector<TPackageUnit> Units;   // in the package's order
    bool DesignTime = false;           // usable in a designer
    bool RunTime = false;              // usable by applications
    bool ExplicitBuild = false;        // built only when asked, never implicitly
};

// One resource as a package lists it.
struct TResourceName {
    uint16_t Type;
    std::string Name;
    uint32_t Size;
};

class VESK_API TPackage {
public:
    // Loads the library, then runs Initialize and Register. Raises EPackageError naming the
    // package and the loader's reason, the entry point that is missing or failed (with what its
    // exception said), or the line of the package information that is wrong. The package is then
    // unloaded again, and the palette and the class registry are as they were.
    explicit TPackage(const std::filesystem::path& Path);
    // Runs Finalize, takes off the palette and the class registry what the package put there
    // (unless another package loaded now put it there too), and unloads it.
    ~TPackage();
    TPackage(const TPackage&) = delete;
    TPackage& operator=(const TPackage&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    const TPackageInfo& Info() const { return FInfo; }
    // The loader's entry points that the package exports, of Initialize, Finalize, Register,
    // GetPackageInfoTable and PackageResources, in that order.
    std::vector<std::string> Exports() const;
    std::vector<TResourceName> Resources() const;
    // The bytes of the resource of that type and name (names compare ignoring ASCII case), valid
    // while the package is loaded; nullopt when it has none.
    std::optional<std::span<const uint8_t>> FindResource(std::string_view Name,
                                                         uint16_t Type) const;

private:
    using TEntryPoint = void (*)();
    TEntryPoint EntryPoint(const char* Name) const;
    static void Run(const char* Name, TEntryPoint Entry);
    void ReadInfo();
    std::span<const TResource> ResourceTable() const;
    void Forget() noexcept;

    std::filesystem::path FPath;
    void* FHandle = nullptr;
    TEntryPoint FFinalize = nullptr;
    TPackageInfo FInfo;
};

struct TLibModule;

// The run-time library's list of modules. A package of the first tool chain puts itself on it
// when the process attaches the library, before the loader runs Initialize, and takes itself off
// when the process detaches it; the others never do.
VESK_API void RegisterModule(TLibModule& Module);
VESK_API void UnregisterModule(TLibModule& Module);
VESK_API std::vector<const TLibModule*> Modules();

VESK_API std::unique_ptr<TPackage> LoadPackage(const std::filesystem::path& Path);
VESK_API void UnloadPackage(std::unique_ptr<TPackage> Package);

// Reads the text of a PACKAGEINFO resource: one statement a line, "requires NAME",
// "contains UNIT [main] [weak]", "usage design|run...", "build explicit|implicit". Raises
// EPackageError naming the line of a statement it does not know.
VESK_API void ReadPackageInfo(std::string_view Text, TPackageInfo& Info);

} // namespace vesk
