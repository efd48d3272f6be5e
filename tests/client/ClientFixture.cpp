/*
 * Gives the client tests a server in a child process driven by text commands, an in-process
 * endpoint that keeps what it receives, and a client whose events end up as words in one list. A
 * peer's constructor blocks until its process has reported its window handle, so a test can use
 * the handle at once. The client is left inactive, so that a test can still set its properties
 * before switching it on.
 */
#include "ClientFixture.h"

#include "vesk/desktop/Desktop.h"

namespace vesk::test {

TServerPeer::TServerPeer(bool Active)
    : FProcess({TEST_PEER_PATH, std::string("server session=") + Session}) {
    FHandle =
        static_cast<desktop::HWND>(std::stoul(Field(FProcess.WaitLine("done server"), "handle")));
    if (Active) Run("active value=1");
}

std::string TServerPeer::Run(std::string_view Command) {
    FProcess.Send(Command);
    return FProcess.WaitLine("done");
}

TTap::TTap() : TVESKBase(nullptr) {
    SessionName = Session;
    SetActive(true);
}

// A later record replaces an earlier one. The fields are copied into strings, so Received can be
// read after the message is gone.
void TTap::WndProc(desktop::TMessage& Message) {
    Receive(Message, [this](const TReceivedMessage& Got) {
        if (const TVESKBuffer* Record = Got.Record)
            Received =
                TReceived{std::string(Record->Service.View()), std::string(Record->DataKind.View()),
                          std::string(Record->Payload())};
        else if (Got.Is(TProtocolMessage::ConnectRequest))
            ++ConnectRequests;
        return true;
    });
}

ClientTest::ClientTest() : Client(std::make_unique<TVESKClient>(nullptr)) {
    TVESKClient& C = *Client;
    C.SessionName = Session;
    C.ClientName = "alice";
    // The handler keeps the bare pointer and makes no copy of the name, so pass only string
    // literals.
    auto Notify = [this](const char* Name) { return [this, Name](TObject*) { Record(Name); }; };
    C.OnActiveChanged = Notify("ActiveChanged");
    C.OnServerStartUp = Notify("ServerStartUp");
    C.OnServerShutDown = Notify("ServerShutDown");
    C.OnServerAvailable = Notify("ServerAvailable");
    C.OnServerNotAvailable = Notify("ServerNotAvailable");
    C.OnLogInAccepted = Notify("LogInAccepted");
    C.OnLogInRefused = Notify("LogInRefused");
    C.OnUnlinked = Notify("Unlinked");
    C.OnSendTimeOut = Notify("SendTimeOut");
    C.OnAfterSend = Notify("AfterSend");
    C.OnRequestRefused = Notify("RequestRefused");
    C.OnTextMessage = [this](TObject*, int32_t, const std::string&, const std::string& Text) {
        Record("Text:" + Text);
    };
    C.OnStringList = [this](TObject*, int32_t, const std::string&, TStrings* Lines) {
        std::string Joined;
        // The bar goes between lines only: lines a and b give "Strings:a|b", an empty list gives
        // "Strings:".
        for (int I = 0; I < Lines->Count(); ++I) Joined += (I ? "|" : "") + (*Lines)[I];
        Record("Strings:" + Joined);
    };
    C.OnShortMessage = [this](TObject*, uint32_t Code) { Record("Short:" + std::to_string(Code)); };
}

void ClientTest::Pump() {
    // Goes on until a pass handles nothing, because handling one message can bring in others.
    while (desktop::ProcessMessages() > 0) {}
}

} // namespace vesk::test
