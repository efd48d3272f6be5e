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
void ForgetVanishedWindows(ThreadState& thread, const std::vector<HWND>& listed) {
    for (HWND window : thread.Outgoing.Windows()) {
        if (std::binary_search(listed.begin(), listed.end(), window)) continue;
        std::shared_ptr<Connection> kept = thread.Outgoing.Find(window);
        if (kept->Waiting > 0) continue;
        thread.NoteWindowGone(window);
        thread.Outgoing.Close(*kept);
    }
}

void CallOwnWindows(ThreadState& thread, const std::vector<HWND>& own, TMessage sent,
                    std::vector<EndSessionAnswer>& answers) {
    for (HWND window : own) {
        std::shared_ptr<WindowRecord> record = thread.Windows.Find(window);
        if (!record) continue; // destroyed by an earlier procedure
        TMessage message = sent;
        Deliver(thread, *record, message, getpid());
        answers.push_back({window, true, message.Result});
    }
}

// Writes the message to every connection first, then calls this thread's own windows (callOwn),
// then collects the replies. A receiver that is hung, under SMTO_ABORTIFHUNG, gets nothing.
template <typename CallOwn>
void Exchange(ThreadState& thread, const std::vector<std::shared_ptr<Connection>>& connections,
              OutgoingMessage& message, UINT flags, TimePoint deadline,
              std::vector<EndSessionAnswer>& answers, CallOwn callOwn) {
    auto sends = std::make_unique<PendingSend[]>(connections.size());
    std::vector<PendingSend*> others;
    for (const auto& connection : connections) {
        if ((flags & SMTO_ABORTIFHUNG) && ReceiverHung(*connection)) {
            answers.push_back({connection->Window, false, 0});
            continue;
        }
        PendingSend& send = sends[others.size()];
        send = {connection, &message};
        others.push_back(&send);
    }
    Awaiting awaiting(thread, others);
    for (PendingSend* send : others) StartSend(thread, *send);
    callOwn();
    AwaitReplies(thread, others, deadline, !(flags & SMTO_BLOCK) && thread.MayTakeMessages());
    for (PendingSend* send : others)
        answers.push_back({send->To->Window, send->State == SendState::Replied, send->Result});
}

// A connection opened for this broadcast alone is closed once it is over, so that a thread does
// not keep a descriptor for every window it ever broadcast to; unless a send to that window
// meanwhile kept it, or an outer broadcast still waits on it (and closes it after).
void CloseTemporaries(ThreadState& thread, const std::vector<std::shared_ptr<Connection>>& used) {
    for (const auto& connection : used)
        if (connection->Temporary && connection->Waiting == 0) thread.Outgoing.Close(*connection);
}

} // namespace

bool SendToAll(UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, TimePoint deadline,
               std::vector<EndSessionAnswer>& answers) {
    ThreadState& thread = Thread();
    std::vector<HWND> listed, own;
    if (!ListWindowFiles(listed)) return false;
    ForgetVanishedWindows(thread, listed);
    OutgoingMessage message;
    if (!message.Prepare(msg, wParam, lParam, deadline)) return false;
    std::vector<std::shared_ptr<Connection>> used;
    for (HWND window : listed) {
        if (thread.Windows.Contains(window)) {
            own.push_back(window);
        } else if (auto connection = ConnectionTo(window, Purpose::Broadcast)) {
            used.push_back(std::move(connection));
        } // else gone meanwhile, or the remains of a dead process
    }
    Exchange(thread, used, message, flags, deadline, answers, [&] {
        CallOwnWindows(thread, own, TMessage{msg, wParam, lParam, 0}, answers);
    });
    CloseTemporaries(thread, used);
    return true;
}

bool Broadcast(UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, TimePoint deadline) {
    std::vector<EndSessionAnswer> answers;
    return SendToAll(msg, wParam, lParam, flags, deadline, answers);
}

std::vector<EndSessionAnswer> QueryEndSession(UINT timeoutMs) {
    std::vector<EndSessionAnswer> answers;
    SendToAll(WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL,
              DeadlineAfter(std::chrono::milliseconds(timeoutMs)), answers);
    std::sort(
        answers.begin(), answers.end(),
        [](const EndSessionAnswer& a, const EndSessionAnswer& b) { return a.Window < b.Window; });
    return answers;
}

} // namespace vesk::desktop
