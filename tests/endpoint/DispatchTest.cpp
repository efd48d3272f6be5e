// The receive dispatch within one process: the end-session answer, the filters, the kinds, the
// hand-down contract and the exception guard.
#include "EscapedExceptions.h"
#include "Fixture.h"
#include "HeapInUse.h"

#include <gmock/gmock.h>

#include <exception>
#include <stdexcept>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::string_literals;

// Goes past the endpoint's own send methods, so a test picks the message number and both
// parameters itself and gets the window procedure's answer back directly.
desktop::LRESULT Send(TVESKBase& To, desktop::UINT Msg, desktop::WPARAM WParam,
                      desktop::LPARAM LParam) {
    return desktop::SendMessageA(To.Handle(), Msg, WParam, LParam);
}

// A sender and a receiver of the test session in this process; the receiver records its events.
class Dispatch : public testing::Test {
protected:
    // MakeEndpoint has already activated the receiver by now, so its ActiveChanged is not in the
    // record. The sender has no recorder, which keeps its own AfterSend out of the expected lists.
    void SetUp() override { recorder.Attach(*receiver); }
    // The leading space lets the text be placed straight after an event's name, as in "Text
    // from=12 service=".
    std::string From() const { return " from=" + std::to_string(sender->Handle()); }

    std::unique_ptr<TVESKBase> sender = MakeEndpoint();
    std::unique_ptr<TVESKBase> receiver = MakeEndpoint();
    EventRecorder recorder;
};

