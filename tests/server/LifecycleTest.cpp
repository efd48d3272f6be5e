// The server's start-up and shut-down: what it announces, when, and what becomes of its registry.
#include "ServerHarness.h"

#include "vesk/components/FormFile.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A window of this process, which every broadcast of the server reaches directly, so what it
// notes lands among the server's events in the order things happened.
class Probe {
public:
    explicit Probe(std::function<void(desktop::TMessage&)> Note)
        : FHandle(desktop::AllocateHWnd(std::move(Note))) {}
    ~Probe() { desktop::DeallocateHWnd(FHandle); }
    // The destructor gives the window back, so a copy would deallocate the same handle a second
    // time.
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

private:
    desktop::HWND FHandle;
};

class ServerLifecycleTest : public ServerTest {
protected:
    // Notes the server's protocol messages that reach the probe, with the registry's state.
    Probe Watch() {
        return Probe([this](desktop::TMessage& M) {
            // LParam carries the sender's handle, which keeps out messages of other windows. The
            // handler reads Server, so the fixture's server has to outlive whatever the probe
            // still receives.
            if (M.Msg < desktop::WM_USER || M.LParam != Server->Handle()) return;
            // Protocol messages travel as WM_USER plus their code, so the subtraction gives back
            // the code that CodeName takes.
            Events.push_back("probe " + CodeName(M.Msg - desktop::WM_USER) +
                             " connected=" + std::to_string(Server->Connected()));
        });
    }
};

TEST_F(ServerLifecycleTest, ActivationBroadcastsTheStartUpOnce) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& Elsewhere = AddClient("E", "other");
    // With RecordSends on, the sends add entries such as "after-send" to Events;
    // DeactivationForgetsEveryClient leaves it off and sees just the "active-changed" entry.
    RecordSends = true;
    Server->SetActive(true);
    // "nop" makes the server send nothing; its outcome hands over what the client received since
    // its previous command, here the broadcast.
    Outcome Out = A.Do("nop");
    ASSERT_THAT(Out.Received, ElementsAre("VESKStartUp"));
    EXPECT_EQ(Field(Out.Lines[0], "session"), "1");
    EXPECT_EQ(Field(Out.Lines[0], "from"), std::to_string(Server->Handle()));
    // Every window hears it; only those of the session know it for theirs.
    Outcome Other = Elsewhere.Do("nop");
    ASSERT_THAT(Other.Received, ElementsAre("VESKStartUp"));
    EXPECT_EQ(Field(Other.Lines[0], "session"), "0");
    // The server's own window drops its own broadcast: no OnShortMessage.
    EXPECT_THAT(Events, ElementsAre("active-changed active=1 connected=0", "after-send"));

    // Setting the value it already has must have no effect: neither an event nor a second
    // broadcast.
    Events.clear();
    Server->SetActive(true);
    EXPECT_THAT(A.Do("nop").Received, IsEmpty());
    EXPECT_THAT(Events, IsEmpty());
}

TEST_F(ServerLifecycleTest, OnActiveChangedComesBeforeTheBroadcast) {
    ScriptedClient& A = AddClient("A");
    Probe Watching = Watch();
    RecordSends = true;
    Server->SetActive(true);
    EXPECT_THAT(Events, ElementsAre("active-changed active=1 connected=0",
                                    "probe VESKStartUp connected=0", "after-send"));
    // Takes the start-up broadcast out of the client's list, so that the check after the
    // deactivation sees the shut-down alone.
    A.Do("nop");
    LogIn(A, "alice");
    Server->SetActive(false);
    // Both entries say connected=1: alice is still registered while the event runs and while the
    // broadcast goes out, so the registry is emptied after them.
    EXPECT_THAT(Events, ElementsAre("active-changed active=0 connected=1",
                                    "probe VESKShutDown connected=1", "after-send"));
    EXPECT_THAT(A.Do("nop").Received, ElementsAre("VESKShutDown"));
    Events.clear();
    Server->SetActive(false);
    EXPECT_THAT(Events, IsEmpty());
}

// Switching off empties the registry without an OnClientLogOut for each client; the clients learn
// of it from the broadcast alone. Look-ups by name and by window handle both have to miss
// afterwards.
TEST_F(ServerLifecycleTest, DeactivationForgetsEveryClient) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    ScriptedClient& C = AddClient("C");
    Activate();
    LogIn(A, "alice");
    LogIn(B, "bob");
    LogIn(C, "carol");
    Server->SetActive(false);
    for (ScriptedClient* Client : {&A, &B, &C})
        EXPECT_THAT(Client->Do("nop").Received, ElementsAre("VESKShutDown"));
    EXPECT_THAT(Events, ElementsAre("active-changed active=0 connected=1")); // no log-outs
    EXPECT_FALSE(Server->Connected());
    EXPECT_EQ(Server->GetClientIndex("alice"), -1);
    EXPECT_EQ(Server->GetClientIndex(B.Handle()), -1);

    // Active again, it remembers nobody.
    Activate();
    // The refusal shows that A has to log in anew although its window lived through the restart;
    // the log-in that follows shows that its old name is free.
    EXPECT_THAT(A.Do("data " + To() + " kind=*SimpleText payload=hi").Received,
                ElementsAre("VESKRequestRefused"));
    LogIn(A, "alice");
}

