#include "linux/Broadcast.h"

#include "linux/Connect.h"
#include "linux/Dispatch.h"
#include "linux/Wait.h"
#include "linux/WindowFiles.h"

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace vesk::desktop {

namespace {

// Connections to windows no longer listed are of no more use; without this a long-lived
// broadcaster would keep one descriptor for every window it ever saw.
void ForgetVanishedWindows(ThreadState& Thread, const std::vector<HWND>& Listed) {
    for (HWND Window : Thread.Outgoing.Windows()) {
        if (std::binary_search(Listed.begin(), Listed.end(), Window)) continue;
        std::shared_ptr<Connection> Kept = Thread.Outgoing.Find(Window);
        if (Kept->Waiting > 0) continue;
        Thread.NoteWindowGone(Window);
        Thread.Outgoing.Close(*Kept);
    }
}

void CallOwnWindows(ThreadState& Thread, const std::vector<HWND>& Own, TMessage Sent,
                    std::vector<EndSessionAnswer>& Answers) {
    for (HWND Window : Own) {
        std::shared_ptr<WindowRecord> Record = Thread.Windows.Find(Window);
        if (!Record) continue; // destroyed by an earlier procedure
        TMessage Message = Sent;
        Deliver(Thread, *Record, Message, getpid());
        Answers.push_back({Window, true, Message.Result});
    }
}

// Writes the message to every connection first, then calls this thread's own windows (callOwn),
// then collects the replies. A receiver that is hung, under SMTO_ABORTIFHUNG, gets nothing.
template <typename TCallOwn>
void Exchange(ThreadState& Thread, const std::vector<std::shared_ptr<Connection>>& Connections,
              OutgoingMessage& Message, UINT Flags, TimePoint Deadline,
              std::vector<EndSessionAnswer>& Answers, TCallOwn CallOwn) {
    auto Sends = std::make_unique<PendingSend[]>(Connections.size());
    std::vector<PendingSend*> Others;
    for (const auto& Connection : Connections) {
        if ((Flags & SMTO_ABORTIFHUNG) && ReceiverHung(*Connection)) {
            Answers.push_back({Connection->Window, false, 0});
            continue;
        }
        PendingSend& Send = Sends[Others.size()];
        Send = {Connection, &Message};
        Others.push_back(&Send);
    }
    Awaiting Awaiting(Thread, Others);
    for (PendingSend* Send : Others) StartSend(Thread, *Send);
    CallOwn();
    AwaitReplies(Thread, Others, Deadline, !(Flags & SMTO_BLOCK) && Thread.MayTakeMessages());
    for (PendingSend* Send : Others)
        Answers.push_back({Send->To->Window, Send->State == SendState::Replied, Send->Result});
}

// A connection opened for this broadcast alone is closed once it is over, so that a thread does
// not keep a descriptor for every window it ever broadcast to; unless a send to that window
// meanwhile kept it, or an outer broadcast still waits on it (and closes it after).
void CloseTemporaries(ThreadState& Thread, const std::vector<std::shared_ptr<Connection>>& Used) {
    for (const auto& Connection : Used)
        if (Connection->Temporary && Connection->Waiting == 0) Thread.Outgoing.Close(*Connection);
}

} // namespace

bool SendToAll(UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags, TimePoint Deadline,
               std::vector<EndSessionAnswer>& Answers) {
    ThreadState& Thread = ThisThread();
    std::vector<HWND> Listed, Own;
    if (!ListWindowFiles(Listed)) return false;
    ForgetVanishedWindows(Thread, Listed);
    OutgoingMessage Message;
    if (!Message.Prepare(Msg, WParam, LParam, Deadline)) return false;
    std::vector<std::shared_ptr<Connection>> Used;
    for (HWND Window : Listed) {
        if (Thread.Windows.Contains(Window)) {
            Own.push_back(Window);
        } else if (auto Connection = ConnectionTo(Window, Purpose::Broadcast)) {
            Used.push_back(std::move(Connection));
        } // else gone meanwhile, or the remains of a dead process
    }
    Exchange(Thread, Used, Message, Flags, Deadline, Answers, [&] {
        CallOwnWindows(Thread, Own, TMessage{Msg, WParam, LParam, 0}, Answers);
    });
    CloseTemporaries(Thread, Used);
    return true;
}

bool Broadcast(UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags, TimePoint Deadline) {
    std::vector<EndSessionAnswer> Answers;
    return SendToAll(Msg, WParam, LParam, Flags, Deadline, Answers);
}

std::vector<EndSessionAnswer> QueryEndSession(UINT TimeoutMs) {
    std::vector<EndSessionAnswer> Answers;
    SendToAll(WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL,
              DeadlineAfter(std::chrono::milliseconds(TimeoutMs)), Answers);
    std::sort(
        Answers.begin(), Answers.end(),
        [](const EndSessionAnswer& A, const EndSessionAnswer& B) { return A.Window < B.Window; });
    return Answers;
}

} // namespace vesk::desktop
