// Creation, destruction, activation and the published properties of the endpoint.
#include "Fixture.h"

#include "vesk/components/FormFile.h"
#include "vesk/protocol/ProtocolNames.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(EndpointCreation, RegistersTheProtocolNamesInOrderAndMakesItsWindow) {
    TVESKBase Endpoint(nullptr);
    // Listed in the order of ProtocolNames, since the loop compares the two by index.
    const uint32_t Ids[] = {Endpoint.MsgConnectRequest, Endpoint.MsgConnectResponse,
                            Endpoint.MsgLogInAccept,    Endpoint.MsgLogInRefuse,
                            Endpoint.MsgRequestRefused, Endpoint.MsgLogOut,
                            Endpoint.MsgShutDown,       Endpoint.MsgStartUp};
    // On a fresh desktop the ids follow the order of first registration.
    for (size_t I = 0; I < ProtocolNames.size(); ++I) {
        // Registering a name again returns the number it already has, so this reads the desktop's
        // id without changing anything.
        EXPECT_EQ(Ids[I], desktop::RegisterWindowMessageA(ProtocolNames[I])) << ProtocolNames[I];
#if !defined(_WIN32) // where the names are the window station's, other processes register too
        EXPECT_EQ(Ids[I], Ids[0] + I) << ProtocolNames[I];
#endif
    }
    EXPECT_NE(Endpoint.Handle(), 0u);
    EXPECT_TRUE(desktop::IsWindow(Endpoint.Handle()));
}

TEST(EndpointCreation, StartsWithTheInitialValues) {
    TVESKBase Endpoint(nullptr);
    EXPECT_EQ(Endpoint.TimeOut, 1000);
    EXPECT_EQ(Endpoint.TimeOutFlag, toNormal);
    EXPECT_FALSE(Endpoint.Active());
    EXPECT_FALSE(Endpoint.ServicePreset);
    EXPECT_EQ(Endpoint.SessionMsg(), 0u);
    EXPECT_EQ(Endpoint.SendResult(), 0);
    EXPECT_EQ(Endpoint.Service, "");
    EXPECT_EQ(Endpoint.SessionName, "");
    const auto* Bytes = reinterpret_cast<const unsigned char*>(&Endpoint.SendBuffer());
    // Checks the whole structure byte by byte, so a new field that is left unset can fail here
    // without being named.
    EXPECT_TRUE(std::all_of(Bytes, Bytes + sizeof(TVESKBuffer), [](auto b) { return b == 0; }));
}

TEST(EndpointCreation, InDesignModeHasNoWindowAndSendsNothing) {
    TComponent Form(nullptr);
    // Set before the endpoint is constructed, because the constructor is where the window is made
    // and the names are registered.
    Form.SetDesigning(true);
    TVESKBase Endpoint(&Form);
    EXPECT_EQ(Endpoint.Handle(), 0u);
    EXPECT_EQ(Endpoint.MsgConnectRequest, 0u);
    EXPECT_EQ(Endpoint.MsgStartUp, 0u);
    EXPECT_EQ(Endpoint.TimeOut, 1000);
    EXPECT_EQ(Endpoint.TimeOutFlag, toNormal);

    RawWindow Target;
    EventRecorder Recorder;
    Recorder.Attach(Endpoint);
    Endpoint.SendIPCMessage(Target.Target(), 5);
    Endpoint.RefuseRequest(Target.Target());
    EXPECT_THAT(Target.Received, IsEmpty());
    // Not even AfterSend is raised, so a send in design mode ends before any of its events.
    EXPECT_THAT(Recorder.Events, IsEmpty());

    // Activation is not tested for design mode: it registers the session and fires.
    Endpoint.SessionName = Session;
    Endpoint.SetActive(true);
    EXPECT_EQ(Endpoint.SessionMsg(), desktop::RegisterWindowMessageA(Session));
    EXPECT_THAT(Recorder.Events, ElementsAre("ActiveChanged"));
}

TEST(EndpointCreation, RaisesWhenTheDesktopRefusesTheWindow) {
#if defined(_WIN32)
    GTEST_SKIP() << "on the Linux desktop only: a desktop directory open to others is refused";
#else
    // A desktop open to others is refused.
    std::string Open = std::string(getenv("VESK_DESKTOP")) + "/open";
    ASSERT_EQ(mkdir(Open.c_str(), 0777), 0);
    // The mode given to mkdir is reduced by the umask; chmod makes the directory really open to
    // others.
    ASSERT_EQ(chmod(Open.c_str(), 0777), 0);
    // Points this process to the open directory, so the endpoint below is the one that meets the
    // refusal.
    setenv("VESK_DESKTOP", Open.c_str(), 1);
    TComponent Form(nullptr);
    try {
        TVESKBase Endpoint(&Form);
        FAIL() << "created an endpoint on a refused desktop";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Cannot Allocate Window Handle");
        // The handler above would also accept a derived class; this demands exactly Exception.
        EXPECT_EQ(typeid(E), typeid(Exception));
    }
    EXPECT_THAT(desktop::LastError(), testing::HasSubstr(Open + ": it is open to other users"));
    // The failed constructor must leave no entry for the endpoint in its owner, or the form would
    // later destroy an object that never existed.
    EXPECT_EQ(Form.ComponentCount(), 0);
#endif
}

