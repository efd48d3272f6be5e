#pragma once
// A console program's wait on Windows: standard input, the thread's messages and a request to quit
// (Ctrl-C, Ctrl-Break, the console closing), whichever comes first. Neither a pipe nor a console
// can be waited on with the message queue, so a thread of its own reads standard input and an
// event says when something waits; on Linux a program polls standard input beside MessageFd.
#include "vesk/Export.h"

#include <string>

namespace vesk::desktop {

enum class InputState { Some, None, Ended };

// Appends what standard input has brought to Into: Some when it took anything, None when nothing
// waits, Ended once the input has ended and all of it was taken. Never blocks; the first call
// (or the first wait for input) starts the reading thread, which reads until the process ends.
VESK_API InputState TakeInput(std::string& Into);

// From now on a request to quit no longer ends the process: WaitConsole reports it.
VESK_API void TakeQuitRequests();

enum class ConsoleEvent { Input, Messages, Quit };

// Waits for input (while Input, which a caller stops asking for once TakeInput said Ended), for a
// message for this thread (while Messages) and for a request to quit (once TakeQuitRequests was
// called). Handles nothing; a message is reported as waiting when one is in the queue, seen or not.
VESK_API ConsoleEvent WaitConsole(bool Input, bool Messages);

} // namespace vesk::desktop
