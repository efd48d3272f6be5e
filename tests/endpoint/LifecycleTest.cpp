// Creation, destruction, activation and the published properties of the endpoint.
#include "Fixture.h"

#include "vesk/components/FormFile.h"
#include "vesk/protocol/ProtocolNames.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(EndpointCreation, RegistersTheProtocolNamesInOrderAndMakesItsWindow) {
    TVESKBase endpoint(nullptr);
    const uint32_t ids[] = {endpoint.MsgConnectRequest, endpoint.MsgConnectResponse,
                            endpoint.MsgLogInAccept,    endpoint.MsgLogInRefuse,
                            endpoint.MsgRequestRefused, endpoint.MsgLogOut,
                            endpoint.MsgShutDown,       endpoint.MsgStartUp};
    // On a fresh desktop the ids follow the order of first registration.
    for (size_t i = 0; i < ProtocolNames.size(); ++i) {
        EXPECT_EQ(ids[i], desktop::RegisterWindowMessageA(ProtocolNames[i])) << ProtocolNames[i];
        EXPECT_EQ(ids[i], ids[0] + i) << ProtocolNames[i];
    }
    EXPECT_NE(endpoint.Handle(), 0u);
    EXPECT_TRUE(desktop::IsWindow(endpoint.Handle()));
}

TEST(EndpointCreation, StartsWithTheInitialValues) {
    TVESKBase endpoint(nullptr);
    EXPECT_EQ(endpoint.TimeOut, 1000);
    EXPECT_EQ(endpoint.TimeOutFlag, toNormal);
    EXPECT_FALSE(endpoint.Active());
    EXPECT_FALSE(endpoint.ServicePreset);
    EXPECT_EQ(endpoint.SessionMsg(), 0u);
    EXPECT_EQ(endpoint.SendResult(), 0);
    EXPECT_EQ(endpoint.Service, "");
    EXPECT_EQ(endpoint.SessionName, "");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&endpoint.SendBuffer());
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(TVESKBuffer), [](auto b) { return b == 0; }));
}

TEST(EndpointCreation, InDesignModeHasNoWindowAndSendsNothing) {
    TComponent form(nullptr);
    form.SetDesigning(true);
    TVESKBase endpoint(&form);
    EXPECT_EQ(endpoint.Handle(), 0u);
    EXPECT_EQ(endpoint.MsgConnectRequest, 0u);
    EXPECT_EQ(endpoint.MsgStartUp, 0u);
    EXPECT_EQ(endpoint.TimeOut, 1000);
    EXPECT_EQ(endpoint.TimeOutFlag, toNormal);

    RawWindow target;
    EventRecorder recorder;
    recorder.Attach(endpoint);
    endpoint.SendIPCMessage(target.Target(), 5);
    endpoint.RefuseRequest(target.Target());
    EXPECT_THAT(target.Received, IsEmpty());
    EXPECT_THAT(recorder.Events, IsEmpty());

    // Activation is not tested for design mode: it registers the session and fires.
    endpoint.SessionName = Session;
    endpoint.SetActive(true);
    EXPECT_EQ(endpoint.SessionMsg(), desktop::RegisterWindowMessageA(Session));
    EXPECT_THAT(recorder.Events, ElementsAre("ActiveChanged"));
}

