#include "vesk/desktop/Send.h"

#include "linux/Broadcast.h"
#include "linux/Connection.h"
#include "linux/Dispatch.h"
#include "linux/Failure.h"
#include "linux/Request.h"
#include "linux/Wait.h"

#include <unistd.h>

namespace vesk::desktop {

namespace {

bool SendToWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                  Nanoseconds deadline, LRESULT& result) {
    ThreadState& thread = Thread();
    if (auto own = thread.Windows.find(window); own != thread.Windows.end()) {
        std::shared_ptr<WindowRecord> record = own->second;
        TMessage message{msg, wParam, lParam, 0};
        Deliver(thread, *record, message, getpid());
        result = message.Result;
        return true;
    }
    std::shared_ptr<Outgoing> connection = ConnectionTo(window);
    if (!connection || ((flags & SMTO_ABORTIFHUNG) && ReceiverHung(*connection))) return false;
    OutgoingMessage message;
    if (!PrepareMessage(message, msg, wParam, lParam, deadline)) return false;
    PendingSend send{connection, &message};
    PendingSend* sends[] = {&send};
    AwaitedSends awaited(thread, sends);
    StartSend(thread, send);
    AwaitReplies(thread, sends, deadline, !(flags & SMTO_BLOCK) && thread.MayTakeMessages());
    if (send.State == SendState::TimedOut)
        return Fail("window " + HandleText(window) + " did not answer in time");
    result = send.Result;
    return send.State == SendState::Replied;
}

bool Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, Nanoseconds deadline,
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
    bool delivered = Send(window, msg, wParam, lParam, flags, DeadlineAfter(timeoutMs), answer);
    if (result) *result = delivered ? DWORD_PTR(answer) : 0;
    return delivered ? 1 : 0;
}

} // namespace vesk::desktop
