// The filters every window procedure applies before it looks at a message, the sender check among
// them, and access to an admitted data message's envelope.
#include "vesk/endpoint/VESKBase.h"

#include <cstdint>

namespace vesk {

static const desktop::COPYDATASTRUCT* Envelope(const desktop::TMessage& Message) {
    return reinterpret_cast<const desktop::COPYDATASTRUCT*>(Message.LParam);
}

// A peer writes its sender handle into the message itself; the desktop knows which process really
// sent it. A claim that names another process's window, or no window, is not believed.
static bool ClaimsOwnWindow(uintptr_t Claimed) {
    return Claimed != 0 && Claimed <= UINT32_MAX &&
           desktop::MessageSentByOwnerOf(static_cast<desktop::HWND>(Claimed));
}

bool TVESKBase::Admits(const desktop::TMessage& Message) const {
    return Passes(Message, Message.Msg == desktop::WM_COPYDATA, true);
}

bool TVESKBase::Passes(const desktop::TMessage& Message, bool IsData, bool CheckSender) const {
    if (!FActive || Message.WParam != FSessionMsg) return false;
    // A data message's LParam is an address, never a handle: only short messages can be our own.
    if (!IsData && Message.LParam == static_cast<desktop::LPARAM>(FHandle)) return false;
    if (IsDestroying()) return false;
    if (!IsData) return !CheckSender || ClaimsOwnWindow(static_cast<uintptr_t>(Message.LParam));
    const desktop::COPYDATASTRUCT* envelope = Envelope(Message);
    return envelope != nullptr && CheckedRecord(*envelope) != nullptr &&
           (!CheckSender || ClaimsOwnWindow(envelope->dwData));
}

const TVESKBuffer& TVESKBase::ReceivedRecord(const desktop::TMessage& Message) {
    return *static_cast<const TVESKBuffer*>(Envelope(Message)->lpData);
}

desktop::HWND TVESKBase::DataSender(const desktop::TMessage& Message) {
    return static_cast<desktop::HWND>(Envelope(Message)->dwData);
}

} // namespace vesk
