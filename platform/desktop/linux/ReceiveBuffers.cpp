#include "linux/ReceiveBuffers.h"

namespace vesk::desktop {

std::byte* ReceiveBuffers::At(size_t Depth) {
    while (buffers_.size() <= Depth)
        buffers_.push_back(std::make_unique_for_overwrite<std::byte[]>(kSize));
    return buffers_[Depth].get();
}

} // namespace vesk::desktop
