// The chat demo's two form files, made with vesk-designer from the form classes' package and
// VESKd5, read as the designer reads the demo's own files.
#include "DesignerRun.h"

#include <gtest/gtest.h>

using namespace vesk::test;

namespace {

// Both steps insert at the front, so the package added last comes first: {"show", F} becomes
// --package with VESKd5's path, --package with the chat forms' path, show, F.
std::vector<std::string> WithChatForms(std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.begin(), {"--package", CHAT_FORMS_PACKAGE_PATH});
    return WithPackage("VESKd5", std::move(Arguments));
}

// A failed ASSERT leaves only this helper, not the test that called it, so the later steps still
// run and may report failures that follow from the first.
void Design(std::vector<std::string> Arguments) {
    auto Run = Designer(WithChatForms(std::move(Arguments)));
    ASSERT_EQ(Run.Status, 0) << Run.Err;
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failure the
// caller still gets whatever was printed.
std::string Shown(const std::string& Form) {
    auto Run = Designer(WithChatForms({"show", Form}));
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    return Run.Out;
}

TEST(DesignerChatForms, TheServerFormIsTheDemosOwn) {
    std::string Form = TestFile("chat_server.vfm");
    Design({"new", Form, "TChatServerForm", "ChatServer"});
    Design({"add", Form, "TVESKServer", "Server"});
    Design({"set", Form, "ChatServer.Banned=mallory", "Server.TimeOut=5000",
            "Server.SessionName=chat", "Server.Active=True",
            "Server.OnClientLogIn=ServerClientLogIn", "Server.OnClientLogOut=ServerClientLogOut",
            "Server.OnTextMessage=ServerTextMessage", "Server.OnStringList=ServerStringList",
            "Server.OnComponent=ServerComponent", "Server.OnIPCBuffer=ServerIPCBuffer"});
    // Compares what show prints for each form, not the bytes of the files, so both pass through
    // the same reader and writer.
    EXPECT_EQ(Shown(Form), Shown(CHAT_FORMS_DIR "/chat_server.vfm"));
}

TEST(DesignerChatForms, TheClientFormIsTheDemosOwn) {
    std::string Form = TestFile("chat_client.vfm");
    Design({"new", Form, "TChatClientForm", "ChatClient"});
    Design({"add", Form, "TVESKClient", "Client"});
    Design({"set", Form, "Client.TimeOut=5000", "Client.Service=chat", "Client.SessionName=chat",
            "Client.Active=True", "Client.Kind=chat"});
    std::vector<std::string> Events = {"set", Form};
    // Event and method differ only in their prefix: "TextMessage" gives
    // Client.OnTextMessage=ClientTextMessage. All twelve go into a single set command.
    for (const char* Event : {"TextMessage", "StringList", "IPCBuffer", "Component", "SendTimeOut",
                              "RequestRefused", "ServerStartUp", "ServerShutDown",
                              "ServerNotAvailable", "LogInAccepted", "LogInRefused", "Unlinked"})
        Events.push_back(std::string("Client.On") + Event + "=Client" + Event);
    Design(Events);
    EXPECT_EQ(Shown(Form), Shown(CHAT_FORMS_DIR "/chat_client.vfm"));
}

} // namespace
