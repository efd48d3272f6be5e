#include "linux/ReceiveBuffers.h"

namespace vesk::desktop {

std::byte* ReceiveBuffers::At(size_t depth) {
    while (buffers_.size() <= depth)
        buffers_.push_back(std::make_unique_for_overwrite<std::byte[]>(kSize));
    return buffers_[depth].get();
}

} // namespace vesk::desktop
