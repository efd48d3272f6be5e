#pragma once
// The buffers a thread reads its messages into, one for each nesting depth, so that a nested
// message never overwrites the data of the one it interrupts. A depth's buffer is made the first
// time the thread reaches it and kept, with another for a mailbox's requests.
#include "linux/Frame.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vesk::desktop {

class ReceiveBuffers {
public:
    // Large enough for any frame whose data travels inline.
    static constexpr size_t kSize = sizeof(frame::RequestHeader) + frame::kMaxInlineData;

    // For what is read from a socket at depth.
    std::byte* At(size_t Depth) { return Get(socket_, Depth); }
    // For what is taken from a mailbox at depth, which may be handled before what was just read
    // from the socket (Mailbox.h).
    std::byte* MailboxAt(size_t Depth) { return Get(mailbox_, Depth); }

private:
    using Buffers = std::vector<std::unique_ptr<std::byte[]>>;
    static std::byte* Get(Buffers& Kept, size_t Depth);

    Buffers socket_, mailbox_;
};

} // namespace vesk::desktop
