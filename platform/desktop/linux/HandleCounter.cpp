/*
 * Draws the next window handle from a counter file; its lock, held until return, keeps two
 * processes from drawing the same one.
 */
#include "linux/HandleCounter.h"

#include "linux/Failure.h"
#include "linux/LockedFile.h"
#include "linux/WindowTable.h"

#include <cstdint>
#include <unistd.h>

namespace vesk::desktop {

HWND NextWindowHandle() {
    LockedFile Counter("handles");
    if (Counter.Fd() < 0) return 0;
    uint32_t Next = 0;
    ssize_t Got = pread(Counter.Fd(), &Next, sizeof Next, 0);
    if (Got < 0) return FailErrno("cannot read the handle counter"), 0;
    // An empty file is a counter not yet used.
    if (Got == 0) Next = kFirstHandle;
    if (Got != 0 && Got != sizeof Next) return Fail("the handle counter is damaged"), 0;
    if (Next < kFirstHandle || Next >= kHandleLimit)
        return Fail("the desktop has no window handles left"), 0;
    // Grown before the counter moves, so a failure here uses up no handle.
    if (!GrowWindowTable(Next)) return 0;
    uint32_t After = Next + 1;
    // Written before the owner is recorded: if recording fails, the number is skipped, not given
    // again.
    if (pwrite(Counter.Fd(), &After, sizeof After, 0) != sizeof After)
        return FailErrno("cannot write the handle counter"), 0;
    return RecordWindowOwner(Next, getpid()) ? Next : 0;
}

} // namespace vesk::desktop
