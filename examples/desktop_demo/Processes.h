#pragma once
// The demo's other processes, each this program started again as someone else, and the fresh
// desktop they meet on where the desktop is a directory of the demo's own.
#include <string>

// Starts Program once more with "--as Who"; false when it cannot be started.
bool StartAgain(const char* Program, const char* Who);

// Waits until every process that StartAgain started has ended.
void WaitForOthers();

// Makes a desktop of the demo's own unless VESK_DESKTOP names one; where the desktop is the
// system's (Windows) there is none to make. The path made, "" when none was.
std::string MakeFreshDesktop();
