// The test peer's component: one endpoint or one server of a session, whose every event prints a
// line "event ..." (EventRecorder.h; a text prints as "Text from= msg=", a log-in as
// "Login name= text= kind= handle= accept=", a log-out as "LogOut name=").
//
//   endpoint session=S        an active TVESKBase               -> done endpoint handle= pid=
//   server session=S          an inactive TVESKServer           -> done server handle= pid=
//   active value=0|1          switches it
//   policy [timeout=T] [flag=F]   its TimeOut and TimeOutFlag (ordinal)
//   refuse name=N             OnClientLogIn refuses that name from now on
//   reply-text code=N         on each text, it sends the short code N back ("replied")
//   linger ms=N               on each text, it first waits N ms
//   code to=H code=N|NAME     its short-message send of a code or a protocol message
//   text to=H text=T | strings to=H items=a,b,c | widget to=H caption=C count=N
//   board to=H                its sample TTestBoard (TestBoard.h)
//   unlink name=N                                               -> done unlink ok=0|1
//   stats                     what it received, and its clients -> done stats logins= logouts=
//                                                                  texts= refused= shorts= clients=
// Its sends end with "result=R", its SendResult; it answers with its session's id.
#include "EventRecorder.h"
#include "Peer.h"
#include "TestBoard.h"
#include "TestWidget.h"
#include "vesk/protocol/ProtocolNames.h"

#include <chrono>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace vesk::test {

namespace {

EventRecorder& Recorder() {
    static EventRecorder Recorder;
    return Recorder;
}

void Print(const std::string& Event) {
    TestPeer::Say("event " + Event);
}

} // namespace

void TestPeer::MakeComponent(const PeerCommand& Command, bool Server) {
    if (FComponent) Die("the peer has a component already");
    std::string Session = Command.Text("session");
    if (Server) {
        auto Made = std::make_unique<TVESKServer>(nullptr);
        FServer = Made.get();
        FComponent = std::move(Made);
    } else {
        FComponent = std::make_unique<TVESKBase>(nullptr);
    }
    FComponent->SessionName = Session;
    AttachEvents(*FComponent);
    if (FServer) AttachServerEvents(*FServer);
    if (!Server) FComponent->SetActive(true);
    Execute(ParseCommand("session name=" + Session));
}

void TestPeer::AttachEvents(TVESKBase& Endpoint) {
    Recorder().Echo = Print;
    Recorder().Attach(Endpoint);
    Endpoint.OnTextMessage = [this](TObject*, int32_t From, const std::string&,
                                    const std::string& Msg) {
        ++FTexts;
        Print("Text from=" + std::to_string(From) + " msg=" + Msg);
        OnText(From);
    };
    Endpoint.OnRequestRefused = [this](TObject*) {
        ++FRefusals;
        Print("RequestRefused");
    };
    Endpoint.OnShortMessage = [this](TObject*, uint32_t Code) {
        ++FShorts;
        Print("Short " + std::to_string(Code));
    };
}

void TestPeer::AttachServerEvents(TVESKServer& Server) {
    Server.OnClientLogIn = [this](TObject*, TVESKClientItem* Client, bool& Accept) {
        Accept = !FRefused.contains(Client->ClientName);
        ++FLogIns;
        Print("Login name=" + Client->ClientName + " text=" + Client->LogInText +
              " kind=" + Client->Kind + " handle=" + std::to_string(Client->Handle) +
              " accept=" + std::to_string(Accept));
    };
    Server.OnClientLogOut = [this](TObject*, TVESKClientItem* Client) {
        ++FLogOuts;
        Print("LogOut name=" + Client->ClientName);
    };
}

void TestPeer::OnText(int32_t From) {
    if (FLingerMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FLingerMs));
    if (FReplyCode < 0) return;
    FComponent->SendIPCMessage(From, static_cast<uint32_t>(FReplyCode));
    Say("replied");
}

std::optional<std::string> TestPeer::ComponentCommand(const PeerCommand& Command) {
    const std::string& Verb = Command.Verb;
    if (Verb == "endpoint" || Verb == "server") {
        MakeComponent(Command, Verb == "server");
        return " handle=" + std::to_string(FComponent->Handle()) +
               " pid=" + std::to_string(getpid());
    }
    if (!FComponent) return std::nullopt;
    TVESKBase& C = *FComponent;
    auto To = static_cast<int32_t>(Command.Number("to"));
    if (Verb == "active") {
        C.SetActive(Command.Number("value") != 0);
    } else if (Verb == "policy") {
        C.TimeOut = static_cast<int32_t>(Command.Number("timeout", C.TimeOut));
        C.TimeOutFlag = static_cast<TSendTimeOutFlag>(Command.Number("flag", C.TimeOutFlag));
    } else if (Verb == "refuse") {
        FRefused.insert(Command.Text("name"));
    } else if (Verb == "reply-text") {
        FReplyCode = Command.Number("code");
    } else if (Verb == "linger") {
        FLingerMs = Command.Number("ms");
    } else if (Verb == "code") {
        C.SendIPCMessage(To, IdOf(Command.Text("code")));
    } else if (Verb == "text") {
        C.SendIPCMessage(To, Command.Text("text"));
    } else if (Verb == "strings") {
        TStringList Lines;
        std::istringstream Items(Command.Text("items"));
        for (std::string Item; std::getline(Items, Item, ',');) Lines.Add(Item);
        C.SendIPCMessage(To, Lines);
    } else if (Verb == "widget") {
        TTestWidget Widget(nullptr);
        Widget.Caption = Command.Text("caption");
        Widget.Count = static_cast<int32_t>(Command.Number("count"));
        Widget.Enabled = false;
        C.SendIPCMessage(To, Widget);
    } else if (Verb == "board") {
        TTestBoard Board(nullptr);
        TTestBoard::FillSample(Board);
        C.SendIPCMessage(To, Board);
    } else if (Verb == "unlink" && FServer) {
        int32_t Index = FServer->GetClientIndex(std::string_view(Command.Text("name")));
        bool Done = Index >= 0 && FServer->UnlinkClient(FServer->Clients()[Index]->Handle);
        return " ok=" + std::to_string(Done);
    } else if (Verb == "stats") {
        return " logins=" + std::to_string(FLogIns) + " logouts=" + std::to_string(FLogOuts) +
               " texts=" + std::to_string(FTexts) + " refused=" + std::to_string(FRefusals) +
               " shorts=" + std::to_string(FShorts) +
               " clients=" + std::to_string(FServer ? FServer->Clients().size() : 0);
    } else {
        return std::nullopt;
    }
    return " result=" + std::to_string(C.SendResult());
}

} // namespace vesk::test
