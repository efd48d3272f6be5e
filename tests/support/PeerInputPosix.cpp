/*
 * Reads and waits on descriptor 0 with poll and read, so bytes go straight into the caller's
 * string.
 */
#include "PeerInput.h"

#include "vesk/desktop/MessageLoop.h"

#include <poll.h>
#include <unistd.h>

namespace vesk::test {

InputState ReadInput(std::string& Into, bool Block) {
    pollfd In{0, POLLIN, 0};
    if (!Block && poll(&In, 1, 0) <= 0) return InputState::None;
    char Chunk[65536];
    ssize_t Got = read(0, Chunk, sizeof Chunk);
    if (Got <= 0) return InputState::Ended;
    Into.append(Chunk, static_cast<size_t>(Got));
    return InputState::Some;
}

bool WaitForInputOrMessages(bool Messages) {
    // poll skips a negative descriptor and leaves its revents zero, so without Messages the answer
    // is false.
    pollfd Fds[2] = {{0, POLLIN, 0}, {Messages ? desktop::MessageFd() : -1, POLLIN, 0}};
    return poll(Fds, 2, -1) > 0 && (Fds[1].revents & POLLIN);
}

} // namespace vesk::test