TEST(EndpointDestruction, DestroysTheWindow) {
    auto Endpoint = MakeEndpoint();
    // Copied first, as the endpoint can no longer be asked once it is gone.
    desktop::HWND Handle = Endpoint->Handle();
    Endpoint.reset();
    EXPECT_FALSE(desktop::IsWindow(Handle));
}

// A role's destructor sends its last message and deactivates after destruction has begun.
class TClosingEndpoint : public TVESKBase {
public:
    TClosingEndpoint(int32_t Target, int32_t DeadTarget)
        : TVESKBase(nullptr), Target(Target), DeadTarget(DeadTarget) {}
    // Three steps that would normally raise events: a send that arrives, a send to a window that
    // does not exist, and a deactivation. They run while the base part is still whole, so sending
    // still works.
    ~TClosingEndpoint() override {
        Destroying();
        SendIPCMessage(Target, 9);
        SendIPCMessage(DeadTarget, 9);
        SetActive(false);
    }
    int32_t Target, DeadTarget;
};

TEST(EndpointDestruction, FinalMessagesLeaveWithoutAnyEvent) {
    RawWindow Target;
    EventRecorder Recorder;
    {
        // Handle 0 names no window, so the second farewell cannot be delivered.
        TClosingEndpoint Endpoint(Target.Target(), 0);
        Endpoint.SessionName = Session;
        Endpoint.SetActive(true);
        // Attached after activation, so an empty record speaks for the destructor alone.
        Recorder.Attach(Endpoint);
    }
    // The events are silenced but the message itself must still go out; without this check a
    // destructor that sent nothing would pass too.
    ASSERT_EQ(Target.Received.size(), 1u);
    EXPECT_EQ(Target.Received[0].Msg, desktop::WM_USER + 9);
    EXPECT_THAT(Recorder.Events, IsEmpty());
}

// Of the five calls to SetActive, true, true, false, false, true, only the first, third and fifth
// change the state, which gives three events.
TEST(EndpointActivation, FiresOncePerChangeAndRegistersTheSessionOnlyOnActivation) {
    TVESKBase Endpoint(nullptr);
    EventRecorder Recorder;
    Recorder.Attach(Endpoint);
    Endpoint.SessionName = "first";
    Endpoint.SetActive(true);
    uint32_t First = desktop::RegisterWindowMessageA("first");
    EXPECT_EQ(Endpoint.SessionMsg(), First);

    Endpoint.SessionName = "second";
    Endpoint.SetActive(true); // unchanged: nothing happens, nothing is registered
    EXPECT_EQ(Endpoint.SessionMsg(), First);
    Endpoint.SetActive(false); // deactivation keeps the session id
    EXPECT_EQ(Endpoint.SessionMsg(), First);
    EXPECT_FALSE(Endpoint.Active());
    Endpoint.SetActive(false);
    Endpoint.SetActive(true);
    // The name set earlier takes effect only here, at the next real activation.
    EXPECT_EQ(Endpoint.SessionMsg(), desktop::RegisterWindowMessageA("second"));
    EXPECT_THAT(Recorder.Events, ElementsAre("ActiveChanged", "ActiveChanged", "ActiveChanged"));
}

TEST(EndpointActivation, KeepsWhatTheDesktopGivesForAnEmptyName) {
    TVESKBase Endpoint(nullptr);
    Endpoint.SetActive(true);
    EXPECT_TRUE(Endpoint.Active());
    // Compared with a registration made directly, so the test holds whatever number the desktop
    // returns.
    EXPECT_EQ(Endpoint.SessionMsg(), desktop::RegisterWindowMessageA(""));
}

// The state and the session id are set before the event is raised, so a handler that throws does
// not undo them. A caller that catches the exception has an active endpoint.
TEST(EndpointActivation, AnEventThatRaisesLeavesTheChangeInPlace) {
    TVESKBase Endpoint(nullptr);
    Endpoint.SessionName = Session;
    Endpoint.OnActiveChanged = [](TObject*) { throw Exception("handler failed"); };
    EXPECT_THROW(Endpoint.SetActive(true), Exception);
    EXPECT_TRUE(Endpoint.Active());
    EXPECT_EQ(Endpoint.SessionMsg(), desktop::RegisterWindowMessageA(Session));
}

