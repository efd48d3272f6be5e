#pragma once
// What the tool asks of the operating system besides the desktop, in a POSIX and a Windows form.
#include "vesk/desktop/Types.h"

#include <cstddef>
#include <ctime>
#include <string>

namespace vesk::tool {

desktop::ProcessId ThisProcess();

// The name of the program that a process runs, "" when it has gone or cannot be asked.
std::string ProgramName(desktop::ProcessId Pid);

std::tm LocalTime(std::time_t Seconds);

// Writes all of Text to standard output; false when its reader has gone.
bool WriteOut(std::string_view Text);

// Where the desktop is, for a user to read; "" and LastError's reason when it cannot be used.
std::string DesktopName();

} // namespace vesk::tool
