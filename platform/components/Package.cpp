/*
 * Loads a package library, runs its entry points and takes it out again. Construction opens the
 * library, looks up the required entry points, reads the package information, then runs Initialize
 * and Register; destruction runs Finalize, drops the registrations and closes the library. The
 * registry and palette hold pointers into the package's code, so on every path registrations are
 * dropped before the library is closed. A separate process-wide list keeps the registered modules.
 */
#include "vesk/components/Package.h"

#include "PaletteOwners.h"
#include "TextCase.h"
#include "vesk/components/Class.h"
#include "vesk/components/PackageImage.h"
#include "vesk/components/Palette.h"

#include "SharedLibrary.h"

#include <algorithm>
#include <cstdio>

namespace vesk {

namespace {

constexpr const char* EntryPointNames[] = {"Initialize", "Finalize", "Register",
                                           "GetPackageInfoTable", "PackageResources"};

// Views the same bytes without copying, so the text lasts no longer than they do.
std::string_view AsText(std::span<const uint8_t> Bytes) {
    return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()};
}

} // namespace

TPackage::TPackage(const std::filesystem::path& Path) : FPath(Path) {
    std::string Reason;
    FHandle = OpenLibrary(Path, Reason);
    if (FHandle == nullptr)
        throw EPackageError("Cannot load package " + Path.string() + ": " + Reason);
    try {
        // All three lookups and the package information come before the first call, so a package
        // that lacks one of them fails before its Initialize has run.
        TEntryPoint Initialize = EntryPoint("Initialize");
        FFinalize = EntryPoint("Finalize");
        TEntryPoint Register = EntryPoint("Register");
        ReadInfo();
        Run("Initialize", Initialize);
        // From here Initialize has succeeded, so a failing Register must be balanced by Finalize.
        // A second failure in Finalize is swallowed so that the rethrow carries the one from
        // Register.
        try {
            TRegistrationScope Scope(this);
            Run("Register", Register);
        } catch (...) {
            try {
                FFinalize();
            } catch (...) {}
            throw;
        }
    } catch (EPackageError& E) {
        // The destructor does not run for an object whose constructor throws, so the cleanup is
        // repeated here.
        Forget();
        CloseLibrary(FHandle);
        // Inner messages are written as predicates to follow this prefix: a missing entry point
        // reads "Package <path> does not export Finalize".
        throw EPackageError("Package " + FPath.string() + " " + E.Message());
    } catch (...) {
        Forget();
        CloseLibrary(FHandle);
        throw;
    }
}

TPackage::~TPackage() {
    // An exception that left the destructor would end the program, so a failure is only reported
    // and the unloading goes on.
    try {
        FFinalize();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "Finalize of package %s failed: %s\n", FPath.string().c_str(),
                     E.what());
    } catch (...) {
        std::fprintf(stderr, "Finalize of package %s failed\n", FPath.string().c_str());
    }
    Forget();
    CloseLibrary(FHandle);
}

void TPackage::ReadInfo() {
    if (auto Description = FindResource("DESCRIPTION", RT_RCDATA))
        FInfo.Description = AsText(*Description);
    auto PackageInfo = FindResource("PACKAGEINFO", RT_RCDATA);
    // Both resources are optional; a package without them loads with FInfo as it was.
    if (!PackageInfo) return;
    try {
        ReadPackageInfo(AsText(*PackageInfo), FInfo);
    } catch (const EPackageError& E) {
        throw EPackageError("has package information that cannot be read: " + E.Message());
    }
}

// An exception of the package's own classes would outlive the code that can destroy it, so
// what it says travels on in one of the host's.
void TPackage::Run(const char* Name, TEntryPoint Entry) {
    try {
        Entry();
    } catch (const std::exception& E) {
        throw EPackageError(std::string(Name) + " failed: " + E.what());
    } catch (...) {
        throw EPackageError(std::string(Name) + " failed");
    }
}

TPackage::TEntryPoint TPackage::EntryPoint(const char* Name) const {
    auto Entry = reinterpret_cast<TEntryPoint>(LibrarySymbol(FHandle, Name));
    if (Entry == nullptr) throw EPackageError(std::string("does not export ") + Name);
    return Entry;
}

std::vector<std::string> TPackage::Exports() const {
    std::vector<std::string> Names;
    // Lists which of the loader's five known names are present, in the array's order, and not the
    // library's whole export table.
    for (const char* Name : EntryPointNames)
        if (LibrarySymbol(FHandle, Name) != nullptr) Names.emplace_back(Name);
    return Names;
}

std::span<const TResource> TPackage::ResourceTable() const {
    auto* Table = static_cast<const TResourceTable*>(LibrarySymbol(FHandle, "PackageResources"));
    // A package without the table simply has no resources. The span points into the library's
    // memory and is valid only while it stays loaded.
    if (Table == nullptr) return {};
    return {Table->Resources, Table->Count};
}

std::vector<TResourceName> TPackage::Resources() const {
    std::vector<TResourceName> Names;
    for (const TResource& R : ResourceTable()) Names.push_back({R.Type, R.Name, R.Size});
    return Names;
}

std::optional<std::span<const uint8_t>> TPackage::FindResource(std::string_view Name,
                                                               uint16_t Type) const {
    // The first match in table order wins, and the result views the package's own data.
    for (const TResource& R : ResourceTable())
        if (R.Type == Type && SameText(R.Name, Name))
            return std::span(static_cast<const uint8_t*>(R.Data), R.Size);
    return std::nullopt;
}

// What the package registered goes with it; so do classes whose metaclass lives in its code,
// however they were registered, since they would dangle once it is unloaded.
void TPackage::Forget() noexcept {
    ForgetRegistrations(this);
    // Finalize's address serves to identify the package's module.
    const void* Base = ModuleBase(reinterpret_cast<const void*>(FFinalize));
    // Without a base there is nothing to compare with; going on would match each class whose own
    // module cannot be found either.
    if (Base == nullptr) return;
    auto InPackage = [Base](const TClass& Class) { return ModuleBase(&Class) == Base; };
    UnRegisterComponents(InPackage);
    UnRegisterClasses(InPackage);
}

// In the loader's own object, so that every program that can load a package offers the list to
// the packages it loads, however it links the library.
namespace {
std::vector<const TLibModule*>& ModuleList() {
    static std::vector<const TLibModule*> Registered;
    return Registered;
}
} // namespace

void RegisterModule(TLibModule& Module) {
    auto& List = ModuleList();
    // Registering a module twice keeps one entry. The list stores the address, so a module must be
    // unregistered before its storage goes away.
    if (std::find(List.begin(), List.end(), &Module) == List.end()) List.push_back(&Module);
}

void UnregisterModule(TLibModule& Module) {
    std::erase(ModuleList(), &Module);
}

std::vector<const TLibModule*> Modules() {
    // Returns a copy, so a caller can go through it while modules come and go.
    return ModuleList();
}

std::unique_ptr<TPackage> LoadPackage(const std::filesystem::path& Path) {
    return std::make_unique<TPackage>(Path);
}

void UnloadPackage(std::unique_ptr<TPackage> Package) {
    // Destroying the package does the unloading; a null pointer is ignored.
    Package.reset();
}

} // namespace vesk
