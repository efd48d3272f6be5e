#include "vesk/server/VESKServer.h"

#include "vesk/protocol/ReservedLabels.h"

namespace vesk {

using desktop::HWND;
using desktop::TMessage;

void TVESKServer::WndProc(TMessage& Message) {
    // 1. The end-session query is answered in every state. 2. Inactive, another session, this
    //    server's own broadcast, being destroyed, a sender that claims a window of another
    //    process, a record that does not hold together: no trace. From 3 on under the guard,
    //    which reports the sender's handle.
    Receive(Message, [this](const TReceivedMessage& Received) {
        // 3.
        auto Candidate = std::make_unique<TVESKClientItem>();
        Candidate->Handle = Received.Sender;
        // 4. A data message: a log-in, or data that only a registered client may send.
        // 5. A short message, compared by its bare code.
        bool Consumed = Received.IsData() ? HandleDataMessage(*Received.Record, Candidate)
                                          : HandleShortMessage(Received, *Candidate);
        // 6. Unless the registry took it; 7. what is not consumed goes to the receive dispatch.
        Candidate.reset();
        return Consumed;
    });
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

bool TVESKServer::HandleShortMessage(const TReceivedMessage& Received, TVESKClientItem& Candidate) {
    auto Sender = static_cast<int32_t>(Candidate.Handle);
    // Registration plays no part in a connect request.
    if (Received.Is(TProtocolMessage::ConnectRequest)) {
        SendIPCMessage(Sender, MsgConnectResponse);
        return true;
    }
    if (!Received.Is(TProtocolMessage::LogOut)) return false;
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
    LogOutClient(Candidate);
}

} // namespace vesk
