#pragma once
// The peer's standard input, waited on together with the thread's messages.
#include <string>

namespace vesk::test {

enum class InputState { Some, None, Ended };

// Appends what has arrived to Into: Some when it took anything, None when nothing waits (and
// Block is false), Ended once the input has ended and everything was taken.
InputState ReadInput(std::string& Into, bool Block);

// Waits until input arrives, or with Messages a message for this thread; true when a message
// waits.
bool WaitForInputOrMessages(bool Messages);

} // namespace vesk::test
