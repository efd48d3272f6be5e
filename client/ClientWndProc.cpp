// The client's window procedure: the end-session answer, the filter, the protocol messages of its
// servers, and the hand-down of everything else from the known server to the receive dispatch.
// It sends nothing and answers nothing; state changes come before the events that report them.
#include "vesk/client/VESKClient.h"

namespace vesk {

using namespace desktop;

void TVESKClient::WndProc(TMessage& Message) {
    // 1. The end-session query is answered in every state. 2. Inactive, another session, our own
    //    broadcast, being destroyed, or a forged sender. From here on under the guard, which
    //    reports the server known at that moment.
    Receive(Message, [this](const TReceivedMessage& Received) {
        // 3, 4. A data message is taken from the known server only, and handed down unchanged;
        //       from any other window it ends here.
        if (Received.IsData()) return Received.Sender != FServerHandle;
        // A short message is compared, and handed down, by its bare code.
        return ConsumeShortMessage(Received);
    });
}

int32_t TVESKClient::ClientHandleFor(HWND) const {
    return static_cast<int32_t>(FServerHandle);
}

// Cases 5 to 13: true when the message is used up here; false leaves it to the receive dispatch.
bool TVESKClient::ConsumeShortMessage(const TReceivedMessage& Received) {
    const HWND Sender = Received.Sender;
    // 5. Any server of the session may answer; the last answer wins.
    if (Received.Is(TProtocolMessage::ConnectResponse)) {
        FServerHandle = Sender;
        if (FServerHandle != 0) Notify(OnServerAvailable);
        return true;
    }
    // 6, 7. A starting server is taken only while none is known.
    if (Received.Is(TProtocolMessage::StartUp)) {
        if (FServerHandle == 0) {
            FServerHandle = Sender;
            Notify(OnServerStartUp);
        }
        return true;
    }
    // 8. Everything else is taken from the known server only; the rest is dropped.
    if (Sender != FServerHandle) return true;
    // 9.
    if (Received.Is(TProtocolMessage::ShutDown)) {
        ServerShutDown();
        return true;
    }
    // 10. The server unlinked the client; it stays the known server.
    if (Received.Is(TProtocolMessage::LogOut)) {
        FLoggedIn = false;
        Notify(OnUnlinked);
        return true;
    }
    // 11. A verdict counts whether or not a LogIn is waiting for it.
    if (Received.Is(TProtocolMessage::LogInAccept)) {
        LastResult = lrAccepted;
        FLoggedIn = true;
        Notify(OnLogInAccepted);
        return true;
    }
    // 12. A refusal also undoes an earlier acceptance.
    if (Received.Is(TProtocolMessage::LogInRefuse)) {
        FLoggedIn = false;
        LastResult = lrRefused;
        Notify(OnLogInRefused);
        return true;
    }
    // 13. Anything else from the known server goes to the receive dispatch.
    return false;
}

// The known server leaves: forgotten before the application hears of it.
void TVESKClient::ServerShutDown() {
    FServerHandle = 0;
    FLoggedIn = false;
    if (!IsDestroying()) Notify(OnServerShutDown);
}

void TVESKClient::WindowGone(HWND Window) {
    if (Window != 0 && Window == FServerHandle) ServerShutDown();
}

} // namespace vesk
