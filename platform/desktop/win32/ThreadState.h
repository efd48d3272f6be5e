#pragma once
// What the backend keeps per thread: how deep its window procedures are nested, and how many
// messages they have handled, for ProcessMessages to count.
namespace vesk::desktop {

struct ThreadState {
    int Depth = 0;
    long Handled = 0;
};

ThreadState& ThisThread();

} // namespace vesk::desktop
