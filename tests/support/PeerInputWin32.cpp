// The peer's input as the Windows console's wait gives it.
#include "PeerInput.h"

#include "vesk/desktop/ConsoleWait.h"

namespace vesk::test {

InputState ReadInput(std::string& Into, bool Block) {
    if (Block) desktop::WaitConsole(true, false);
    switch (desktop::TakeInput(Into)) {
    case desktop::InputState::Some:
        return InputState::Some;
    case desktop::InputState::None:
        return InputState::None;
    case desktop::InputState::Ended:
        break;
    }
    return InputState::Ended;
}

bool WaitForInputOrMessages(bool Messages) {
    return desktop::WaitConsole(true, Messages) == desktop::ConsoleEvent::Messages;
}

} // namespace vesk::test
