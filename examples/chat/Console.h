#pragma once
// The chat programs' main loop: the lines typed on standard input and the messages of the desktop,
// each handled as it comes, so the components keep receiving while the user types.
#include "vesk/components/Exception.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace chat {

// From now on SIGINT and SIGTERM no longer end the program where it stands: RunConsole takes them
// for the line "/quit", so that the program leaves as that line makes it leave.
void QuitOnSignals();

// Reads the command line, of at least Least and at most Most words: -h or --help prints Usage
// and gives 0; another option, or a wrong number of words, is told with Usage's first line and
// gives 2; -1 lets the program run.
int CheckArguments(int Argc, char** Argv, int Least, int Most, std::string_view Usage);

// Whether Text is a whole number from Least to Most, put in Value.
bool Number(std::string_view Text, int32_t& Value, int32_t Least, int32_t Most);

// What the console does when its input ends: end, or go on with the desktop's messages alone.
enum class TEndOfInput { Quit, KeepRunning };

// Calls Command for each line until it answers false or, with TEndOfInput::Quit, the input
// ends. An Exception that a command raises is printed and the loop goes on.
void RunConsole(const std::function<bool(const std::string& Line)>& Command,
                TEndOfInput AtEnd = TEndOfInput::Quit);

// Runs one line of RunConsole's: an Exception that the command raises is printed; true when the
// loop goes on.
bool RunLine(const std::function<bool(const std::string& Line)>& Command, const std::string& Line);

// What went wrong, for a user: the exception's message, and the desktop's reason when the desktop
// refused the program its window.
std::string Explained(const vesk::Exception& E);

// Prints one line of the program's transcript at once, even into a pipe.
void Say(const std::string& Line);

} // namespace chat
