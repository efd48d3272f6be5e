// Decoding a message of the window into what the endpoint reads, and the filters of every
// endpoint, the sender check among them.
#include "vesk/endpoint/VESKBase.h"

#include <array>
#include <cstdint>

namespace vesk {

namespace {

// A claim that does not fit a handle names no window.
desktop::HWND ClaimedWindow(uintptr_t Claim) {
    return Claim <= UINT32_MAX ? static_cast<desktop::HWND>(Claim) : 0;
}

// The desktop gives registered names the ids 0xC000 to 0xFFFF, so only such a code can be a
// protocol message; an application's own codes are not compared with the eight ids.
bool IsRegisteredId(uint32_t Code) {
    return Code >= 0xC000 && Code <= 0xFFFF;
}

} // namespace

TReceivedMessage TVESKBase::Decode(const desktop::TMessage& Message, uint32_t CodeBase) const {
    TReceivedMessage Received{TMessageKind::ShortCode, 0, {}, Message.WParam, 0, nullptr};
    if (Message.Msg == desktop::WM_QUERYENDSESSION) {
        Received.Kind = TMessageKind::EndSession;
    } else if (Message.Msg == desktop::WM_COPYDATA) {
        Received.Kind = TMessageKind::Data;
        if (const auto* Envelope =
                reinterpret_cast<const desktop::COPYDATASTRUCT*>(Message.LParam)) {
            Received.Sender = ClaimedWindow(Envelope->dwData);
            Received.Record = CheckedRecord(*Envelope);
        }
    } else {
        Received.Code = Message.Msg - CodeBase;
        Received.Sender = ClaimedWindow(static_cast<uintptr_t>(Message.LParam));
        if (!IsRegisteredId(Received.Code)) return Received;
        const std::array<uint32_t, 8> Ids = {MsgConnectRequest, MsgConnectResponse, MsgLogInAccept,
                                             MsgLogInRefuse,    MsgRequestRefused,  MsgLogOut,
                                             MsgShutDown,       MsgStartUp};
        for (size_t I = 0; I < Ids.size(); ++I)
            if (Received.Code == Ids[I]) {
                Received.Kind = TMessageKind::Protocol;
                Received.Protocol = static_cast<TProtocolMessage>(I);
                break;
            }
    }
    return Received;
}

bool TVESKBase::Admits(const TReceivedMessage& Received) const {
    if (!FActive || Received.Session != FSessionMsg) return false;
    // A data message's LParam is an address, never a handle: only short messages can be our own.
    if (!Received.IsData() && Received.Sender == FHandle) return false;
    if (IsDestroying()) return false;
    if (Received.IsData() && Received.Record == nullptr) return false;
    // A peer writes its sender handle into the message itself; the desktop knows which process
    // really sent it. A claim that names another process's window, or no window, is not believed.
    return Received.Sender != 0 && desktop::MessageSentByOwnerOf(Received.Sender);
}

} // namespace vesk
