// The framework linked alone, without the library above it, brings no classes of its own.
#include "BuiltInClasses.h"

namespace vesk {

std::vector<const TClass*> BuiltInClasses() {
    return {};
}

} // namespace vesk
