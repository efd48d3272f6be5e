#pragma once
// The chat programs' main loop: the lines typed on standard input and the messages of the desktop,
// each handled as it comes, so the components keep receiving while the user types.
#include "vesk/components/Exception.h"

#include <functional>
#include <string>

namespace chat {

// From now on SIGINT and SIGTERM no longer end the program where it stands: RunConsole takes them
// for the line "/quit", so that the program leaves as that line makes it leave.
void QuitOnSignals();

// Calls Command for each line until it answers false or the input ends. An Exception that a
// command raises is printed and the loop goes on.
void RunConsole(const std::function<bool(const std::string& Line)>& Command);

// What went wrong, for a user: the exception's message, and the desktop's reason when the desktop
// refused the program its window.
std::string Explained(const vesk::Exception& E);

// Prints one line of the program's transcript at once, even into a pipe.
void Say(const std::string& Line);

} // namespace chat
