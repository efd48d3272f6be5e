// vesk-designer's form commands: a form made in design mode, which creates no window and sends
// nothing, loads in an application and activates there; and every error names the choices.
#include "ChildProcess.h"
#include "DesignerRun.h"

#include <vesk/VESKUnit.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace vesk;
using namespace vesk::test;
using testing::HasSubstr;

namespace {

// Every form command here that needs the components loads this package. Tests that leave it out
// check refusals or help.
const std::string Package = "VESKd5";

// A failed ASSERT ends only this helper. The calling test carries on with the form as it then
// stands.
void Design(std::vector<std::string> Arguments) {
    auto Run = Designer(WithPackage(Package, std::move(Arguments)));
    ASSERT_EQ(Run.Status, 0) << Run.Err;
}

// A form with an active server of the session "designed".
std::string DesignServerForm() {
    std::string Form = TestFile("server.vfm");
    Design({"new", Form, "TComponent", "Main"});
    Design({"add", Form, "TVESKServer", "Server"});
    // Active is set in the designer's process, which ends with the command. The file keeps only
    // the wish to be active, and a server starts when an application loads the form.
    Design(
        {"set", Form, "Server.SessionName=designed", "Server.TimeOut=3000", "Server.Active=True"});
    return Form;
}

TEST(DesignerForm, WritesWhatItWasToldInTheFormFile) {
    std::string Form = DesignServerForm();
    // The properties stand in an order of their own, not in the order they were set: SessionName
    // was given first but follows TimeOut. TimeOutFlag and AllowDuplicateNames were never set and
    // are written with the values they already had.
    EXPECT_EQ(ReadWhole(Form), "object Main: TComponent\n"
                               "  object Server: TVESKServer\n"
                               "    TimeOut = 3000\n"
                               "    TimeOutFlag = toNormal\n"
                               "    SessionName = 'designed'\n"
                               "    Active = True\n"
                               "    AllowDuplicateNames = False\n"
                               "  end\n"
                               "end\n");
    auto Shown = Designer(WithPackage(Package, {"show", Form}));
    EXPECT_EQ(Shown.Status, 0) << Shown.Err;
    EXPECT_EQ(Shown.Out, ReadWhole(Form));
}

TEST(DesignerForm, DesignsWithoutAWindowOrAMessageOnTheDesktop) {
    // The observer must have its window up before the designer runs, or it could miss what the
    // designer sends. Waiting for its "window" line ensures that.
    ChildProcess Observer({DESKTOP_OBSERVER_PATH});
    std::string Window = Field(Observer.WaitLine("window "), "hwnd");
    DesignServerForm();
    // Asked only after all three designer runs have ended, so the count of received messages
    // covers the whole of the design work.
    Observer.Send("look");
    std::string Report = Observer.WaitLine("report ");
    // The list of windows puts a comma after its entry, so the observer's window alone reads as
    // its number and one comma.
    EXPECT_EQ(Field(Report, "windows"), Window + ",");
    EXPECT_EQ(Field(Report, "received"), "0");
}

TEST(DesignerForm, MadeInDesignModeLoadsInAnApplicationAndActivatesThere) {
    std::string Form = DesignServerForm();
    TComponent Root(nullptr);
    ReadFormFile(Form, Root);
    // The cast gives null both when no component has the name and when it is of another class, so
    // the ASSERT below guards the calls that follow.
    auto* Server = dynamic_cast<TVESKServer*>(Root.FindComponent("Server"));
    ASSERT_NE(Server, nullptr);
    EXPECT_TRUE(Server->Active());
    EXPECT_NE(Server->Handle(), 0u);

    // A second process logs in under the session name that came from the form file, which shows
    // that the loaded server really answers and does not merely report itself active. Root has to
    // live until that process has ended.
    ChildProcess Client({PACKAGE_HOST_PATH, "login", PackagePath(Package), "designed", "bob"});
    EXPECT_EQ(Field(Client.WaitLine("login "), "result"), std::to_string(lrAccepted));
    EXPECT_EQ(Client.Wait(), 0);
}

struct TMistake {
    const char* Name;
    std::vector<std::string> Arguments; // after the form file
    int Status;
    std::string Message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages in
// place of the raw bytes of the struct.
void PrintTo(const TMistake& Mistake, std::ostream* Out) {
    *Out << Mistake.Name;
}

class DesignerMistake : public testing::TestWithParam<TMistake> {};

TEST_P(DesignerMistake, IsRefusedWithAMessageThatNamesTheChoices) {
    std::string Form = DesignServerForm();
    std::string Before = ReadWhole(Form);
    std::vector<std::string> Arguments = GetParam().Arguments;
    // Puts the form's path right after the command: {"add", "TVESKPrinter", "Printer"} becomes
    // add, Form, TVESKPrinter, Printer. A lone command such as {"draw"} stays as it is.
    if (Arguments.size() > 1) Arguments.insert(Arguments.begin() + 1, Form);
    auto Run = Designer(WithPackage(Package, Arguments));
    EXPECT_EQ(Run.Status, GetParam().Status);
    EXPECT_THAT(Run.Err, HasSubstr(GetParam().Message));
    // A refused command must leave the form byte for byte as it was, including "new" on a path
    // that already holds a form.
    EXPECT_EQ(ReadWhole(Form), Before);
}

// Status 2 marks a command line that can't be understood, here an unknown command or an argument
// without an assignment. Status 1 marks a well-formed request that is refused. The lambda turns
// Name into the test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, DesignerMistake,
    testing::Values(
        TMistake{"UnknownCommand",
                 {"draw"},
                 2,
                 "the commands are palette, info, new, add, set and show"},
        TMistake{"UnknownClass",
                 {"add", "TVESKPrinter", "Printer"},
                 1,
                 "Class TVESKPrinter is not on the palette; its classes are TVESKClient and "
                 "TVESKServer"},
        TMistake{"TakenName", {"add", "TVESKClient", "Server"}, 1, "Server"},
        TMistake{"UnknownComponent",
                 {"set", "Client.TimeOut=1"},
                 1,
                 "The form has no component Client; its components are Main and Server"},
        TMistake{"UnknownProperty",
                 {"set", "Server.Kind=x"},
                 1,
                 "has no property Kind that can be set; its properties are Name, Tag, TimeOut"},
        TMistake{"UnknownValue",
                 {"set", "Server.TimeOutFlag=toSoon"},
                 1,
                 "the values are toNormal, toBlock, toAbortIfHung and toInfinite"},
        TMistake{"NotABoolean", {"set", "Server.Active=yes"}, 1, "the values are False and True"},
        TMistake{"NotANumber", {"set", "Server.TimeOut=soon"}, 1, "it takes a whole number"},
        TMistake{"UnknownMethod",
                 {"set", "Server.OnClientLogIn=Decide"},
                 1,
                 "the methods of TComponent that fit the event are none"},
        TMistake{"NoAssignment", {"set", "Server.TimeOut"}, 2, "is not NAME.PROPERTY=VALUE"},
        TMistake{"ExistingForm", {"new", "TComponent"}, 1, "exists already"}),
    [](const auto& Info) { return Info.param.Name; });

// A root class may be any known component class, a wider choice than the palette: TComponent and
// TVESKBase appear here but not in the palette's list.
TEST(DesignerForm, RefusesARootClassItDoesNotKnowNamingTheKnownOnes) {
    auto Run = Designer(WithPackage(Package, {"new", TestFile("x.vfm"), "TChatForm"}));
    EXPECT_EQ(Run.Status, 1);
    EXPECT_THAT(Run.Err,
                HasSubstr("Class TChatForm is not a component class that is known; the "
                          "known ones are TComponent, TVESKBase, TVESKServer and TVESKClient"));
}

TEST(DesignerForm, RefusesAFileThatIsNotAFormOrWhoseRootClassItDoesNotKnow) {
    std::string Notes = TestFile("notes.vfm"), Chat = TestFile("chat.vfm");
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the designer opens the file.
    std::ofstream(Notes) << "some notes\n";
    std::ofstream(Chat) << "object Chat: TChatForm\nend\n";
    auto Run = Designer({"show", Notes});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_THAT(Run.Err, HasSubstr(Notes + " is not a form file"));
    Run = Designer({"show", Chat});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_THAT(Run.Err, HasSubstr("Class TChatForm is not a component class that is known"));
}

TEST(DesignerForm, RefusesAPackageThatIsMissing) {
    auto Run = Designer({"--package", "/nonexistent/VESKd9.so", "show", TestFile("x.vfm")});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_THAT(Run.Err, HasSubstr("Cannot load package /nonexistent/VESKd9.so"));
}

// Help is asked for without any package, so it must not depend on one being loaded. The trace
// names the command in a failure within the loop.
TEST(DesignerHelp, IsThereForEveryCommand) {
    for (const char* Command : {"palette", "info", "new", "add", "set", "show"}) {
        SCOPED_TRACE(Command);
        auto Run = Designer({Command, "--help"});
        EXPECT_EQ(Run.Status, 0);
        EXPECT_THAT(Run.Out, testing::StartsWith("usage: vesk-designer [--package PATH]... " +
                                                 std::string(Command)));
    }
    auto Run = Designer({"--help"});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_THAT(Run.Out, HasSubstr("commands:"));
}

} // namespace
