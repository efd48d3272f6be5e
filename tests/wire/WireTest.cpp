// Wire compatibility: an application written against user32 and the record's layout alone (the
// wire peer) logs in to a server of ours and talks to it, and serves a client of ours.
#include "ChildProcess.h"
#include "vesk/client/VESKClient.h"
#include "vesk/server/VESKServer.h"

#include <gmock/gmock.h>

#include <string>

using namespace vesk;
using namespace vesk::test;
using testing::HasSubstr;

namespace {

// The process id is part of the name so that test processes running at the same time get sessions
// of their own. Both tests of one process use the same name, each with a server of its own.
std::string SessionName() {
    return "wire-" + std::to_string(getpid());
}

} // namespace

// The peer sends a log-in, a text, a string list and a raw block. The log-in is accepted with a
// short message, which the peer does not count, so its three answers are those to the last three.
TEST(Wire, APeerOfThePlatformLogsInToOurServerAndHearsItsAnswers) {
    TVESKServer Server(nullptr);
    Server.SessionName = SessionName();
    std::string LogIn;
    // The peer's log-in is a string list of three lines, "wire", "open sesame" and "user32", which
    // must arrive as name, log-in text and kind in that order.
    Server.OnClientLogIn = [&](TObject*, TVESKClientItem* Client, bool& Accept) {
        LogIn = Client->ClientName + "|" + Client->LogInText + "|" + Client->Kind;
        Accept = true;
    };
    std::vector<std::string> Heard;
    Server.OnTextMessage = [&](TObject*, int32_t From, const std::string& Service,
                               const std::string& Msg) {
        Heard.push_back("text " + Service + " " + Msg);
        Server.SendIPCMessage(From, "got text");
    };
    Server.OnStringList = [&](TObject*, int32_t From, const std::string&, TStrings* Strings) {
        Heard.push_back("list " + std::to_string(Strings->Count()) + " " + Strings->Strings(1));
        Server.SendIPCMessage(From, {"got", "list"});
    };
    Server.OnIPCBuffer = [&](TObject*, int32_t From, PVESKBuffer Record) {
        // The raw block holds the bytes 0 to 255 in order, so index 255 holds 255; the cast keeps
        // it from showing as -1 where char is signed.
        Heard.push_back("raw " + std::to_string(Record->DataSize) + " " +
                        std::to_string(static_cast<unsigned char>(Record->Data[255])));
        Server.SendIPCMessage(From, "got raw");
    };
    // The server must be up before the peer starts: the peer broadcasts its connect request once
    // and gives up with "no server" when no answer has come by the end of that broadcast.
    Server.SetActive(true);
    ChildProcess Peer({WIRE_PEER_PATH, "client", Server.SessionName});
    std::string Done = Peer.WaitLine("done ");
    EXPECT_EQ(Field(Done, "answers"), "3");
    EXPECT_EQ(LogIn, "wire|open sesame|user32");
    EXPECT_THAT(Heard,
                testing::ElementsAre("text wire hello from user32", "list 2 two", "raw 256 255"));
    std::vector<std::string> Answers;
    for (const std::string& Line : Peer.Lines())
        if (Line.starts_with("data ")) Answers.push_back(Line);
    ASSERT_EQ(Answers.size(), 3u);
    EXPECT_EQ(Field(Answers[0], "from"), std::to_string(Server.Handle()));
    EXPECT_EQ(Field(Answers[0], "kind"), "*SimpleText");
    EXPECT_EQ(Field(Answers[0], "bytes"), "got%20text");
    // "got text" is 8 bytes; the envelope counts 73 more, the 72 in front of the data and one
    // further byte.
    EXPECT_EQ(Field(Answers[0], "cbdata"), std::to_string(8 + 73));
    EXPECT_EQ(Field(Answers[1], "kind"), "*Strings");
    // Each line of a list ends in CR LF, the last one too, and the peer prints those bytes as
    // %0D%0A.
    EXPECT_EQ(Field(Answers[1], "bytes"), "got%0D%0Alist%0D%0A");
    EXPECT_EQ(Peer.Wait(), 0);
    EXPECT_TRUE(Server.Clients().empty()) << "the peer's log-out removes it";
}

TEST(Wire, OurClientLogsInToAPeerOfThePlatform) {
    TVESKClient Client(nullptr);
    Client.SessionName = SessionName();
    Client.ClientName = "ours";
    Client.Kind = "test";
    std::string Heard;
    Client.OnTextMessage = [&](TObject*, int32_t, const std::string& Service,
                               const std::string& Msg) { Heard = Service + " " + Msg; };
    ChildProcess Peer({WIRE_PEER_PATH, "server", Client.SessionName});
    // The peer prints this once its window exists, so the client cannot look for a server that is
    // not there yet.
    std::string Ready = Peer.WaitLine("ready ");
    Client.SetActive(true);
    ASSERT_EQ(Client.LogIn("let me in", 10000), lrAccepted);
    EXPECT_EQ(Client.ServerHandle(), std::stoul(Field(Ready, "hwnd")));
    std::string LogIn = Peer.WaitLine("data ");
    EXPECT_EQ(Field(LogIn, "service"), "*VESKLogIn");
    EXPECT_EQ(Field(LogIn, "kind"), "*Strings");
    EXPECT_EQ(Field(LogIn, "bytes"), "ours%0D%0Alet%20me%20in%0D%0Atest%0D%0A");
    // The three lines with their line ends make 4+2 + 9+2 + 4+2 = 23 bytes, so cbdata is 96.
    EXPECT_EQ(Field(LogIn, "cbdata"), std::to_string(std::stoi(Field(LogIn, "size")) + 73));
    EXPECT_EQ(Field(LogIn, "from"), std::to_string(Client.Handle()));
    Client.SendIPCMessage(static_cast<int32_t>(Client.ServerHandle()), "ping");
    EXPECT_EQ(Heard, "wire echo:ping") << "the answer arrives inside the send";
    // Turning the client off makes it log out, and that message ends the peer's loop; without it
    // the peer would run to its 20 second limit and still exit with 0, so the line is checked as
    // well as the status.
    Client.SetActive(false);
    Peer.WaitLine("short name=VESKLogOut");
    EXPECT_EQ(Peer.Wait(), 0);
}
