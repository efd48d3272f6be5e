#include "linux/HandleCounter.h"

#include "linux/Failure.h"
#include "linux/LockedFile.h"
#include "linux/WindowTable.h"

#include <cstdint>
#include <unistd.h>

namespace vesk::desktop {

HWND NextWindowHandle() {
    LockedFile counter("handles");
    if (counter.Fd() < 0) return 0;
    uint32_t next = 0;
    ssize_t got = pread(counter.Fd(), &next, sizeof next, 0);
    if (got < 0) return FailErrno("cannot read the handle counter"), 0;
    if (got == 0) next = kFirstHandle;
    if (got != 0 && got != sizeof next) return Fail("the handle counter is damaged"), 0;
    if (next < kFirstHandle || next >= kHandleLimit)
        return Fail("the desktop has no window handles left"), 0;
    if (!GrowWindowTable(next)) return 0;
    uint32_t after = next + 1;
    if (pwrite(counter.Fd(), &after, sizeof after, 0) != sizeof after)
        return FailErrno("cannot write the handle counter"), 0;
    return RecordWindowOwner(next, getpid()) ? next : 0;
}

} // namespace vesk::desktop
