// vesk monitor shows the traffic between other processes as it happens: a log-in exchange in
// order under the protocol's names, payloads only when asked for, and one session when told.
#include "VeskRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

std::unique_ptr<ChildProcess> StartMonitor(std::vector<std::string> Extra) {
    std::vector<std::string> Args = {"monitor", "--json"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    auto Monitor = StartVesk(Args);
    Monitor->WaitLine(R"({"type":"monitoring")");
    return Monitor;
}

// Every line the monitor printed up to the one that starts with last, parsed.
std::vector<nlohmann::json> LinesUpTo(ChildProcess& Monitor, const std::string& Last) {
    // The wait moves on past the line it finds, while Lines() begins again at the first one.
    // Calling this repeatedly therefore gives a longer list each time, with the "monitoring" line
    // at its head.
    Monitor.WaitLine(Last);
    std::vector<nlohmann::json> Lines;
    for (const std::string& Line : Monitor.Lines()) Lines.push_back(Json(Line));
    return Lines;
}

// A client's log-in, its text and its log-out, with a server that serves the session.
class MonitorOfASession : public testing::Test {
protected:
    void SetUp() override {
        VESK_LINUX_DESKTOP_ONLY("user32 shows no process what others send: no monitor");
        server_ = StartVesk({"serve", "-s", "chat", "--json"});
        // Waiting for this line also makes sure that a client started later finds a server. The
        // window number is kept to tell which messages have the server at one end.
        server_window_ = Json(server_->WaitLine(R"({"type":"serving")"))["server"];
    }
    // Returns when vesk send has ended, but the monitor may still be printing by then. A failed
    // ASSERT leaves only this method, not the test that called it.
    void SendAsBob() {
        VeskResult Sent =
            Vesk({"send", "-s", "chat", "-n", "bob", "--login-text", "secret", "hello there"});
        ASSERT_EQ(Sent.Status, 0) << Sent.Err;
    }

    std::unique_ptr<ChildProcess> server_;
    uint32_t server_window_ = 0;
};

TEST_F(MonitorOfASession, ShowsALogInExchangeInOrderUnderTheProtocolsNames) {
    auto Monitor = StartMonitor({"-s", "chat"});
    SendAsBob();
    std::vector<nlohmann::json> Lines;
    // The monitor prints while the test reads, so each turn waits for one more "returned" line and
    // reads the whole list again, until the log-out's return is in it. The bound of 100 ends the
    // loop if that never comes.
    for (int Tries = 0; Tries < 100; Tries++) {
        Lines = LinesUpTo(*Monitor, R"({"type":"returned")");
        if (std::any_of(Lines.begin(), Lines.end(), [](const nlohmann::json& Line) {
                return Line["type"] == "returned" && Line["message"] == "VESKLogOut";
            }))
            break;
    }
    // bob's window is the one that logs in.
    auto LogIn = std::find_if(Lines.begin(), Lines.end(), [](const nlohmann::json& L) {
        return L.value("service", "") == "*VESKLogIn";
    });
    // Without a log-in in the list, LogIn is end(), and reading its "from" below would be
    // undefined.
    ASSERT_NE(LogIn, Lines.end());
    uint32_t Bob = (*LogIn)["from"];
    std::vector<std::string> Exchange;
    for (const nlohmann::json& Line : Lines) {
        EXPECT_EQ(Line["session"], Line["type"] == "monitoring" ? "chat" : Line["session"]);
        // A "returned" line repeats the message of its "sent" line, so only the sent ones count.
        // What a window sends to itself is no part of the exchange.
        if (Line["type"] != "sent" || Line["from"] == Line["to"]) continue;
        if (Line["from"] != Bob && Line["to"] != Bob) continue;
        bool FromBob = Line["from"] == Bob;
        EXPECT_EQ(FromBob ? Line["to"] : Line["from"], server_window_);
        std::string What = Line["message"];
        // The log-in and the text both travel as WM_COPYDATA, so service and kind are added to
        // tell them apart. The text is sent without a service, which leaves an empty word: hence
        // the two spaces in "WM_COPYDATA  *SimpleText".
        if (What == "WM_COPYDATA")
            What += " " + std::string(Line["service"]) + " " + std::string(Line["kind"]);
        Exchange.push_back((FromBob ? "bob: " : "server: ") + What);
    }
    EXPECT_EQ(Exchange, (std::vector<std::string>{
                            "bob: VESKConnectRequest",
                            "server: VESKConnectResponse",
                            "bob: WM_COPYDATA *VESKLogIn *Strings",
                            "server: VESKLogInAccept",
                            "bob: WM_COPYDATA  *SimpleText",
                            "bob: VESKLogOut",
                        }));
    // Each send shows again when it returns, delivered.
    for (const nlohmann::json& Sent : Lines) {
        if (Sent["type"] != "sent") continue;
        // Paired by id and not by position, because other lines may stand between a send and its
        // return.
        auto Returned = std::find_if(Lines.begin(), Lines.end(), [&](const nlohmann::json& L) {
            return L["type"] == "returned" && L["id"] == Sent["id"];
        });
        ASSERT_NE(Returned, Lines.end()) << Sent.dump();
        EXPECT_EQ((*Returned)["delivered"], true);
        EXPECT_EQ((*Returned)["message"], Sent["message"]);
    }
}

TEST_F(MonitorOfASession, ShowsPayloadsOnlyWhenAskedFor) {
    // Both monitors must be up before the one send, so that they see the same traffic and differ
    // only in --payload.
    auto Plain = StartMonitor({}), Revealing = StartMonitor({"--payload"});
    SendAsBob();
    auto Text = [](ChildProcess& Monitor) {
        for (;;) {
            nlohmann::json Line = Json(Monitor.WaitLine(R"({"type":"sent")"));
            // The is_object test has to come first. On a null value, [] would make an object
            // holding an empty "kind"; empty() below would then be false and the loop would not
            // end.
            if (Line.is_object() && Line["kind"] == "*SimpleText") return Line;
            if (Line.empty()) return Line;
        }
    };
    nlohmann::json Hidden = Text(*Plain), Shown = Text(*Revealing);
    // "hello there" is 5 + 1 + 5 = 11 bytes: the size is shown even when the text is not.
    EXPECT_EQ(Hidden["size"], 11);
    EXPECT_FALSE(Hidden.contains("payload"));
    EXPECT_EQ(Shown["payload"], "hello there");
    // The raw lines are searched, not one field, so the text or the log-in text would be found
    // under whatever name it appeared.
    for (const std::string& Line : Plain->Lines()) {
        EXPECT_EQ(Line.find("secret"), std::string::npos) << Line;
        EXPECT_EQ(Line.find("hello there"), std::string::npos) << Line;
    }
}

TEST(Monitor, ShowsOnlyTheSessionItIsToldTo) {
    VESK_LINUX_DESKTOP_ONLY("user32 shows no process what others send: no monitor");
    auto Monitor = StartMonitor({"-s", "chat", "--count", "2"});
    // Neither session has a server: each send is a connect request to its own window alone.
    EXPECT_EQ(Vesk({"send", "-s", "other", "hi"}).Status, 1);
    // The send to "other" goes first on purpose: if it were shown, it would use up the count of 2,
    // and the session check below would fail.
    EXPECT_EQ(Vesk({"send", "-s", "chat", "hi"}).Status, 1);
    EXPECT_EQ(Monitor->Wait(), 0);
    // The "monitoring" line, then the connect request as sent and as returned.
    ASSERT_EQ(Monitor->Lines().size(), 3u);
    for (size_t I = 1; I < 3; I++) {
        nlohmann::json Line = Json(Monitor->Lines()[I]);
        EXPECT_EQ(Line["session"], "chat");
        EXPECT_EQ(Line["message"], "VESKConnectRequest");
    }
}

TEST(Monitor, NamesWhatIsNoSessionsMessageAsWhatItIs) {
    VESK_LINUX_DESKTOP_ONLY("user32 shows no process what others send: no monitor");
    auto Server = StartVesk({"serve", "-s", "chat"});
    Server->WaitLine("serving");
    // Started after the server says it is serving, so that the server's own start-up messages do
    // not use up the count.
    auto Monitor = StartMonitor({"--count", "2"});
    // The server's window is the one window to ask.
    EXPECT_EQ(Vesk({"end-session"}).Status, 0);
    EXPECT_EQ(Monitor->Wait(), 0);
    nlohmann::json Sent = Json(Monitor->Lines()[1]);
    EXPECT_EQ(Sent["message"], "WM_QUERYENDSESSION");
    EXPECT_TRUE(Sent["from"].is_null());
    EXPECT_TRUE(Sent["session"].is_null());
    nlohmann::json Returned = Json(Monitor->Lines()[2]);
    // 1 is the answer to WM_QUERYENDSESSION that agrees to the session's end.
    EXPECT_EQ(Returned["result"], 1);
}

} // namespace
} // namespace vesk::test
