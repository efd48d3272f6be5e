/*
 * Adds buffers until depth has one; those handed out stay put, as the vector moves only pointers.
 */
#include "linux/ReceiveBuffers.h"

namespace vesk::desktop {

std::byte* ReceiveBuffers::Get(Buffers& Kept, size_t Depth) {
    while (Kept.size() <= Depth) Kept.push_back(std::make_unique_for_overwrite<std::byte[]>(kSize));
    return Kept[Depth].get();
}

} // namespace vesk::desktop
