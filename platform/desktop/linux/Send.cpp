/*
 * Sends a message to one window, or hands it to Broadcast, and waits for the outcome. A window of
 * the calling thread gets its message by a direct call; any other gets a request over its
 * connection, followed by a short spin and then a full wait. Both public calls go through Send and
 * differ in their deadline and in how they show failure.
 */
#include "vesk/desktop/Send.h"

#include "vesk/desktop/LastError.h"

#include "linux/Broadcast.h"
#include "linux/Connect.h"
#include "linux/Dispatch.h"
#include "linux/Failure.h"
#include "linux/HandleText.h"
#include "linux/MonitorReports.h"
#include "linux/Wait.h"

#include <unistd.h>

namespace vesk::desktop {

namespace {

bool SendToWindow(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags,
                  TimePoint Deadline, LRESULT& Result) {
    ThreadState& Thread = ThisThread();
    // The thread's own window is served here and now, as waiting for a reply from oneself could
    // not end. Flags and Deadline play no part on this path.
    if (std::shared_ptr<WindowRecord> Own = Thread.Windows.Find(Window)) {
        TMessage Message{Msg, WParam, LParam, 0};
        Deliver(Thread, *Own, Message, getpid());
        Result = Message.Result;
        return true;
    }
    std::shared_ptr<Connection> Connection = ConnectionTo(Window);
    // The hung check comes before anything is written, so a hung receiver is not left with a
    // request from this call.
    if (!Connection || ((Flags & SMTO_ABORTIFHUNG) && ReceiverHung(*Connection))) return false;
    OutgoingMessage Message;
    if (!Message.Prepare(Msg, WParam, LParam, Deadline)) return false;
    // Send points at Message, and Awaiting at Sends, so this order of declaration has each
    // destroyed before what it refers to.
    PendingSend Send{Connection, &Message};
    PendingSend* Sends[] = {&Send};
    Awaiting Awaiting(Thread, Sends);
    bool HandleMessages = !(Flags & SMTO_BLOCK) && Thread.MayTakeMessages();
    // Read before the request goes out; taken later, the count might already include a quick
    // reply.
    Pulse::Word Answers = Connection->Pulse.Answers();
    TimePoint Start = MonotonicClock::now();
    StartSend(Thread, Send);
    SpinForReply(Thread, Send, Answers, Deadline, HandleMessages);
    AwaitReplies(Thread, Sends, Deadline, HandleMessages);
    if (Send.State == SendState::TimedOut)
        return Fail("window " + HandleText(Window) + " did not answer in time");
    // Only an answered send yields a round trip to learn from.
    if (Send.State == SendState::Replied)
        Connection->ReplyTime.Learn(MonotonicClock::now() - Start);
    Result = Send.Result;
    return Send.State == SendState::Replied;
}

// Out of line, so that the unwatched send stays as small as it was.
[[gnu::noinline]] bool WatchedSendToWindow(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                           UINT Flags, TimePoint Deadline, LRESULT& Result) {
    SendReport Report;
    Report.Sent(Window, Msg, WParam, LParam);
    bool Delivered = SendToWindow(Window, Msg, WParam, LParam, Flags, Deadline, Result);
    // LastError is read only after a failure, since on success it may hold an older message.
    Report.Returned(Delivered, Result, Delivered ? std::string() : LastError());
    return Delivered;
}

// Inline in both of its callers, so that an unwatched send pays the check alone.
[[gnu::always_inline]] inline bool Send(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                        UINT Flags, TimePoint Deadline, LRESULT& Result) {
    if (Window != HWND_BROADCAST) {
        if (SendReport::Wanted())
            return WatchedSendToWindow(Window, Msg, WParam, LParam, Flags, Deadline, Result);
        return SendToWindow(Window, Msg, WParam, LParam, Flags, Deadline, Result);
    }
    // A broadcast has no single window's result, so success shows as 1.
    Result = 1;
    return Broadcast(Msg, WParam, LParam, Flags, Deadline);
}

} // namespace

LRESULT SendMessageA(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    LRESULT Result = 0;
    // A failure gives 0, which a window may also answer; SendMessageTimeoutA tells the two apart.
    return Send(Window, Msg, WParam, LParam, SMTO_NORMAL, kNoDeadline, Result) ? Result : 0;
}

LRESULT SendMessageTimeoutA(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags,
                            UINT TimeoutMs, DWORD_PTR* Result) {
    LRESULT Answer = 0;
    // The time-out becomes one fixed point in time here, so connecting and waiting draw on the
    // same allowance.
    bool Delivered = Send(Window, Msg, WParam, LParam, Flags,
                          DeadlineAfter(std::chrono::milliseconds(TimeoutMs)), Answer);
    if (Result) *Result = Delivered ? DWORD_PTR(Answer) : 0;
    return Delivered ? 1 : 0;
}

} // namespace vesk::desktop