TEST(EndpointCreation, RaisesWhenTheDesktopRefusesTheWindow) {
    // A desktop open to others is refused.
    std::string open = std::string(getenv("VESK_DESKTOP")) + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    setenv("VESK_DESKTOP", open.c_str(), 1);
    TComponent form(nullptr);
    try {
        TVESKBase endpoint(&form);
        FAIL() << "created an endpoint on a refused desktop";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot Allocate Window Handle");
        EXPECT_EQ(typeid(e), typeid(Exception));
    }
    EXPECT_THAT(desktop::LastError(), testing::HasSubstr(open + ": it is open to other users"));
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(EndpointDestruction, DestroysTheWindow) {
    auto endpoint = MakeEndpoint();
    desktop::HWND handle = endpoint->Handle();
    endpoint.reset();
    EXPECT_FALSE(desktop::IsWindow(handle));
}

// A role's destructor sends its last message and deactivates after destruction has begun.
class TClosingEndpoint : public TVESKBase {
public:
    TClosingEndpoint(int32_t Target, int32_t DeadTarget)
        : TVESKBase(nullptr), Target(Target), DeadTarget(DeadTarget) {}
    ~TClosingEndpoint() override {
        Destroying();
        SendIPCMessage(Target, 9);
        SendIPCMessage(DeadTarget, 9);
        SetActive(false);
    }
    int32_t Target, DeadTarget;
};

TEST(EndpointDestruction, FinalMessagesLeaveWithoutAnyEvent) {
    RawWindow target;
    EventRecorder recorder;
    {
        TClosingEndpoint endpoint(target.Target(), 0);
        endpoint.SessionName = Session;
        endpoint.SetActive(true);
        recorder.Attach(endpoint);
    }
    ASSERT_EQ(target.Received.size(), 1u);
    EXPECT_EQ(target.Received[0].Msg, desktop::WM_USER + 9);
    EXPECT_THAT(recorder.Events, IsEmpty());
}

TEST(EndpointActivation, FiresOncePerChangeAndRegistersTheSessionOnlyOnActivation) {
    TVESKBase endpoint(nullptr);
    EventRecorder recorder;
    recorder.Attach(endpoint);
    endpoint.SessionName = "first";
    endpoint.SetActive(true);
    uint32_t first = desktop::RegisterWindowMessageA("first");
    EXPECT_EQ(endpoint.SessionMsg(), first);

    endpoint.SessionName = "second";
    endpoint.SetActive(true); // unchanged: nothing happens, nothing is registered
    EXPECT_EQ(endpoint.SessionMsg(), first);
    endpoint.SetActive(false); // deactivation keeps the session id
    EXPECT_EQ(endpoint.SessionMsg(), first);
    EXPECT_FALSE(endpoint.Active());
    endpoint.SetActive(false);
    endpoint.SetActive(true);
    EXPECT_EQ(endpoint.SessionMsg(), desktop::RegisterWindowMessageA("second"));
    EXPECT_THAT(recorder.Events, ElementsAre("ActiveChanged", "ActiveChanged", "ActiveChanged"));
}

TEST(EndpointActivation, KeepsWhatTheDesktopGivesForAnEmptyName) {
    TVESKBase endpoint(nullptr);
    endpoint.SetActive(true);
    EXPECT_TRUE(endpoint.Active());
    EXPECT_EQ(endpoint.SessionMsg(), desktop::RegisterWindowMessageA(""));
}

TEST(EndpointActivation, AnEventThatRaisesLeavesTheChangeInPlace) {
    TVESKBase endpoint(nullptr);
    endpoint.SessionName = Session;
    endpoint.OnActiveChanged = [](TObject*) { throw Exception("handler failed"); };
    EXPECT_THROW(endpoint.SetActive(true), Exception);
    EXPECT_TRUE(endpoint.Active());
    EXPECT_EQ(endpoint.SessionMsg(), desktop::RegisterWindowMessageA(Session));
}

// A form whose endpoint's OnActiveChanged is bound to a method of the form.
class TEndpointForm : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass info =
            TClass::Of<TEndpointForm, TComponent>("TEndpointForm")
                .Field("Endpoint", &TEndpointForm::Endpoint)
                .Method("EndpointActiveChanged", &TEndpointForm::EndpointActiveChanged);
        return info;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    void EndpointActiveChanged(TObject*) { ++Changes; }

    TVESKBase* Endpoint = nullptr;
    int Changes = 0;
};

TEST(EndpointFormFile, AnActivationReadFromAFormFileRaisesNoEvent) {
    RegisterClass<TEndpointForm>();
    TEndpointForm form(nullptr);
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
             form);
    ASSERT_NE(form.Endpoint, nullptr);
    EXPECT_EQ(form.Endpoint->TimeOut, 250);
    EXPECT_EQ(form.Endpoint->TimeOutFlag, toBlock);
    EXPECT_EQ(form.Endpoint->Service, "svc");
    EXPECT_TRUE(form.Endpoint->Active());
    EXPECT_EQ(form.Endpoint->SessionMsg(), desktop::RegisterWindowMessageA("chat"));
    EXPECT_EQ(form.Changes, 0);
    form.Endpoint->SetActive(false);
    EXPECT_EQ(form.Changes, 1);
}

TEST(EndpointFormFile, ANegativeTimeOutIsRefused) {
    RegisterClass<TEndpointForm>();
    TEndpointForm form(nullptr);
    try {
        ReadForm("object Form: TEndpointForm\n"
                 "  object Endpoint: TVESKBase\n"
                 "    TimeOut = -5\n"
                 "  end\n"
                 "end\n",
                 form);
        FAIL() << "read TimeOut = -5";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), testing::HasSubstr("TimeOut -5 is negative"));
    }
}

TEST(EndpointFormFile, StoresTimeOutTimeOutFlagAndActiveAlwaysAndInOrder) {
    TVESKBase endpoint(nullptr);
    std::string text = WriteForm(endpoint);
    size_t timeOut = text.find("TimeOut = 1000");
    size_t flag = text.find("TimeOutFlag = toNormal");
    size_t active = text.find("Active = False");
    ASSERT_NE(timeOut, std::string::npos) << text;
    ASSERT_NE(flag, std::string::npos) << text;
    ASSERT_NE(active, std::string::npos) << text;
    EXPECT_LT(timeOut, flag);
    EXPECT_LT(flag, active);
    EXPECT_EQ(text.find("Service"), std::string::npos) << text;
    EXPECT_EQ(text.find("SessionName"), std::string::npos) << text;

    endpoint.Service = "svc";
    endpoint.SessionName = "chat";
    text = WriteForm(endpoint);
    size_t service = text.find("Service = 'svc'");
    size_t session = text.find("SessionName = 'chat'");
    ASSERT_NE(service, std::string::npos) << text;
    EXPECT_LT(flag, service);
    EXPECT_LT(service, session);
    EXPECT_LT(session, text.find("Active = False"));
}

} // namespace
} // namespace vesk::test
