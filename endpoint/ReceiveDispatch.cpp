// Receiving: every message of the window is decoded once, answered or filtered, and then, under
// the one exception guard, handled by the role's cases and the receive dispatch, which turns it
// into at most one application event.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/protocol/ReservedLabels.h"

namespace vesk {

void TVESKBase::WndProc(desktop::TMessage& Message) {
    Receive(Message, 0, nullptr);
}

void TVESKBase::Receive(desktop::TMessage& Message, const TRoleCases& Cases) {
    Receive(Message, desktop::WM_USER, Cases);
}

void TVESKBase::Receive(desktop::TMessage& Message, uint32_t CodeBase, const TRoleCases& Cases) {
    const TReceivedMessage Received = Decode(Message, CodeBase);
    // The end-session query is answered in every state.
    if (Received.Kind == TMessageKind::EndSession) {
        Message.Result = 1;
        return;
    }
    if (!Admits(Received)) return;
    bool Dispatching = false;
    try {
        if (Cases && Cases(Received)) return;
        Dispatching = true;
        Dispatch(Received);
    } catch (Exception& E) {
        // The dispatch reports the sender of a data message, and 0 for a short one.
        int32_t FromHandle = Received.IsData() ? static_cast<int32_t>(Received.Sender) : 0;
        ReportException(E, Dispatching ? FromHandle : ClientHandleFor(Received.Sender));
    }
}

void TVESKBase::ReportException(Exception& E, int32_t ClientHandle) {
    if (!OnException) throw;
    OnException(this, ClientHandle, E);
}

void TVESKBase::HearWindowGone(desktop::HWND Gone) {
    try {
        WindowGone(Gone);
    } catch (Exception& E) {
        ReportException(E, ClientHandleFor(Gone));
    }
}

void TVESKBase::Dispatch(const TReceivedMessage& Received) {
    if (Received.IsData())
        return DispatchData(*Received.Record, static_cast<int32_t>(Received.Sender));
    if (Received.Is(TProtocolMessage::RequestRefused)) {
        if (OnRequestRefused) OnRequestRefused(this);
    } else if (OnShortMessage) {
        OnShortMessage(this, Received.Code);
    }
}

void TVESKBase::DispatchData(const TVESKBuffer& Record, int32_t FromHandle) {
    std::string_view Kind = Record.DataKind.View();
    if (Kind == KindStrings) {
        if (!OnStringList) return;
        // Freed on the way out, so before the guard sees what the handler raised.
        TStringList List;
        List.SetText(Record.Payload());
        OnStringList(this, FromHandle, std::string(Record.Service.View()), &List);
    } else if (Kind == KindSimpleText) {
        if (!OnTextMessage) return;
        OnTextMessage(this, FromHandle, std::string(Record.Service.View()),
                      std::string(Record.Payload()));
    } else if (Kind == KindComponent) {
        ReceiveComponent(FromHandle, Record);
    } else if (OnIPCBuffer) {
        // The handler's Data points at the received record, as the interface has it.
        OnIPCBuffer(this, FromHandle, const_cast<PVESKBuffer>(&Record));
    }
}

} // namespace vesk