// An event that raises on the way does not keep the clients from hearing of the shut-down, nor
// the registry from being emptied; the exception reaches the caller.
struct RaisingEventCase {
    const char* Name;
    bool InActiveChanged; // else in OnAfterSend of the shut-down broadcast
};
void PrintTo(const RaisingEventCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class InterruptedDeactivationTest : public ServerLifecycleTest,
                                    public testing::WithParamInterface<RaisingEventCase> {};

// The two cases raise on either side of the broadcast: OnActiveChanged runs before it, OnAfterSend
// after it. In both, the clients have to receive the shut-down exactly once and the registry has
// to end up empty, although SetActive itself ends with the exception.
TEST_P(InterruptedDeactivationTest, StillShutsDownAndForgetsEveryClient) {
    ScriptedClient& A = AddClient("A");
    ScriptedClient& B = AddClient("B");
    Activate();
    LogIn(A, "alice");
    LogIn(B, "bob");
    auto Raise = [](TObject*) { throw Exception("event"); };
    if (GetParam().InActiveChanged)
        Server->OnActiveChanged = Raise;
    else
        Server->OnAfterSend = Raise;

    EXPECT_THROW(Server->SetActive(false), Exception);

    EXPECT_FALSE(Server->Active());
    EXPECT_FALSE(Server->Connected());
    for (ScriptedClient* Client : {&A, &B})
        EXPECT_THAT(Client->Do("nop").Received, ElementsAre("VESKShutDown"));
    // Activation fires both events too, so a handler left in place would raise again in the
    // Activate below.
    Server->OnActiveChanged = nullptr;
    Server->OnAfterSend = nullptr;
    Activate();
    EXPECT_THAT(A.Do("data " + To() + " kind=*SimpleText payload=hi").Received,
                ElementsAre("VESKRequestRefused"));
}

INSTANTIATE_TEST_SUITE_P(Server, InterruptedDeactivationTest,
                         testing::Values(RaisingEventCase{"OnActiveChanged", true},
                                         RaisingEventCase{"OnAfterSend", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A handler that switches the server on again keeps it on, with its clients.
TEST_F(ServerLifecycleTest, OnActiveChangedThatReactivatesKeepsTheClients) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    // SetActive(false) calls this with Active() already false, and the nested SetActive(true)
    // announces the start-up. When the outer call goes on, it has to notice that the server is
    // active again and leave out both the shut-down broadcast and the emptying of the registry;
    // hence A sees VESKStartUp alone.
    Server->OnActiveChanged = [this](TObject*) {
        if (!Server->Active()) Server->SetActive(true);
    };
    Server->SetActive(false);
    EXPECT_TRUE(Server->Active());
    EXPECT_TRUE(Server->Connected());
    EXPECT_THAT(A.Do("nop").Received, ElementsAre("VESKStartUp"));
}

// Active is already off while the shut-down goes out, so what a client sends back is ignored.
TEST_F(ServerLifecycleTest, MessagesDuringTheShutDownAreIgnored) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    // Scripts the client to send a connect request as soon as the shut-down reaches it. Had the
    // server answered, a VESKConnectResponse would stand behind VESKShutDown in the list below.
    A.Do("on msg=VESKShutDown short " + To() + " msg=VESKConnectRequest");
    Server->SetActive(false);
    EXPECT_THAT(A.Do("nop").Received, ElementsAre("VESKShutDown"));
}

TEST_F(ServerLifecycleTest, DestroyingAnActiveServerBroadcastsTheShutDownSilently) {
    ScriptedClient& A = AddClient("A");
    Activate();
    LogIn(A, "alice");
    A.Do("on msg=VESKShutDown short " + To() + " msg=VESKConnectRequest");
    RecordSends = true;
    // Destruction of an active server still tells the clients, but raises no events on the way:
    // Events stays empty even with RecordSends on, so there is neither "active-changed" nor
    // "after-send".
    Server.reset();
    EXPECT_THAT(A.Do("nop").Received, ElementsAre("VESKShutDown"));
    EXPECT_THAT(Events, IsEmpty());
}

TEST_F(ServerLifecycleTest, DestroyingAnInactiveServerSendsNothing) {
    ScriptedClient& A = AddClient("A");
    RecordSends = true;
    Server.reset();
    EXPECT_THAT(A.Do("nop").Received, IsEmpty());
    EXPECT_THAT(Events, IsEmpty());
}

TEST_F(ServerLifecycleTest, InDesignModeNothingIsBroadcast) {
    ScriptedClient& A = AddClient("A");
    TComponent Form(nullptr);
    Form.SetDesigning(true);
    auto* Designed = new TVESKServer(&Form);
    // In design mode the server has no window, hence the zero handle. Active is still kept as a
    // value, so it can be set and read back while nothing goes out. The fixture's own server stays
    // inactive, so A would notice a broadcast from either.
    EXPECT_EQ(Designed->Handle(), 0u);
    Designed->SetActive(true);
    EXPECT_TRUE(Designed->Active());
    Designed->SetActive(false);
    Designed->SetActive(true);
    EXPECT_THAT(A.Do("nop").Received, IsEmpty());
    EXPECT_FALSE(Designed->Connected());
}

class TServerForm : public TComponent {
public:
    using TComponent::TComponent;
    // Filled in by ReadForm through the Field entry of ClassInfo, which ties the object named
    // Server in the form text to this member.
    TVESKServer* Server = nullptr;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TServerForm, TComponent>("TServerForm")
                                        .Field("Server", &TServerForm::Server);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
};

const char* const ServerFormText = R"(object ServerForm: TServerForm
  object Server: TVESKServer
    SessionName = 'chat'
    Active = True
  end
end
)";

// Stored active, the server announces itself once, after every property has been read.
TEST_F(ServerLifecycleTest, StartUpFromAFormFileIsBroadcastOnceAfterLoading) {
    ScriptedClient& A = AddClient("A");
    std::vector<std::string> Seen;
    TServerForm Form(nullptr);
    uint32_t Chat = desktop::RegisterWindowMessageA("chat");
    // Declared after Seen and Form, so its window goes first at the end of the test. The handler
    // refers to both, and the form's active server announces its shut-down when it is destroyed.
    Probe Watching([&](desktop::TMessage& M) {
        // Looked up afresh for each message, because the server comes into being during ReadForm;
        // until then the result is null and the message is skipped.
        auto* Loaded = static_cast<TVESKServer*>(Form.FindComponent("Server"));
        if (Loaded == nullptr || M.LParam != Loaded->Handle()) return;
        // A broadcast sent at the moment Active was read would be noted with loading=1. The
        // session number is compared with the one registered for "chat", which shows that
        // SessionName was already in force.
        Seen.push_back(CodeName(M.Msg - desktop::WM_USER) +
                       " loading=" + std::to_string(Loaded->IsLoading()) +
                       " session=" + std::to_string(M.WParam == Chat));
    });
    ReadForm(ServerFormText, Form);
    ASSERT_NE(Form.Server, nullptr);
    EXPECT_TRUE(Form.Server->Active());
    EXPECT_THAT(Seen, ElementsAre("VESKStartUp loading=0 session=1"));
    Outcome Out = A.Do("nop");
    ASSERT_THAT(Out.Received, ElementsAre("VESKStartUp"));
    EXPECT_EQ(Field(Out.Lines[0], "from"), std::to_string(Form.Server->Handle()));
    EXPECT_THAT(
        A.Do("short to=" + std::to_string(Form.Server->Handle()) + " msg=VESKConnectRequest")
            .Received,
        ElementsAre("VESKConnectResponse"));
}

TEST_F(ServerLifecycleTest,
       PublishesItsPropertiesAfterTheEndpointsAndAlwaysStoresAllowDuplicateNames) {
    const auto& Properties = TVESKServer::ClassInfo().Properties();
    // Stops the test before the loop, since size() - 3 is unsigned and would wrap round to a huge
    // index with fewer than three properties.
    ASSERT_GE(Properties.size(), 3u);
    std::vector<std::string> Last;
    for (size_t I = Properties.size() - 3; I < Properties.size(); ++I)
        Last.push_back(Properties[I].Name());
    EXPECT_THAT(Last, ElementsAre("AllowDuplicateNames", "OnClientLogIn", "OnClientLogOut"));

    TServerForm Form(nullptr);
    ReadForm(ServerFormText, Form);
    // The form text does not mention AllowDuplicateNames, so the value written is the one the
    // server starts with; it is stored even though nothing changed it.
    EXPECT_THAT(WriteForm(Form), HasSubstr("AllowDuplicateNames = False"));
}

} // namespace
} // namespace vesk::test
