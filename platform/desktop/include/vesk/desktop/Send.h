#pragma once
// Synchronous sends.
//
// A send returns when the receiver has handled the message, with the receiver's Result. To a
// window of the calling thread it is a plain call of the window's procedure. To any other window
// it writes one frame to the window's socket over a connection this thread keeps open for that
// window, and waits for the reply frame carrying the request's sequence number. A thread keeps at
// most 1024 such connections, or half the process's descriptor limit if that is less; past that
// the least recently used one that no send waits on is closed, to be opened again when needed.
//
// The wait is one small loop: until my reply arrives or my deadline passes. Meanwhile everything
// else that arrives goes through the normal handling: messages that other threads and processes
// send to this thread's windows are handled nested inside the wait (so a peer that answers by
// sending back is heard before the send returns), unless the send is SMTO_BLOCK, which handles
// none and leaves them for the next pump. Replies that belong to an outer send on the same
// connection are recorded for it; replies nobody waits for any more are thrown away.
//
// Before the wait sleeps it may spin: a sleeping thread takes most of a short round trip to be
// woken, so a send whose replies from that window came within microseconds lately watches for
// the reply without a system call for a while first, up to 100 microseconds, and WaitMessage
// likewise for the next message (MessageLoop.h). How long follows the recent waits; a spin that
// came to nothing backs off for up to 64 waits; none spins on a thread that can run on one CPU
// only. A peer that last waited on this thread's CPU could answer only once the spin stops: a
// send whose replies from it came within 25 microseconds lately first moves to another CPU that
// the thread may run on (its affinity left as it was), which keeps the pair on two CPUs while
// both spin, and otherwise does not spin; WaitMessage does not spin while the last request came
// from a thread on its CPU. A spin never passes the deadline, does not start while messages for
// this thread wait, and ends the moment one arrives, so nested handling never waits for it. The
// environment variable VESK_SPIN, read once per process, makes every such wait spin the whole 100
// microseconds ("always") or none ("never"). From 20 microseconds on, a spin also yields the CPU
// every microsecond or so: a peer that the kernel has put on its CPU meanwhile can then answer.
//
// While both ends spin, the exchange needs no system call at all: each connection whose replies
// come quickly gets a mailbox of memory shared by the pair, and a request goes there instead of the
// socket while its window's thread spins for its next message, as its reply does while the sender
// spins for it. Only a send that is the only one waiting on its connection writes to the box, so
// that it overtakes nothing in the socket; what a box holds is copied out and checked as a frame
// before it is used.
//
// Time-outs cancel what has not started: the frame carries its deadline on the system-wide
// monotonic clock, and a receiver drops a frame whose deadline has passed. A message already
// taken up runs to completion and its late reply is discarded; the next send to that window
// waits behind it like any other.
//
// Failures are immediate where nothing can come: a target that is not a window (0, unknown, a
// destroyed window, a socket left behind by a dead process), a receiver that dies or destroys its
// window while we wait, under SMTO_ABORTIFHUNG a receiver that counts as hung (MessageLoop.h),
// whose message is then never sent, and a receiver with no descriptor free for a large
// WM_COPYDATA's data (MessageLoop.h). LastError says which.
//
// HWND_BROADCAST reaches every window of the desktop, the sender's own included (called
// directly). The frame goes out to all receivers first and the replies are collected after, so a
// broadcast costs about one round trip and each window may use the whole time-out. Connections it
// had to open are kept for the next broadcast while broadcasts follow one another, and closed
// once none has come for 100 ms (when the thread next pumps or waits), or when the broadcast
// returns on a thread without windows; unless a send to the same window meanwhile kept one. The
// descriptors of a thread do not grow with the number of windows on the desktop. Writing to
// many windows is mostly the kernel waking each receiver: with CPUs to spare (as for a spin), a
// process's first broadcast to two dozen windows or more starts two helper threads, which block
// every signal and from then on write a share of each such broadcast beside the sending thread.
//
// WM_COPYDATA carries the cbData bytes at lpData, at most 16 MiB (more is refused before anything
// is sent): written straight from the sender's memory, read once into the receiver's buffer, which
// its COPYDATASTRUCT points at while it handles the message. Beyond 64 KiB they travel in a sealed
// memory file, which from 2 MiB on the receiver maps privately instead of copying.
// A frame that must wait for room in the receiver's socket takes a copy first: whatever a nested
// procedure writes at lpData meanwhile is not what this send carries.
//
// On Windows all of this is user32's, with the same rules: a message not yet taken up when its
// send times out is never handled, and a receiver that user32 judges hung fails a send under
// SMTO_ABORTIFHUNG at once (LastError says "not responding"). user32 refuses a WM_COPYDATA without
// an envelope, which the Linux desktop hands on as it came. Wine adds two limits of its own: it
// keeps message numbers from 0x80000000 up for its own messages (a send of one returns non-zero
// with Result 0 and never reaches the procedure; 0x80000000 destroys the target window), and it
// hands the receiving thread a WM_COPYDATA's bytes on that thread's stack, so a receiver takes no
// more than its stack holds: a bare one 2081240 bytes with the linker's default reserve of 2 MiB,
// 16 MiB with a reserve of 32 MiB (-Wl,--stack,0x2000000).
#include "vesk/Export.h"
#include "vesk/desktop/Types.h"

#include <chrono>
#include <vector>

namespace vesk::desktop {

// Waits as long as it takes, handling messages sent to this thread meanwhile. Returns the
// receiver's Result; 0 when the message could not be delivered. A broadcast returns 1.
VESK_API LRESULT SendMessageA(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);

// Non-zero when delivered, with the receiver's Result in *Result (may be null); 0 on time-out, on a
// hung receiver under SMTO_ABORTIFHUNG, or when the target is not a window. A broadcast returns
// non-zero and stores 1.
VESK_API LRESULT SendMessageTimeoutA(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                     UINT Flags, UINT TimeoutMs, DWORD_PTR* Result);

// One window's answer to WM_QUERYENDSESSION.
struct EndSessionAnswer {
    HWND Window;
    bool Delivered;
    LRESULT Result;
};

// Sends WM_QUERYENDSESSION to every window of the desktop, all at once, each with the whole
// time-out, and reports every answer, in the order of the windows' handles.
VESK_API std::vector<EndSessionAnswer> QueryEndSession(std::chrono::milliseconds Timeout);

} // namespace vesk::desktop
