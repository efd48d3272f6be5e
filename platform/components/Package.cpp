#include "vesk/components/Package.h"

#include "vesk/components/Class.h"
#include "vesk/components/Palette.h"

#include <dlfcn.h>

#include <cstdio>

namespace vesk {

namespace {

const void* ModuleBase(const void* Address) {
    Dl_info Info{};
    return dladdr(Address, &Info) != 0 ? Info.dli_fbase : nullptr;
}

} // namespace

TPackage::TPackage(const std::filesystem::path& Path) : FPath(Path) {
    FHandle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (FHandle == nullptr)
        throw EPackageError("Cannot load package " + Path.string() + ": " + dlerror());
    try {
        TEntryPoint Initialize = EntryPoint("Initialize", true);
        FFinalize = EntryPoint("Finalize", true);
        TEntryPoint Register = EntryPoint("Register", false);
        Initialize();
        try {
            if (Register != nullptr) Register();
        } catch (...) {
            FFinalize();
            throw;
        }
    } catch (...) {
        Forget();
        dlclose(FHandle);
        throw;
    }
}

TPackage::~TPackage() {
    try {
        FFinalize();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "Finalize of package %s failed: %s\n", FPath.c_str(), E.what());
    } catch (...) {
        std::fprintf(stderr, "Finalize of package %s failed\n", FPath.c_str());
    }
    Forget();
    dlclose(FHandle);
}

TPackage::TEntryPoint TPackage::EntryPoint(const char* Name, bool Required) const {
    auto Entry = reinterpret_cast<TEntryPoint>(dlsym(FHandle, Name));
    if (Entry == nullptr && Required)
        throw EPackageError("Package " + FPath.string() + " does not export " + Name);
    return Entry;
}

// Classes and palette entries whose metaclass lives in this library would dangle once it is
// unloaded.
void TPackage::Forget() noexcept {
    const void* Base = ModuleBase(reinterpret_cast<const void*>(FFinalize));
    if (Base == nullptr) return;
    auto InPackage = [Base](const TClass& Class) { return ModuleBase(&Class) == Base; };
    UnRegisterComponents(InPackage);
    UnRegisterClasses(InPackage);
}

std::unique_ptr<TPackage> LoadPackage(const std::filesystem::path& Path) {
    return std::make_unique<TPackage>(Path);
}

void UnloadPackage(std::unique_ptr<TPackage> Package) {
    Package.reset();
}

} // namespace vesk
