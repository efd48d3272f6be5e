#include "linux/Broadcast.h"

#include "vesk/desktop/LastError.h"

#include "linux/Connect.h"
#include "linux/Dispatch.h"
#include "linux/FanOut.h"
#include "linux/HandleText.h"
#include "linux/MonitorReports.h"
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

void CallOwnWindows(ThreadState& Thread, const std::vector<HWND>& Own, TMessage Sent, bool Watched,
                    std::vector<EndSessionAnswer>& Answers) {
    for (HWND Window : Own) {
        std::shared_ptr<WindowRecord> Record = Thread.Windows.Find(Window);
        if (!Record) continue; // destroyed by an earlier procedure
        SendReport Report;
        if (Watched) Report.Sent(Window, Sent.Msg, Sent.WParam, Sent.LParam);
        TMessage Message = Sent;
        Deliver(Thread, *Record, Message, getpid());
        Report.Returned(true, Message.Result, {});
        Answers.push_back({Window, true, Message.Result});
    }
}

std::string WhyNotDelivered(const PendingSend& Send) {
    return "window " + HandleText(Send.To->Window) +
           (Send.State == SendState::TimedOut ? " did not answer in time"
                                              : " went away before it answered");
}

// Writes the message to every connection first, then calls this thread's own windows (CallOwn),
// then collects the replies. A receiver that is hung, under SMTO_ABORTIFHUNG, gets nothing.
// When watched, a monitor hears of the message to each window as it goes out (Monitor.h).
template <typename TCallOwn>
void Exchange(ThreadState& Thread, const std::vector<std::shared_ptr<Connection>>& Connections,
              OutgoingMessage& Message, const TMessage& Sent, bool Watched, UINT Flags,
              TimePoint Deadline, std::vector<EndSessionAnswer>& Answers, TCallOwn CallOwn) {
    auto Sends = std::make_unique<PendingSend[]>(Connections.size());
    std::vector<PendingSend*> Others;
    Others.reserve(Connections.size());
    std::vector<SendReport> Reports(Watched ? Connections.size() : 0);
    for (const auto& Connection : Connections) {
        SendReport Report;
        if (Watched) Report.Sent(Connection->Window, Sent.Msg, Sent.WParam, Sent.LParam);
        if ((Flags & SMTO_ABORTIFHUNG) && ReceiverHung(*Connection)) {
            Report.Returned(false, 0, LastError());
            Answers.push_back({Connection->Window, false, 0});
            continue;
        }
        PendingSend& Send = Sends[Others.size()];
        Send = {Connection, &Message};
        if (Watched) Reports[Others.size()] = Report;
        Others.push_back(&Send);
    }
    Awaiting Awaiting(Thread, Others);
    StartSends(Thread, Others);
    CallOwn();
    AwaitReplies(Thread, Others, Deadline, !(Flags & SMTO_BLOCK) && Thread.MayTakeMessages());
    for (size_t I = 0; I < Others.size(); I++) {
        const PendingSend& Send = *Others[I];
        bool Delivered = Send.State == SendState::Replied;
        if (Watched)
            Reports[I].Returned(Delivered, Send.Result, Delivered ? "" : WhyNotDelivered(Send));
        Answers.push_back({Send.To->Window, Delivered, Send.Result});
    }
}

// A connection opened for broadcasts alone is kept for the next while the thread has a tick to
// close it by; unless a send to that window meanwhile kept it for good.
void KeepOrClose(ThreadState& Thread) {
    if (Thread.ThreadPulse.TickFd() < 0) {
        Thread.Outgoing.CloseIdleTemporaries();
        return;
    }
    bool Started = Thread.LastBroadcast == TimePoint{};
    Thread.LastBroadcast = MonotonicClock::now();
    if (Started) Thread.RetuneTick();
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
    Used.reserve(Listed.size());
    Answers.reserve(Answers.size() + Listed.size());
    for (HWND Window : Listed) {
        if (Thread.Windows.Contains(Window)) {
            Own.push_back(Window);
        } else if (auto Connection = ConnectionTo(Window, Purpose::Broadcast)) {
            Used.push_back(std::move(Connection));
        } // else gone meanwhile, or the remains of a dead process
    }
    TMessage Sent{Msg, WParam, LParam, 0};
    bool Watched = SendReport::Wanted();
    Exchange(Thread, Used, Message, Sent, Watched, Flags, Deadline, Answers,
             [&] { CallOwnWindows(Thread, Own, Sent, Watched, Answers); });
    KeepOrClose(Thread);
    return true;
}

void ReleaseBroadcastConnections(ThreadState& Thread) {
    if (Thread.LastBroadcast == TimePoint{} ||
        MonotonicClock::now() - Thread.LastBroadcast < kBroadcastLinger)
        return;
    Thread.Outgoing.CloseIdleTemporaries();
    Thread.LastBroadcast = {};
    Thread.RetuneTick();
}

bool Broadcast(UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags, TimePoint Deadline) {
    std::vector<EndSessionAnswer> Answers;
    return SendToAll(Msg, WParam, LParam, Flags, Deadline, Answers);
}

std::vector<EndSessionAnswer> QueryEndSession(std::chrono::milliseconds Timeout) {
    std::vector<EndSessionAnswer> Answers;
    SendToAll(WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, DeadlineAfter(Timeout), Answers);
    std::sort(
        Answers.begin(), Answers.end(),
        [](const EndSessionAnswer& A, const EndSessionAnswer& B) { return A.Window < B.Window; });
    return Answers;
}

} // namespace vesk::desktop
