#pragma once
// The chat programs' main loop: the lines typed on standard input and the messages of the desktop,
// each handled as it comes, so the components keep receiving while the user types.
#include <functional>
#include <string>

namespace chat {

// Calls Command for each line until it answers false or the input ends. An Exception that a
// command raises is printed and the loop goes on.
void RunConsole(const std::function<bool(const std::string& Line)>& Command);

// Prints one line of the program's transcript at once, even into a pipe.
void Say(const std::string& Line);

} // namespace chat