// A form whose endpoint's OnActiveChanged is bound to a method of the form.
class TEndpointForm : public TComponent {
public:
    using TComponent::TComponent;
    // The form reader works with names: the field entry lets it store the object called Endpoint
    // in the member, and the method entry lets it bind the event to EndpointActiveChanged. Both
    // strings must match the form text in the tests.
    static const TClass& ClassInfo() {
        static const TClass Info =
            TClass::Of<TEndpointForm, TComponent>("TEndpointForm")
                .Field("Endpoint", &TEndpointForm::Endpoint)
                .Method("EndpointActiveChanged", &TEndpointForm::EndpointActiveChanged);
        return Info;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    void EndpointActiveChanged(TObject*) { ++Changes; }

    // Filled in by ReadForm; null until then.
    TVESKBase* Endpoint = nullptr;
    int Changes = 0;
};

TEST(EndpointFormFile, AnActivationReadFromAFormFileRaisesNoEvent) {
    // Both tests that read a form register the class themselves, so either can run alone;
    // registering it twice has to be harmless.
    RegisterClass<TEndpointForm>();
    TEndpointForm Form(nullptr);
    ReadForm("object Form: TEndpointForm\n"
             "  object Endpoint: TVESKBase\n"
             "    TimeOut = 250\n"
             "    TimeOutFlag = toBlock\n"
             "    Service = 'svc'\n"
             "    SessionName = 'chat'\n"
             "    Active = True\n"
             "    OnActiveChanged = EndpointActiveChanged\n"
             "  end\n"
             "end\n",
             Form);
    ASSERT_NE(Form.Endpoint, nullptr);
    EXPECT_EQ(Form.Endpoint->TimeOut, 250);
    EXPECT_EQ(Form.Endpoint->TimeOutFlag, toBlock);
    EXPECT_EQ(Form.Endpoint->Service, "svc");
    EXPECT_TRUE(Form.Endpoint->Active());
    EXPECT_EQ(Form.Endpoint->SessionMsg(), desktop::RegisterWindowMessageA("chat"));
    EXPECT_EQ(Form.Changes, 0);
    // A change made by code does reach the handler. This proves that it was bound, so the zero
    // above comes from the reading and not from a missing handler.
    Form.Endpoint->SetActive(false);
    EXPECT_EQ(Form.Changes, 1);
}

TEST(EndpointFormFile, ANegativeTimeOutIsRefused) {
    RegisterClass<TEndpointForm>();
    TEndpointForm Form(nullptr);
    try {
        ReadForm("object Form: TEndpointForm\n"
                 "  object Endpoint: TVESKBase\n"
                 "    TimeOut = -5\n"
                 "  end\n"
                 "end\n",
                 Form);
        // Reached only if the value was accepted; FAIL also leaves the test.
        FAIL() << "read TimeOut = -5";
    } catch (const Exception& E) {
        // Looks for part of the message only, so the reader may add text around it.
        EXPECT_THAT(E.Message(), testing::HasSubstr("TimeOut -5 is negative"));
    }
}

TEST(EndpointFormFile, StoresTimeOutTimeOutFlagAndActiveAlwaysAndInOrder) {
    TVESKBase Endpoint(nullptr);
    std::string Text = WriteForm(Endpoint);
    // The " = " after the name keeps this from matching the TimeOutFlag line.
    size_t TimeOut = Text.find("TimeOut = 1000");
    size_t Flag = Text.find("TimeOutFlag = toNormal");
    size_t Active = Text.find("Active = False");
    ASSERT_NE(TimeOut, std::string::npos) << Text;
    ASSERT_NE(Flag, std::string::npos) << Text;
    ASSERT_NE(Active, std::string::npos) << Text;
    EXPECT_LT(TimeOut, Flag);
    EXPECT_LT(Flag, Active);
    // Empty strings are not written. The search would also find ServicePreset, so that must not
    // appear either.
    EXPECT_EQ(Text.find("Service"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("SessionName"), std::string::npos) << Text;

    Endpoint.Service = "svc";
    Endpoint.SessionName = "chat";
    Text = WriteForm(Endpoint);
    size_t Service = Text.find("Service = 'svc'");
    // Hides the suite's Session constant for the rest of this test; here it is a position in the
    // text.
    size_t Session = Text.find("SessionName = 'chat'");
    ASSERT_NE(Service, std::string::npos) << Text;
    // Flag was measured in the first text but still holds: the two texts are the same up to where
    // Service begins.
    EXPECT_LT(Flag, Service);
    EXPECT_LT(Service, Session);
    EXPECT_LT(Session, Text.find("Active = False"));
}

} // namespace
} // namespace vesk::test
