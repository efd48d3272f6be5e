/*
 * Drives peer processes with one-line commands and turns what they print, and what the server
 * raises, into strings that tests can compare. A test adds its clients, activates the server, logs
 * clients in and then acts through Do; Activate and LogIn discard the events they cause, so
 * assertions see only what follows. While Do waits for a client it also handles the server's
 * messages, so the handlers append to Events during that wait. Labels maps window handles, which
 * differ from run to run, to fixed names for the event lines.
 */
#include "ServerHarness.h"

#include "vesk/protocol/ProtocolNames.h"

#include <cstdio>

namespace vesk::test {

ScriptedClient::ScriptedClient(std::string_view Session)
    : FProcess({TEST_PEER_PATH, "session name=" + Escape(Session), "reply answer=0", "window"}) {
    std::string Ready = FProcess.WaitLine("done window");
    // The leading 0 makes an empty field parse as 0, where stoul would throw; the number is still
    // read as decimal, so "0123" gives 123.
    FHandle = static_cast<desktop::HWND>(std::stoul("0" + Field(Ready, "hwnd")));
    // Counts the start-up output as read, so the first Do does not take an earlier done line for
    // its own.
    FConsumed = FProcess.Lines().size();
}

Outcome ScriptedClient::Do(const std::string& Command) {
    FProcess.Send(Command);
    FProcess.WaitLine("done");
    Outcome Out;
    const auto& Lines = FProcess.Lines();
    // Stops just past the first done line and leaves later output for the next call. A message
    // that arrives between two commands therefore shows up in the second one's Received.
    while (FConsumed < Lines.size()) {
        const std::string& Line = Lines[FConsumed++];
        Out.Lines.push_back(Line);
        if (Line.starts_with("got ")) Out.Received.push_back(Field(Line, "name"));
        if (!Line.starts_with("done")) continue;
        Out.Delivered = Field(Line, "ok") == "1";
        Out.Result = std::stoll("0" + Field(Line, "result"));
        break;
    }
    return Out;
}

ServerTest::ServerTest() : Server(std::make_unique<TVESKServer>(nullptr)) {
    TVESKServer& S = *Server;
    S.SessionName = "chat";
    Labels[S.Handle()] = "S";
    // The index is looked up while the event runs, so the line shows whether the client is in the
    // registry at that moment, with -1 if it is not. The bool& is left as the server set it.
    S.OnClientLogIn = [this](TObject*, TVESKClientItem* C, bool&) {
        Events.push_back("login name=" + C->ClientName + " text=" + C->LogInText +
                         " kind=" + C->Kind + " from=" + Label(C->Handle) +
                         " index=" + std::to_string(Server->GetClientIndex(C->Handle)));
    };
    S.OnClientLogOut = [this](TObject*, TVESKClientItem* C) {
        Events.push_back("logout name=" + C->ClientName + " text=" + C->LogInText +
                         " kind=" + C->Kind + " from=" + Label(C->Handle) +
                         " index=" + std::to_string(Server->GetClientIndex(C->Handle)));
    };
    S.OnShortMessage = [this](TObject*, uint32_t Msg) {
        Events.push_back("short " + CodeName(Msg));
    };
    S.OnRequestRefused = [this](TObject*) { Events.push_back("refused"); };
    S.OnTextMessage = [this](TObject*, int32_t From, const std::string& Service,
                             const std::string& Msg) {
        Events.push_back("text from=" + Label(From) + " service=" + Service + " msg=" + Msg);
    };
    S.OnStringList = [this](TObject*, int32_t From, const std::string&, TStrings* Strings) {
        Events.push_back("strings from=" + Label(From) + " text=" + Escape(Strings->Text()));
    };
    S.OnIPCBuffer = [this](TObject*, int32_t From, PVESKBuffer Data) {
        Events.push_back("buffer from=" + Label(From) +
                         " kind=" + std::string(Data->DataKind.View()));
    };
    S.OnException = [this](TObject*, int32_t From, Exception& E) {
        Events.push_back("exception from=" + Label(From) + " " + E.Message());
    };
    S.OnActiveChanged = [this](TObject*) {
        Events.push_back("active-changed active=" + std::to_string(Server->Active()) +
                         " connected=" + std::to_string(Server->Connected()));
    };
    // This and OnAfterSend are recorded on request only, so other tests need not list the server's
    // sends among their events.
    S.OnSendTimeOut = [this](TObject*) {
        if (RecordSends) Events.push_back("send-timeout");
    };
    S.OnAfterSend = [this](TObject*) {
        if (RecordSends) Events.push_back("after-send");
    };
}

ScriptedClient& ServerTest::AddClient(const std::string& Label, std::string_view Session) {
    // Held by pointer, so the references handed out earlier stay valid when the vector grows.
    Clients.push_back(std::make_unique<ScriptedClient>(Session));
    Labels[Clients.back()->Handle()] = Label;
    return *Clients.back();
}

void ServerTest::Activate() {
    Server->SetActive(true);
    // Each nop uses up the start-up messages its client has received; otherwise they would appear
    // in the Received of the test's first command.
    for (auto& Client : Clients) Client->Do("nop");
    Events.clear();
}

void ServerTest::LogIn(ScriptedClient& Client, const std::string& Name, const std::string& Text,
                       const std::string& Kind) {
    Outcome Out = Client.Do("login " + To() + " name=" + Escape(Name) + " text=" + Escape(Text) +
                            " kind=" + Escape(Kind));
    // A failed ASSERT leaves only this helper: the test goes on, and the events are not cleared.
    ASSERT_EQ(Out.Received, std::vector<std::string>{"VESKLogInAccept"}) << Name;
    Events.clear();
}

std::string ServerTest::To() const {
    return "to=" + std::to_string(Server->Handle());
}

std::string ServerTest::Label(int64_t Handle) const {
    auto Found = Labels.find(static_cast<desktop::HWND>(Handle));
    return Found == Labels.end() ? std::to_string(Handle) : Found->second;
}

std::string ServerTest::CodeName(uint32_t Code) const {
    const TVESKServer& S = *Server;
    // Paired with ProtocolNames by position, so both must keep the same order and length. A code
    // that matches none is shown as its decimal number.
    const uint32_t Ids[] = {S.MsgConnectRequest, S.MsgConnectResponse, S.MsgLogInAccept,
                            S.MsgLogInRefuse,    S.MsgRequestRefused,  S.MsgLogOut,
                            S.MsgShutDown,       S.MsgStartUp};
    for (size_t I = 0; I < ProtocolNames.size(); ++I)
        if (Ids[I] == Code) return std::string(ProtocolNames[I]);
    return std::to_string(Code);
}

} // namespace vesk::test
