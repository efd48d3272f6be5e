// The receive dispatch: every message of the window becomes at most one application event.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/protocol/ReservedLabels.h"

namespace vesk {

void TVESKBase::WndProc(desktop::TMessage& Message) {
    Dispatch(Message, TOrigin::Platform);
}

void TVESKBase::HandDown(desktop::TMessage& Message, THandDown Form) {
    Dispatch(Message,
             Form == THandDown::DataMessage ? TOrigin::HandedDownData : TOrigin::HandedDownShort);
}

void TVESKBase::Dispatch(desktop::TMessage& Message, TOrigin Origin) {
    // 1. The end-session query, in every state; a role's short code 17 is not one.
    if (Origin == TOrigin::Platform && Message.Msg == desktop::WM_QUERYENDSESSION) {
        Message.Result = 1;
        return;
    }
    // A handed-down short message is short whatever its code, 74 included.
    bool isData = Message.Msg == desktop::WM_COPYDATA && Origin != TOrigin::HandedDownShort;
    // 2. Filters. A role asked the desktop about the sender already, in Admits, before it handed
    //    the message down.
    if (!Passes(Message, isData, Origin == TOrigin::Platform)) return;
    // 3, 4. Dispatch by kind, under the guard.
    int32_t fromHandle = 0;
    try {
        if (isData)
            DispatchData(Message, fromHandle);
        else
            DispatchShort(Message);
    } catch (Exception& E) {
        if (!OnException) throw;
        OnException(this, fromHandle, E);
    }
}

void TVESKBase::DispatchData(const desktop::TMessage& Message, int32_t& FromHandle) {
    FromHandle = static_cast<int32_t>(DataSender(Message));
    const TVESKBuffer& record = ReceivedRecord(Message);
    std::string_view kind = record.DataKind.View();
    if (kind == KindStrings) {
        if (!OnStringList) return;
        // Freed on the way out, so before the guard sees what the handler raised.
        TStringList list;
        list.SetText(record.Payload());
        OnStringList(this, FromHandle, std::string(record.Service.View()), &list);
    } else if (kind == KindSimpleText) {
        if (!OnTextMessage) return;
        OnTextMessage(this, FromHandle, std::string(record.Service.View()),
                      std::string(record.Payload()));
    } else if (kind == KindComponent) {
        ReceiveComponent(FromHandle, record);
    } else if (OnIPCBuffer) {
        // The handler's Data points at the received record, as the interface has it.
        OnIPCBuffer(this, FromHandle, const_cast<PVESKBuffer>(&record));
    }
}

void TVESKBase::DispatchShort(const desktop::TMessage& Message) {
    if (Message.Msg == MsgRequestRefused) {
        if (OnRequestRefused) OnRequestRefused(this);
    } else if (OnShortMessage) {
        OnShortMessage(this, Message.Msg);
    }
}

} // namespace vesk
