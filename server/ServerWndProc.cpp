#include "vesk/server/VESKServer.h"

#include "vesk/protocol/ReservedLabels.h"

namespace vesk {

using desktop::HWND;
using desktop::TMessage;

void TVESKServer::WndProc(TMessage& Message) {
    // 1. The end-session query is answered in every state.
    if (Message.Msg == desktop::WM_QUERYENDSESSION) {
        Message.Result = 1;
        return;
    }
    // 2. Inactive, another session, this server's own broadcast, being destroyed, a sender that
    //    claims a window of another process, a record that does not hold together: no trace.
    if (!Admits(Message)) return;
    HWND SenderHandle = 0;
    try {
        // 3.
        auto Candidate = std::make_unique<TVESKClientItem>();
        bool Consumed;
        THandDown Form;
        if (Message.Msg == desktop::WM_COPYDATA) {
            // 4. A data message: a log-in, or data that only a registered client may send.
            Candidate->Handle = SenderHandle = DataSender(Message);
            Consumed = HandleDataMessage(ReceivedRecord(Message), Candidate);
            Form = THandDown::DataMessage;
        } else {
            // 5. A short message, compared and handed down by its bare code.
            Message.Msg -= desktop::WM_USER;
            Candidate->Handle = SenderHandle = static_cast<HWND>(Message.LParam);
            Consumed = HandleShortMessage(Message.Msg, *Candidate);
            Form = THandDown::ShortMessage;
        }
        // 6. Unless the registry took it.
        Candidate.reset();
        // 7.
        if (!Consumed) HandDown(Message, Form);
    } catch (Exception& E) {
        if (!OnException) throw;
        OnException(this, static_cast<int32_t>(SenderHandle), E);
    }
}

bool TVESKServer::HandleDataMessage(const TVESKBuffer& Record,
                                    std::unique_ptr<TVESKClientItem>& Candidate) {
    if (Record.Service == ServiceLogIn) {
        LogIn(Record, Candidate);
        return true;
    }
    // Only a registered sender's data reaches the receive events.
    if (GetClientIndex(Candidate->Handle) >= 0) return false;
    SendIPCMessage(static_cast<int32_t>(Candidate->Handle), MsgRequestRefused);
    return true;
}

bool TVESKServer::HandleShortMessage(uint32_t Code, TVESKClientItem& Candidate) {
    auto Sender = static_cast<int32_t>(Candidate.Handle);
    // Registration plays no part in a connect request.
    if (Code == MsgConnectRequest) {
        SendIPCMessage(Sender, MsgConnectResponse);
        return true;
    }
    if (Code != MsgLogOut) return false;
    // A log-out from a window that is not registered is refused, and handed down all the same.
    if (GetClientIndex(Candidate.Handle) < 0) {
        SendIPCMessage(Sender, MsgRequestRefused);
        return false;
    }
    LogOutClient(Candidate);
    return true;
}

// The event sees the client already gone, through a copy of its handle and name.
void TVESKServer::LogOutClient(TVESKClientItem& Candidate) {
    Candidate.ClientName = GetClientName(Candidate.Handle);
    RemoveClient(Candidate.Handle);
    if (OnClientLogOut && !IsDestroying()) OnClientLogOut(this, &Candidate);
}

void TVESKServer::WindowGone(HWND Window) {
    if (GetClientIndex(Window) < 0) return;
    TVESKClientItem Candidate{{}, {}, {}, Window};
    try {
        LogOutClient(Candidate);
    } catch (Exception& E) {
        if (!OnException) throw;
        OnException(this, static_cast<int32_t>(Window), E);
    }
}

} // namespace vesk
