// The three send layers every message passes: short message, record, low-level send.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/endpoint/EveryStep.h"

#include <string>

namespace vesk {

void TVESKBase::SendIPCMessage(int32_t ToHandle, uint32_t Msg) {
    if (IsDesigning()) return;
    InternalSendWindowMessage(ToHandle, Msg + desktop::WM_USER, FSessionMsg,
                              static_cast<desktop::LPARAM>(FHandle));
}

void TVESKBase::RefuseRequest(int32_t ToHandle) {
    SendIPCMessage(ToHandle, MsgRequestRefused);
}

void TVESKBase::SendIPCBuffer(int32_t ToHandle, PVESKBuffer Buffer) {
    if (ToHandle == 0 || !FActive) return;
    // The desktop reads cbData bytes at lpData: a DataSize out of range would send memory that is
    // not the record's.
    int32_t Size = Buffer->DataSize;
    if (Size < 0 || Size > VESKMaxData)
        throw Exception("Record DataSize " + std::to_string(Size) + " is outside 0 to " +
                        std::to_string(VESKMaxData));
    desktop::COPYDATASTRUCT Envelope{FHandle, EnvelopeSize(Size), Buffer};
    // Only the endpoint's own record has the spare byte behind a full payload.
    if (Buffer != &FSendBuffer.Record && Envelope.cbData > sizeof(TVESKBuffer))
        Envelope.cbData = sizeof(TVESKBuffer);
    InternalSendWindowMessage(ToHandle, desktop::WM_COPYDATA, FSessionMsg,
                              reinterpret_cast<desktop::LPARAM>(&Envelope));
}

namespace {

// As the desktop takes it, a negative time-out would be a wait of some 49 days.
void RefuseNegativeTimeOut(int32_t TimeOut) {
    if (TimeOut < 0)
        throw Exception("TimeOut " + std::to_string(TimeOut) +
                        " is negative: it must be 0 or more milliseconds");
}

} // namespace

void TVESKBase::SetStoredTimeOut(int32_t Value) {
    RefuseNegativeTimeOut(Value);
    TimeOut = Value;
}

void TVESKBase::InternalSendWindowMessage(int32_t ToHandle, uint32_t Msg, desktop::WPARAM WParam,
                                          desktop::LPARAM LParam) {
    bool Timed = TimeOutFlag != toInfinite;
    if (Timed) RefuseNegativeTimeOut(TimeOut);
    ServicePreset = false;
    auto Target = static_cast<desktop::HWND>(ToHandle);
    if (!Timed) {
        FSendResult = desktop::SendMessageA(Target, Msg, WParam, LParam);
        // Endpoints answer 0, which is also what a failure returns.
        FSendDelivered = FSendResult != 0 || desktop::IsWindow(Target);
    } else {
        desktop::DWORD_PTR Answer = 0;
        FSendDelivered =
            desktop::SendMessageTimeoutA(Target, Msg, WParam, LParam, TimeOutFlag,
                                         static_cast<desktop::UINT>(TimeOut), &Answer) != 0;
        FSendResult = FSendDelivered ? static_cast<desktop::LRESULT>(Answer) : 0;
    }
    // A receiver that timed out or hangs is still there; one that is not a window is gone for good.
    bool Gone = !FSendDelivered && (!Timed || !desktop::IsWindow(Target));
    ReportSend(Target, Timed, Gone);
}

// The role lets go of a target that is gone before the send events fire, as it does when the
// desktop notices the end during the wait, and whatever the role's own event raises.
void TVESKBase::ReportSend(desktop::HWND Target, bool Timed, bool Gone) {
    RunEveryStep(
        [&] {
            if (Gone) HearWindowGone(Target);
        },
        [&] {
            if (IsDestroying()) return;
            if (Timed && !FSendDelivered && OnSendTimeOut) OnSendTimeOut(this);
            if (OnAfterSend) OnAfterSend(this);
        });
}

} // namespace vesk
