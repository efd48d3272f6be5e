// A package's information read from arbitrary text: it is read, or refused with an
// EPackageError that names the line; nothing crashes and nothing is read out of bounds. What is
// read holds only what the text said.
#include "vesk/components/Package.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    TPackageInfo Info;
    try {
        ReadPackageInfo(Text, Info);
    } catch (const EPackageError& E) {
        if (E.Message().rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    for (const TPackageUnit& Unit : Info.Units)
        if (Unit.Name.empty() || Text.find(Unit.Name) == std::string_view::npos) std::abort();
    return 0;
}
