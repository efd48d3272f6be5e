#include "vesk/components/Strings.h"
#include "vesk/protocol/ReservedLabels.h"
#include "vesk/server/VESKServer.h"

namespace vesk {

void TVESKServer::LogIn(const TVESKBuffer& Record, std::unique_ptr<TVESKClientItem>& Candidate) {
    TVESKClientItem& Client = *Candidate;
    auto Sender = static_cast<int32_t>(Client.Handle);
    // 1. Only a string list is a log-in; anything else gets no answer.
    if (Record.DataKind != KindStrings) return;
    // 2. Exactly as a string list reads its text.
    TStringList Lines;
    Lines.SetText(Record.Payload());
    // 3. A text without line 1 fails here with the list's index error.
    Client.ClientName = Lines[0];
    // 4. Before the registration test: a registered window that sends an empty name is refused
    //    and stays registered.
    if (Client.ClientName.empty()) return SendIPCMessage(Sender, MsgLogInRefuse);
    // 5. The existing record stays as it is.
    if (GetClientIndex(Client.Handle) >= 0) return;
    // 6.
    if (!AllowDuplicateNames && GetClientIndex(Client.ClientName) >= 0)
        return SendIPCMessage(Sender, MsgLogInRefuse);
    // 7. A text without line 2 fails here.
    Client.LogInText = Lines[1];
    Client.Kind = Lines.Count() > 2 ? Lines[2] : std::string();
    // 8.
    bool Accept = true;
    if (OnClientLogIn) OnClientLogIn(this, &Client, Accept);
    // 9. The reply goes out before the record enters the registry, and its outcome is not looked
    //    at: a client whose acceptance timed out is registered all the same.
    if (Accept) {
        SendIPCMessage(Sender, MsgLogInAccept);
        return Register(std::move(Candidate));
    }
    // 10. The candidate dies with the handling of the message.
    SendIPCMessage(Sender, MsgLogInRefuse);
}

void TVESKServer::Register(std::unique_ptr<TVESKClientItem> Candidate) {
    // Handled nested inside the acceptance, the server may have been switched off or the same
    // window may have logged in again; neither may leave a record behind, nor may a client whose
    // window is gone, which no log-out would ever remove.
    if (!Active() || GetClientIndex(Candidate->Handle) >= 0 ||
        !desktop::IsWindow(Candidate->Handle))
        return;
    FClients.push_back(std::move(Candidate));
}

} // namespace vesk
