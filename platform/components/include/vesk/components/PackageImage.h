#pragma once
// What a package carries besides its code, in the form its loader reads: a table of resources
// (blocks of read-only bytes found by type and name, as the platform's resources are) and, in
// some packages, the table of their units with each unit's initialization and finalization.
//
// A package exports the resource table as the data symbol PackageResources. The tables are plain
// constant data, so a package compiled by another tool chain lays them out the same way.
#include <cstdint>

// What a package exports for its loader: C names, visible outside the package.
#if defined(_WIN32)
#define VESK_PACKAGE_EXPORT extern "C" __declspec(dllexport)
#else
#define VESK_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vesk {

// Resource types, numbered as the platform numbers them.
inline constexpr uint16_t RT_BITMAP = 2;
inline constexpr uint16_t RT_ICON = 3;
inline constexpr uint16_t RT_RCDATA = 10;
inline constexpr uint16_t RT_GROUP_ICON = 14;
inline constexpr uint16_t RT_VERSION = 16;

struct TResource {
    uint16_t Type;
    const char* Name; // "TVESKCLIENT"; a number is written "#1"
    const void* Data;
    uint32_t Size;
};

struct TResourceTable {
    uint32_t Count;
    const TResource* Resources;
};

using TUnitProcedure = void (*)();

// One unit of a package; either procedure may be null.
struct TUnitEntry {
    TUnitProcedure Initialization;
    TUnitProcedure Finalization;
};

// What GetPackageInfoTable returns: the package's units in its order.
struct TPackageInfoTable {
    uint32_t UnitCount;
    const TUnitEntry* Units;
};

// A module as the run-time library keeps it in its list of modules: what a package of the first
// tool chain registers from its library entry point (RegisterModule in Package.h).
struct TLibModule {
    const char* Name;
};

} // namespace vesk
