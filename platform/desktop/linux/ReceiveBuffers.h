#pragma once
// The buffers a thread reads its messages into, one for each nesting depth, so that a nested
// message never overwrites the data of the one it interrupts. A depth's buffer is made the first
// time the thread reaches it and kept.
#include "linux/Frame.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vesk::desktop {

class ReceiveBuffers {
public:
    // Large enough for any frame whose data travels inline.
    static constexpr size_t kSize = sizeof(frame::RequestHeader) + frame::kMaxInlineData;

    std::byte* At(size_t Depth);

private:
    std::vector<std::unique_ptr<std::byte[]>> buffers_;
};

} // namespace vesk::desktop
