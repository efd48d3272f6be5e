#pragma once
// A message of an endpoint's window as the endpoint reads it. The window procedure decodes each
// message once, right after the desktop hands it over, and from then on the filters, a role's
// cases and the receive dispatch see only this value: what kind of message it is, its code, the
// window it claims to come from and, for a data message, its record. Decoding changes nothing in
// the message.
#include "vesk/desktop/Types.h"
#include "vesk/protocol/ProtocolNames.h"
#include "vesk/protocol/VESKBuffer.h"

#include <cstdint>

namespace vesk {

enum class TMessageKind : uint8_t {
    EndSession, // WM_QUERYENDSESSION
    Data,       // WM_COPYDATA
    ShortCode,  // every other number: a code of the application's
    Protocol,   // ... whose code is one of the registered protocol ids
};

struct TReceivedMessage {
    TMessageKind Kind;
    // Of a short message: its number less WM_USER, the code its sender passed; on an endpoint
    // without a role, its whole number.
    uint32_t Code;
    // Of a protocol message: which one.
    TProtocolMessage Protocol;
    // WParam: the sender's session id.
    desktop::WPARAM Session;
    // The window the message claims to come from (LParam of a short message, dwData of a data
    // message); 0 when the claim cannot name a window.
    desktop::HWND Sender;
    // Of a data message: the record, when it holds together (CheckedRecord); else null.
    const TVESKBuffer* Record;

    bool IsData() const { return Kind == TMessageKind::Data; }
    bool Is(TProtocolMessage Message) const {
        return Kind == TMessageKind::Protocol && Protocol == Message;
    }
};

} // namespace vesk
