// Packages seen from other processes: loading and unloading them is invisible on the desktop,
// and the components an application makes from them talk across processes.
#include "ChildProcess.h"
#include "PackageFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// What the observer sees that loading packages could change. On Windows the registered names are
// the window station's, which the tests that run beside this one register too: there only the
// desktop's windows and what the observer received are this test's to judge.
std::string Look(ChildProcess& Observer) {
    Observer.Send("look");
    std::string Report = Observer.WaitLine("report ");
#if defined(_WIN32)
    return "received=" + Field(Report, "received") + " windows=" + Field(Report, "windows");
#else
    return Report;
#endif
}

TEST(Packages, LoadAndUnloadSendingNothingRegisteringNoNameAndCreatingNoWindow) {
    ChildProcess Observer({DESKTOP_OBSERVER_PATH});
    std::string Window = Field(Observer.WaitLine("window "), "hwnd");
    std::string Before = Look(Observer);
    EXPECT_EQ(Field(Before, "windows"), Window + ",");

    std::vector<std::unique_ptr<TPackage>> Loaded;
    for (const std::string& Name : BuiltPackages())
        Loaded.push_back(LoadPackage(PackagePath(Name)));
    EXPECT_EQ(Look(Observer), Before);
    Loaded.clear();
    EXPECT_EQ(Look(Observer), Before);
    EXPECT_EQ(Field(Before, "received"), "0");
}

TEST(Packages, AServerAndAClientMadeFromThemLogInAcrossTwoProcesses) {
    std::vector<std::string> Names = BuiltPackages();
    auto Package = LoadPackage(PackagePath(Names.back()));
    std::unique_ptr<TPersistent> Made(FindClass("TVESKServer").Create(nullptr));
    auto& Server = dynamic_cast<TVESKServer&>(*Made);
    Server.SessionName = "packaged";
    std::vector<std::string> LoggedIn;
    Server.OnClientLogIn = [&](TObject*, TVESKClientItem* Client, bool& Accept) {
        LoggedIn.push_back(Client->ClientName);
        Accept = true;
    };
    Server.SetActive(true);

    ChildProcess Host(
        {PACKAGE_HOST_PATH, "login", PackagePath(Names.front()).string(), "packaged", "alice"});
    EXPECT_EQ(Field(Host.WaitLine("login "), "result"), std::to_string(lrAccepted));
    EXPECT_EQ(Host.Wait(), 0);
    EXPECT_THAT(LoggedIn, testing::ElementsAre("alice"));
}

} // namespace
