#pragma once
// The message loop of a thread.
//
// Every window belongs to the thread that created it, and every message sent to it from another
// thread or process waits in that window's socket until its thread takes it up. A thread takes
// messages in exactly two places: when it pumps (ProcessMessages), and while one of its own sends
// waits for a reply (see Send.h), which is how a peer's answer gets handled "inside" the send
// that provoked it. There is no queue of our own and no thread of our own: the kernel's socket
// buffers are the queue, and the caller's thread is the only one that ever runs a procedure.
//
// The loop is not a main loop. It owns no timers and never blocks on its own; an application
// drives it however it likes: WaitMessage and ProcessMessages in a loop of its own, or MessageFd
// in its poll/epoll/event library (on Windows, the thread's message queue), calling
// ProcessMessages when it turns readable.
//
// Nesting: a procedure may send, and while that send waits, messages for this thread's windows
// are handled nested inside it, up to kMaxNestingDepth messages deep. A send made at that depth
// waits as under SMTO_BLOCK, and ProcessMessages there takes nothing, so that a burst of senders
// cannot grow the stack without bound: what arrives meanwhile waits in its socket, to be taken up
// once the depth falls or cancelled by its own deadline. Each level has its own receive buffer,
// made the first time the thread reaches that depth and kept, so a nested message never
// overwrites the data of the one it interrupts. A message whose sender has already given up (its
// deadline passed before we took it up) is dropped unhandled.
//
// Responsiveness: a thread that goes 5 seconds neither waiting for its messages nor taking them
// counts as hung, and senders under SMTO_ABORTIFHUNG fail at once instead of queueing behind it;
// their message is never handled. That is a separate mechanism from time-outs: a thread busy for
// a second is slow, not hung. A thread that waits in a poll of its own on MessageFd is idle, not
// hung, and shows it: while a thread has windows, its MessageFd also turns readable every third
// of those 5 seconds, and the ProcessMessages that this calls for (which then handles nothing)
// counts as taking its messages. WaitMessage and the waits of sends sleep through it. The
// environment variable VESK_HUNG_AFTER_MS, read by senders and receivers alike, sets another
// threshold in milliseconds, so that tests of hung receivers need not wait 5 seconds.
//
// Out of descriptors: a thread whose process has none left to accept a new connection with neither
// spins nor drops it. The connection waits in the window's socket, LastError says why, and it is
// taken within 50 ms of a descriptor freeing; what comes over connections already taken is handled
// as ever, but for a WM_COPYDATA too large for a frame, whose data needs a descriptor of its own:
// its sender is told at once that it was not handled.
//
// On Windows all of this is user32's own: the thread's message queue is the queue, user32 nests
// the messages sent to a waiting thread without a bound of ours (ProcessMessages still takes
// nothing kMaxNestingDepth deep), and whether a thread is hung is its judgement, not
// VESK_HUNG_AFTER_MS.
#include "vesk/Export.h"
#include "vesk/desktop/Types.h"

#include <chrono>

namespace vesk::desktop {

// How many messages from other threads a thread handles nested inside one another at most. Far
// more than any protocol of request and answer needs.
inline constexpr int kMaxNestingDepth = 32;

// Handles the messages now waiting for this thread's windows, each connection's first in line;
// never blocks. What arrives meanwhile is left for the next call. Then tells the windows of the
// windows that have gone (SetWindowGoneHandler, Window.h). Returns how many messages were handled
// (messages dropped as cancelled or malformed do not count, nor do the windows that have gone).
// Called kMaxNestingDepth messages deep, it takes nothing and returns 0.
VESK_API int ProcessMessages();

// Waits until a message for this thread is waiting or the time-out passes; returns at once when
// one already waits. True when one is waiting. Handles nothing, on Windows neither: user32's wait
// only wakes. When messages came within microseconds lately, it spins for the next one a while
// before it sleeps (see Send.h). Under kWaitForever it waits for a message alone, and the kernel
// keeps no timer for the wait.
VESK_API bool WaitMessage(std::chrono::milliseconds Timeout);

// The time-out of a wait that only a message ends.
inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

#if !defined(_WIN32)
// What an outside loop waits on for this thread's messages. Readable while this thread has
// messages waiting, or anything else for ProcessMessages to settle (a late reply, a peer that went
// away, the responsiveness tick). Owned by the desktop: poll it, never close it. Windows has no
// such descriptor: there an outside loop waits on the thread's own message queue, as
// MsgWaitForMultipleObjects does.
VESK_API int MessageFd();
#endif

// Whether this backend knows which process sent a message. The Linux desktop does; user32 never
// says, so on Windows MessageSenderProcess is 0 for a message from another thread, and
// MessageSentByOwnerOf takes a claimed sender as the platform gives it.
VESK_API bool KnowsMessageSender();

// The process that sent the message this thread is handling now: this process for a send from
// this thread itself, 0 when no message is being handled or the sender is not known.
VESK_API ProcessId MessageSenderProcess();

// Whether window is a live window of MessageSenderProcess(), so that a message claiming to come
// from window can be believed; false when no message is being handled. Answered from the window's
// record on the desktop, which each process maps a part at a time: no connection, and no system
// call once the part that holds window is mapped. Without KnowsMessageSender, any window but 0 is
// believed: a forger could name a live window as easily, and asking costs a round trip.
VESK_API bool MessageSentByOwnerOf(HWND Window);

} // namespace vesk::desktop
