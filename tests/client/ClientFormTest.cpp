// The client as a form file sees it: its published properties in their order, a form that places
// it, and LoggedIn, which a form never stores and never sets.
#include "vesk/client/VESKClient.h"
#include "vesk/components/FormFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::test {
namespace {

std::vector<std::string> PropertyNames(const TClass& Class) {
    std::vector<std::string> Names;
    for (const TPropInfo& Prop : Class.Properties()) Names.push_back(Prop.Name());
    return Names;
}

// The expected list starts with whatever the base class publishes, so a property added there does
// not break this test. Only the client's own ten names and their order are fixed here.
TEST(ClientFormTest, PublishesItsOwnAfterTheEndpointsInDeclaredOrder) {
    std::vector<std::string> Expected = PropertyNames(TVESKBase::ClassInfo());
    for (const char* Name : {"Kind", "LoggedIn", "ClientName", "OnServerStartUp",
                             "OnServerShutDown", "OnServerAvailable", "OnServerNotAvailable",
                             "OnLogInAccepted", "OnLogInRefused", "OnUnlinked"})
        Expected.push_back(Name);
    EXPECT_EQ(PropertyNames(TVESKClient::ClassInfo()), Expected);
}

// The root of the test form. Registering the field and the method by name in ClassInfo is what
// lets ReadForm store the created client in Client and resolve "ClientAccepted" to a handler.
class TClientForm : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TClientForm, TComponent>("TClientForm")
                                        .Field("Client", &TClientForm::Client)
                                        .Method("ClientAccepted", &TClientForm::ClientAccepted);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }

    void ClientAccepted(TObject*) { ++Accepted; }
    TVESKClient* Client = nullptr;
    int Accepted = 0;
};

const char* const Form = R"(object Form: TClientForm
  object Client: TVESKClient
    SessionName = 'chat'
    Active = True
    Kind = 'viewer'
    ClientName = 'alice'
    OnLogInAccepted = ClientAccepted
  end
end
)";

TEST(ClientFormTest, FormPlacesAnActiveClientWithItsEventsBound) {
    TClientForm Root(nullptr);
    ReadForm(Form, Root);
    ASSERT_NE(Root.Client, nullptr);
    EXPECT_TRUE(Root.Client->Active());
    EXPECT_EQ(Root.Client->SessionName, "chat");
    EXPECT_EQ(Root.Client->Kind, "viewer");
    EXPECT_EQ(Root.Client->ClientName, "alice");
    EXPECT_FALSE(Root.Client->LoggedIn());
    ASSERT_TRUE(Root.Client->OnLogInAccepted);
    // Calling the event directly shows where it is bound without needing a server: Accepted goes
    // from 0 to 1.
    Root.Client->OnLogInAccepted(Root.Client);
    EXPECT_EQ(Root.Accepted, 1);
}

TEST(ClientFormTest, LoggedInIsNeitherStoredNorRead) {
    TClientForm Root(nullptr);
    ReadForm(Form, Root);
    std::string Written = WriteForm(Root);
    // Finding Kind proves that the client was written at all; without that, the absence of
    // LoggedIn below would mean nothing.
    EXPECT_NE(Written.find("Kind = 'viewer'"), std::string::npos) << Written;
    EXPECT_EQ(Written.find("LoggedIn"), std::string::npos) << Written;
    EXPECT_TRUE(TVESKClient::ClassInfo().FindProperty("LoggedIn")->IsReadOnly());

    TClientForm Other(nullptr);
    std::string Setting = Form;
    Setting.replace(Setting.find("    Kind"), 0, "    LoggedIn = True\n");
    try {
        ReadForm(Setting, Other);
        // Reached only if the read raised nothing, which would otherwise let the test pass
        // silently.
        ADD_FAILURE() << "a form set LoggedIn";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Error reading Client.LoggedIn: Property LoggedIn is read-only "
                               "on line 5");
    }
}

} // namespace
} // namespace vesk::test
