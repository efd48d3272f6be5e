#pragma once
// The classes that a program's copy of the framework knows from the start: those of the library
// it is part of. The class registry takes them in before its first look-up, so that a form file or
// a received component can name them however the program is linked. No static initialiser
// registers them: a static archive drops an object that nothing but its initialiser uses.
//
// Defined once in each program: by the library, or as none where the framework is linked alone.
#include "vesk/components/Class.h"

#include <vector>

namespace vesk {

std::vector<const TClass*> BuiltInClasses();

} // namespace vesk
