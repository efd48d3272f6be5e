#pragma once
// Why the last failing call of this thread failed, as a line a tool can print.
#include "vesk/Export.h"
#include <string>

namespace vesk::desktop {

VESK_API std::string LastError();

} // namespace vesk::desktop