TEST_F(Dispatch, AnswersTheEndSessionQueryWithOneInEveryState) {
    EXPECT_EQ(Send(*receiver, desktop::WM_QUERYENDSESSION, 0, 0), 1);
    receiver->SetActive(false);
    // SetActive(false) has itself recorded ActiveChanged. Without this the check below would fail
    // for a reason unrelated to the query.
    recorder.Clear();
    EXPECT_EQ(Send(*receiver, desktop::WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_THAT(recorder.Events, IsEmpty());
}

TEST_F(Dispatch, AnswersEveryOtherMessageWithZero) {
    RawWindow Other;
    // A short message written by hand: the number is WM_USER plus the code, WParam carries the
    // session id and LParam the sender's window. WM_USER is 1024, so code 5 is recorded as 1029.
    EXPECT_EQ(Send(*receiver, desktop::WM_USER + 5, receiver->SessionMsg(), Other.Handle()), 0);
    sender->SendIPCMessage(receiver->Handle(), "text");
    EXPECT_EQ(sender->SendResult(), 0);
    EXPECT_THAT(recorder.Events, ElementsAre("Short 1029", "Text" + From() + " service= msg=text"));
}

struct FilterCase {
    const char* Name;
    // Runs after SetUp, when both endpoints are active in the same session, and changes one of
    // them so that the receiver must drop what arrives.
    std::function<void(TVESKBase& Receiver, TVESKBase& Sender)> Arrange;
};
// GoogleTest finds this by argument-dependent lookup and shows the name in its output; otherwise
// it would print the bytes of the struct.
void PrintTo(const FilterCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class DispatchFilter : public Dispatch, public testing::WithParamInterface<FilterCase> {};

TEST_P(DispatchFilter, DropsShortAndDataMessagesWithoutAnyEvent) {
    GetParam().Arrange(*receiver, *sender);
    // Arrange may have deactivated the receiver, which records ActiveChanged; only events caused
    // by the sends below may count.
    recorder.Clear();
    sender->SendIPCMessage(receiver->Handle(), 5);
    sender->SendIPCMessage(receiver->Handle(), "text");
    sender->SendIPCMessage(receiver->Handle(), "raw", 3, "", "kind");
    EXPECT_THAT(recorder.Events, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchFilter,
    testing::Values(FilterCase{"Inactive", [](TVESKBase& r, TVESKBase&) { r.SetActive(false); }},
                    FilterCase{"OtherSession",
                               [](TVESKBase&, TVESKBase& s) {
                                   // The session name is registered only when an inactive endpoint
                                   // becomes active. Setting the name alone, or calling
                                   // SetActive(true) on an active endpoint, would leave the sender
                                   // in the old session.
                                   s.SetActive(false);
                                   s.SessionName = "other";
                                   s.SetActive(true);
                               }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Dispatch, DropsItsOwnShortMessagesButNotItsOwnDataMessages) {
    receiver->SendIPCMessage(receiver->Handle(), 5);
    receiver->SendIPCMessage(desktop::HWND_BROADCAST, 6);
    // The receiver is the sender here, so each of the two sends records its AfterSend, and neither
    // records a Short.
    EXPECT_THAT(recorder.Events, ElementsAre("AfterSend", "AfterSend"));
    recorder.Clear();
    receiver->SendIPCMessage(receiver->Handle(), "self");
    // Text comes before AfterSend because the message is handled inside the send call, which
    // raises its own event only once the handler has returned.
    EXPECT_THAT(recorder.Events, ElementsAre("Text from=" + std::to_string(receiver->Handle()) +
                                                 " service= msg=self",
                                             "AfterSend"));
}

// Destruction has begun when its own message reaches it.
class TDestroyedReceiver : public TVESKBase {
public:
    using TVESKBase::TVESKBase;
    // The base destructor has not run yet, so Handle() still names a live window that can receive
    // the message.
    ~TDestroyedReceiver() override {
        Destroying();
        desktop::SendMessageA(Handle(), desktop::WM_USER + 5, SessionMsg(), Peer);
    }
    // Must be a window other than the receiver's own: a short message from itself would be dropped
    // by another filter, and the test would pass without proving anything about destruction.
    desktop::LPARAM Peer = 0;
};

TEST(DispatchWhileDestroying, DropsEveryMessage) {
    RawWindow Other;
    // Declared outside the inner block so that it outlives the receiver, whose handlers point to
    // it until the destructor is done.
    EventRecorder Recorder;
    {
        TDestroyedReceiver Receiver(nullptr);
        Receiver.SessionName = Session;
        Receiver.SetActive(true);
        Receiver.Peer = Other.Handle();
        Recorder.Attach(Receiver);
    }
    EXPECT_THAT(Recorder.Events, IsEmpty());
}

struct KindCase {
    const char* Name;
    std::string Kind, Payload;
    std::vector<std::string> Unassigned; // events cleared before the send
    // Written without the sender's handle, which is known only at run time; the test inserts it.
    std::string Expected;                // "" for none
};
void PrintTo(const KindCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class DispatchKind : public Dispatch, public testing::WithParamInterface<KindCase> {};

TEST_P(DispatchKind, RaisesTheEventOfTheKindOrNothing) {
    // The names are those the recorder's lines begin with. They are cleared after Attach has
    // assigned them all, so only the listed event is missing.
    for (const std::string& Event : GetParam().Unassigned) {
        if (Event == "StringList") receiver->OnStringList = nullptr;
        if (Event == "Text") receiver->OnTextMessage = nullptr;
        if (Event == "Component") receiver->OnComponent = nullptr;
    }
    sender->Service = "svc";
    const std::string& Payload = GetParam().Payload;
    // The size is passed separately, so a payload with a NUL inside is sent whole.
    sender->SendIPCMessage(receiver->Handle(), Payload.data(), Payload.size(), "", GetParam().Kind);
    if (GetParam().Expected.empty()) {
        EXPECT_THAT(recorder.Events, IsEmpty());
    } else {
        std::string Expected = GetParam().Expected;
        // Puts the handle before the first space: "Text service=svc msg=" becomes "Text from=12
        // service=svc msg=" for a sender with handle 12.
        Expected.insert(Expected.find(' '), From());
        EXPECT_THAT(recorder.Events, ElementsAre(Expected));
    }
}

// In Strings, CR LF, a lone CR and a lone LF each end one line, and the NUL ends the whole text,
// so "e" is lost. SimpleText keeps its NUL and what follows. A reserved kind whose event is
// unassigned raises nothing and does not fall back to OnIPCBuffer, while an empty kind or one in
// other case goes there.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DispatchKind,
    testing::Values(
        KindCase{
            "Strings", "*Strings", "a\r\nb\rc\nd\0e"s, {}, "StringList service=svc lines=a|b|c|d"},
        KindCase{"SimpleText", "*SimpleText", "", {}, "Text service=svc msg="},
        KindCase{"SimpleTextWithNul", "*SimpleText", "a\0b"s, {}, "Text service=svc msg=a\0b"s},
        KindCase{"OtherCaseIsNotReserved",
                 "*strings",
                 "a",
                 {},
                 "IPCBuffer service=svc kind=*strings size=1"},
        KindCase{"EmptyKind", "", "xyz", {}, "IPCBuffer service=svc kind= size=3"},
        KindCase{"UnassignedStrings", "*Strings", "a", {"StringList"}, ""},
        KindCase{"UnassignedText", "*SimpleText", "a", {"Text"}, ""},
        KindCase{"UnassignedComponent", "*Component", "T|x", {"Component"}, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The bare endpoint takes nothing off the number: 1024 + 17 is 1041 and 1024 + 74 is 1098. A
// refusal also shows up as a plain Short, not as RequestRefused.
TEST_F(Dispatch, OnABareEndpointShortMessagesArriveWithTheirFullNumber) {
    sender->SendIPCMessage(receiver->Handle(), 17);
    sender->SendIPCMessage(receiver->Handle(), 74);
    sender->RefuseRequest(receiver->Handle());
    EXPECT_THAT(recorder.Events,
                ElementsAre("Short 1041", "Short 1098",
                            "Short " + std::to_string(0x400 + receiver->MsgRequestRefused)));
}

// A role that consumes nothing: it hands every message down as the contract says.
class TPassingRole : public TVESKBase {
public:
    using TVESKBase::TVESKBase;
    // The callback answers false for "not consumed", which makes Receive go on to raise the base
    // events. On this path the code arrives without the 1024.
    void WndProc(desktop::TMessage& Message) override {
        Receive(Message, [](const TReceivedMessage&) { return false; });
    }
};

TEST(DispatchHandDown, AHandedDownShortMessageIsShortWhateverItsCode) {
    auto Sender = MakeEndpoint();
    TPassingRole Role(nullptr);
    Role.SessionName = Session;
    Role.SetActive(true);
    EventRecorder Recorder;
    Recorder.Attach(Role);
    // The last code is a registered number, the same for each endpoint on the desktop, so the
    // sender can use the role's copy. It is the only one of the four that raises an event of its
    // own.
    for (uint32_t Code : {5u, 17u, 74u, Role.MsgRequestRefused})
        Sender->SendIPCMessage(Role.Handle(), Code);
    Sender->SendIPCMessage(Role.Handle(), "data");
    EXPECT_THAT(Recorder.Events, ElementsAre("Short 5", "Short 17", "Short 74", "RequestRefused",
                                             "Text from=" + std::to_string(Sender->Handle()) +
                                                 " service= msg=data"));
}

TEST_F(Dispatch, TheGuardReportsTheSendersHandleForDataAndZeroForShortMessages) {
    // Replaces single handlers after SetUp; OnException is still the recorder's and receives what
    // these throw.
    receiver->OnShortMessage = [](TObject*, uint32_t) { throw EListError(7); };
    receiver->OnTextMessage = [](TObject*, int32_t, const std::string&, const std::string&) {
        throw Exception("text failed");
    };
    sender->SendIPCMessage(receiver->Handle(), 5);
    sender->SendIPCMessage(receiver->Handle(), "x");
    EXPECT_THAT(recorder.Events, ElementsAre("Exception from=0 error=List index out of bounds (7)",
                                             "Exception" + From() + " error=text failed"));
}

TEST_F(Dispatch, WithoutOnExceptionTheExceptionLeavesTheWindowProcedure) {
    // Must exist before the send, since it collects what leaves the window procedure during it.
    EscapedExceptions Escaped;
    receiver->OnException = nullptr;
    receiver->OnTextMessage = [](TObject*, int32_t, const std::string&, const std::string&) {
        throw Exception("text failed");
    };
    sender->SendIPCMessage(receiver->Handle(), "x");
    ASSERT_EQ(Escaped.Messages.size(), 1u);
    EXPECT_EQ(Escaped.Messages[0], "text failed");
}

TEST_F(Dispatch, ExceptionsOfOtherClassesPassTheGuard) {
    EscapedExceptions Escaped;
    // Not derived from Exception, so the guard lets it through although OnException is assigned;
    // the record stays empty.
    receiver->OnShortMessage = [](TObject*, uint32_t) { throw std::runtime_error("not ours"); };
    sender->SendIPCMessage(receiver->Handle(), 5);
    EXPECT_THAT(recorder.Events, IsEmpty());
    ASSERT_EQ(Escaped.Messages.size(), 1u);
    EXPECT_EQ(Escaped.Messages[0], "not ours");
}

TEST_F(Dispatch, TheTemporaryListIsFreedBeforeTheGuardSeesTheException) {
    // Fifty lines too long for a string's own storage: each holds memory of its own.
    std::string Text;
    for (int I = 0; I < 50; ++I) Text += std::string(40, 'a' + I % 26) + "\r\n";
    // A lower bound of 2000 bytes for the characters alone, without terminators, list or allocator
    // overhead.
    constexpr size_t LinesBytes = 50 * 40;
    size_t InHandler = 0, InGuard = 0;
    receiver->OnStringList = [&](TObject*, int32_t, const std::string&, TStrings* List) {
        EXPECT_EQ(List->Count(), 50);
        InHandler = HeapInUse();
        throw Exception("list failed");
    };
    receiver->OnException = [&](TObject*, int32_t, Exception&) { InGuard = HeapInUse(); };
    sender->SendIPCMessage(receiver->Handle(), Text.data(), Text.size(), "", "*Strings");
    // Shows that the handler ran, and keeps the unsigned subtraction below from wrapping around.
    ASSERT_GT(InHandler, LinesBytes);
    EXPECT_LE(InGuard, InHandler - LinesBytes);

    EscapedExceptions Escaped;
    receiver->OnException = nullptr;
    receiver->OnStringList = [&](TObject*, int32_t, const std::string&, TStrings*) {
        InHandler = HeapInUse();
        throw Exception("list failed");
    };
    // With no OnException the measurement is taken where the escaped exception is caught; the list
    // must be gone by then too.
    Escaped.OnCaught = [&] { InGuard = HeapInUse(); };
    sender->SendIPCMessage(receiver->Handle(), Text.data(), Text.size(), "", "*Strings");
    EXPECT_LE(InGuard, InHandler - LinesBytes);
}

} // namespace
} // namespace vesk::test
