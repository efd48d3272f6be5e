// Logging out, on its own and inside deactivation: once the log-out has gone out, the client is
// logged out, and switched off without a server, whatever its send events raise.
#include "ClientFixture.h"

#include <csignal>

namespace vesk::test {
namespace {

struct InterruptedCase {
    const char* Name;
    bool Deactivate; // SetActive(false) rather than LogOut
    bool InTimeOut;  // OnSendTimeOut raises, of a log-out the stopped server does not take up
};
void PrintTo(const InterruptedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class InterruptedLogOutTest : public ClientTest,
                              public testing::WithParamInterface<InterruptedCase> {};

TEST_P(InterruptedLogOutTest, LeavesTheClientLoggedOut) {
    TServerPeer Server(true);
    Client->SetActive(true);
    ASSERT_EQ(Client->LogIn("hello", 1000), lrAccepted);
    auto Raise = [](TObject*) { throw Exception("send event"); };
    if (GetParam().InTimeOut) {
        Server.Process().Stop();
        Client->TimeOut = 200;
        Client->OnSendTimeOut = Raise;
    } else {
        Client->OnAfterSend = Raise;
    }
    Events.clear();

    EXPECT_THROW(GetParam().Deactivate ? Client->SetActive(false) : Client->LogOut(), Exception);

    EXPECT_FALSE(Client->LoggedIn());
    EXPECT_EQ(Client->Active(), !GetParam().Deactivate);
    EXPECT_EQ(Client->Connected(), !GetParam().Deactivate);
    EXPECT_EQ(Events, GetParam().Deactivate ? std::vector<std::string>{"ActiveChanged"}
                                            : std::vector<std::string>{});
    if (GetParam().InTimeOut) {
        Server.Process().Continue();
    } else {
        Server.Process().WaitLine("event LogOut name=alice");
    }
    Client->LogOut(); // logged out: sends nothing, raises nothing
}

INSTANTIATE_TEST_SUITE_P(Client, InterruptedLogOutTest,
                         testing::Values(InterruptedCase{"LogOutAfterSend", false, false},
                                         InterruptedCase{"LogOutTimeOut", false, true},
                                         InterruptedCase{"DeactivationAfterSend", true, false},
                                         InterruptedCase{"DeactivationTimeOut", true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace vesk::test
