#pragma once
// Why the last failing call of this thread failed, as a line a tool can print.
#include <string>

namespace vesk::desktop {

std::string LastError();

} // namespace vesk::desktop
