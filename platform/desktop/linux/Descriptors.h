#pragma once
// Running short of descriptors. A window that cannot accept a waiting connection (the process is
// at its descriptor limit) must neither spin on its listener, which stays readable, nor lose what
// waits there. Three steps, in order: an idle kept connection of this thread gives up its
// descriptor; else the process's reserve descriptor does; else the thread stops listening, says
// why in LastError, and tries again every kListenRetry until a descriptor has freed, taking the
// reserve back first.
#include "linux/Clock.h"
#include "linux/ThreadState.h"

namespace vesk::desktop {

inline constexpr std::chrono::milliseconds kListenRetry{50};

// Whether errno says that no descriptor (or no memory for one) is left.
bool OutOfDescriptors(int Error);

// Holds the process's reserve descriptor, if it does not already; false when none is free.
bool TakeReserve();

// accept4 on listener, making room as above when no descriptor is left. The descriptor, or -1 with
// errno.
int AcceptMakingRoom(ThreadState& Thread, int Listener);

// Stops watching this thread's listeners until a descriptor frees; window is the one that could
// not accept, for LastError.
void PauseListeners(ThreadState& Thread, HWND Window);

// At a tick while paused: listens again once the reserve could be taken back.
void ResumeListeners(ThreadState& Thread);

} // namespace vesk::desktop
