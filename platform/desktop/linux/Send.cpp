#include "vesk/desktop/Send.h"

#include "linux/Broadcast.h"
#include "linux/Connect.h"
#include "linux/Dispatch.h"
#include "linux/Failure.h"
#include "linux/HandleText.h"
#include "linux/Wait.h"

#include <unistd.h>

namespace vesk::desktop {

namespace {

bool SendToWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                  TimePoint deadline, LRESULT& result) {
    ThreadState& thread = Thread();
    if (std::shared_ptr<WindowRecord> own = thread.Windows.Find(window)) {
        TMessage message{msg, wParam, lParam, 0};
        Deliver(thread, *own, message, getpid());
        result = message.Result;
        return true;
    }
    std::shared_ptr<Connection> connection = ConnectionTo(window);
    if (!connection || ((flags & SMTO_ABORTIFHUNG) && ReceiverHung(*connection))) return false;
    OutgoingMessage message;
    if (!message.Prepare(msg, wParam, lParam, deadline)) return false;
    PendingSend send{connection, &message};
    PendingSend* sends[] = {&send};
    Awaiting awaiting(thread, sends);
    StartSend(thread, send);
    AwaitReplies(thread, sends, deadline, !(flags & SMTO_BLOCK) && thread.MayTakeMessages());
    if (send.State == SendState::TimedOut)
        return Fail("window " + HandleText(window) + " did not answer in time");
    result = send.Result;
    return send.State == SendState::Replied;
}

bool Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, TimePoint deadline,
          LRESULT& result) {
    if (window != HWND_BROADCAST)
        return SendToWindow(window, msg, wParam, lParam, flags, deadline, result);
    result = 1;
    return Broadcast(msg, wParam, lParam, flags, deadline);
}

} // namespace

LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    return Send(window, msg, wParam, lParam, SMTO_NORMAL, kNoDeadline, result) ? result : 0;
}

LRESULT SendMessageTimeoutA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, DWORD_PTR* result) {
    LRESULT answer = 0;
    bool delivered = Send(window, msg, wParam, lParam, flags,
                          DeadlineAfter(std::chrono::milliseconds(timeoutMs)), answer);
    if (result) *result = delivered ? DWORD_PTR(answer) : 0;
    return delivered ? 1 : 0;
}

} // namespace vesk::desktop
