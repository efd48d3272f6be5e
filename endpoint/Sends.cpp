// The three send layers every message passes: short message, record, low-level send.
#include "endpoint/VESKBase.h"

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
    int32_t size = Buffer->DataSize;
    if (size < 0 || size > VESKMaxData)
        throw Exception("Record DataSize " + std::to_string(size) + " is outside 0 to " +
                        std::to_string(VESKMaxData));
    desktop::COPYDATASTRUCT envelope{FHandle, EnvelopeSize(size), Buffer};
    // Only the endpoint's own record has the spare byte behind a full payload.
    if (Buffer != &FSendBuffer.Record && envelope.cbData > sizeof(TVESKBuffer))
        envelope.cbData = sizeof(TVESKBuffer);
    InternalSendWindowMessage(ToHandle, desktop::WM_COPYDATA, FSessionMsg,
                              reinterpret_cast<desktop::LPARAM>(&envelope));
}

void TVESKBase::InternalSendWindowMessage(int32_t ToHandle, uint32_t Msg, desktop::WPARAM WParam,
                                          desktop::LPARAM LParam) {
    ServicePreset = false;
    auto target = static_cast<desktop::HWND>(ToHandle);
    if (TimeOutFlag == toInfinite) {
        FSendResult = desktop::SendMessageA(target, Msg, WParam, LParam);
    } else {
        desktop::DWORD_PTR answer = 0;
        if (desktop::SendMessageTimeoutA(target, Msg, WParam, LParam, TimeOutFlag,
                                         static_cast<desktop::UINT>(TimeOut), &answer) != 0) {
            FSendResult = static_cast<desktop::LRESULT>(answer);
        } else {
            FSendResult = 0;
            if (!IsDestroying() && OnSendTimeOut) OnSendTimeOut(this);
        }
    }
    if (!IsDestroying() && OnAfterSend) OnAfterSend(this);
}

} // namespace vesk
