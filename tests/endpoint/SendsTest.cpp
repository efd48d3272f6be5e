// The short-message, record and low-level sends: what leaves, the time-out policies, SendResult
// and the two send events.
#include "Fixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(ShortMessageSend, CarriesCodePlusWmUserTheSessionAndTheSender) {
    auto Endpoint = MakeEndpoint();
    RawWindow Target;
    Endpoint->SendIPCMessage(Target.Target(), 5);
    ASSERT_EQ(Target.Received.size(), 1u);
    // 0x405 is WM_USER, 0x400, plus the code 5.
    EXPECT_EQ(Target.Received[0].Msg, 0x405u);
    EXPECT_EQ(Target.Received[0].WParam, Endpoint->SessionMsg());
    EXPECT_EQ(Target.Received[0].LParam, static_cast<desktop::LPARAM>(Endpoint->Handle()));
}

TEST(ShortMessageSend, LeavesAlsoWhileInactiveWithTheLastSessionId) {
    auto Endpoint = MakeEndpoint(false);
    RawWindow Target;
    Endpoint->SendIPCMessage(Target.Target(), 1); // never active: session 0
    Endpoint->SetActive(true);
    // Read while the endpoint is active, to be compared with what the send after deactivation
    // carries.
    uint32_t Session = Endpoint->SessionMsg();
    Endpoint->SetActive(false);
    Endpoint->SendIPCMessage(Target.Target(), 2);
    ASSERT_EQ(Target.Received.size(), 2u);
    EXPECT_EQ(Target.Received[0].WParam, 0u);
    EXPECT_EQ(Target.Received[1].WParam, Session);
}

TEST(ShortMessageSend, RefuseRequestSendsTheRefusal) {
    auto Endpoint = MakeEndpoint();
    RawWindow Target;
    Endpoint->RefuseRequest(Target.Target());
    ASSERT_EQ(Target.Received.size(), 1u);
    // The refusal is a plain code above WM_USER, unlike MsgConnectRequest, which is itself a
    // registered message id and is used without an offset.
    EXPECT_EQ(Target.Received[0].Msg, desktop::WM_USER + Endpoint->MsgRequestRefused);
}

struct PolicyCase {
    TSendTimeOutFlag Flag;
    std::vector<std::string> EventsOnFailure;
};
// The value passed to EnumNames serves to name the enumeration; the flag then indexes the names it
// returns.
void PrintTo(const PolicyCase& Case, std::ostream* Out) {
    *Out << EnumNames(TSendTimeOutFlag{})[Case.Flag];
}

class SendPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(SendPolicy, ADeliveredSendKeepsTheAnswerAndFiresAfterSendOnce) {
    auto Endpoint = MakeEndpoint();
    Endpoint->TimeOutFlag = GetParam().Flag;
    EventRecorder Recorder;
    Recorder.Attach(*Endpoint);
    RawWindow Target;
    // A receiver may well answer 0, which is also what a failed send leaves in SendResult. The
    // second round shows that SendDelivered tells the two apart.
    for (desktop::LRESULT Answer : {42, 0}) {
        Recorder.Clear();
        Target.Answer = Answer;
        // Set again in each round, because a send that goes out uses the preset up.
        Endpoint->ServicePreset = true;
        Endpoint->SendIPCMessage(Target.Target(), 1);
        EXPECT_EQ(Endpoint->SendResult(), Answer);
        EXPECT_TRUE(Endpoint->SendDelivered()) << Answer;
        EXPECT_FALSE(Endpoint->ServicePreset);
        EXPECT_THAT(Recorder.Events, ElementsAre("AfterSend"));
    }
}

TEST_P(SendPolicy, ASendToNoWindowLeavesResultZeroAndFiresTheEventsInOrder) {
    auto Endpoint = MakeEndpoint();
    Endpoint->TimeOutFlag = GetParam().Flag;
    EventRecorder Recorder;
    Recorder.Attach(*Endpoint);
    int32_t Destroyed;
    {
        RawWindow Window;
        Window.Answer = 42;
        // A delivered send first leaves 42 in SendResult, so the 0 expected below has to come from
        // the failing send. The handle is kept beyond the block, where its window no longer
        // exists.
        Endpoint->SendIPCMessage(Window.Target(), 1);
        Destroyed = Window.Target();
    }
    for (int32_t Target : {0, Destroyed}) {
        Recorder.Clear();
        // A failed send uses up the preset just as a delivered one does; a dropped or refused
        // send, tested further down, leaves it set.
        Endpoint->ServicePreset = true;
        Endpoint->SendIPCMessage(Target, 1);
        EXPECT_EQ(Endpoint->SendResult(), 0) << Target;
        EXPECT_FALSE(Endpoint->SendDelivered()) << Target;
        EXPECT_FALSE(Endpoint->ServicePreset) << Target;
        EXPECT_EQ(Recorder.Events, GetParam().EventsOnFailure) << Target;
    }
}

// Under toInfinite there is no time-out to report, so a send to no window fires AfterSend alone.
// The other three policies report the same failure as a time-out first.
INSTANTIATE_TEST_SUITE_P(Policies, SendPolicy,
                         testing::Values(PolicyCase{toNormal, {"SendTimeOut", "AfterSend"}},
                                         PolicyCase{toBlock, {"SendTimeOut", "AfterSend"}},
                                         PolicyCase{toAbortIfHung, {"SendTimeOut", "AfterSend"}},
                                         PolicyCase{toInfinite, {"AfterSend"}}),
                         [](const auto& Info) {
                             return std::string(EnumNames(TSendTimeOutFlag{})[Info.param.Flag]);
                         });

TEST(LowLevelSend, ATimeOutHandlerThatRaisesStopsAfterSendButKeepsTheState) {
    auto Endpoint = MakeEndpoint();
    EventRecorder Recorder;
    Recorder.Attach(*Endpoint);
    RawWindow Target;
    Target.Answer = 42;
    // Leaves 42 in SendResult, so that the 0 checked after the exception proves the result was
    // reset before the handler ran.
    Endpoint->SendIPCMessage(Target.Target(), 1);
    Recorder.Clear();
    // This takes the place of the recorder's handler, so the time-out itself leaves no entry. An
    // empty list therefore means that AfterSend did not fire.
    Endpoint->OnSendTimeOut = [](TObject*) { throw Exception("time-out handler"); };
    Endpoint->ServicePreset = true;
    EXPECT_THROW(Endpoint->SendIPCMessage(0, 1), Exception);
    EXPECT_EQ(Endpoint->SendResult(), 0);
    EXPECT_FALSE(Endpoint->ServicePreset);
    EXPECT_THAT(Recorder.Events, IsEmpty());
}

// Waiting about 49 days is what a negative time-out would come to.
TEST(LowLevelSend, ANegativeTimeOutIsRefusedUnderATimedPolicyAndNothingLeaves) {
    auto Endpoint = MakeEndpoint();
    EventRecorder Recorder;
    Recorder.Attach(*Endpoint);
    RawWindow Target;
    // Taken as an unsigned 32-bit count of milliseconds, -5 would be 4294967291.
    Endpoint->TimeOut = -5;
    for (TSendTimeOutFlag Flag : {toNormal, toBlock, toAbortIfHung}) {
        Endpoint->TimeOutFlag = Flag;
        Endpoint->ServicePreset = true;
        try {
            Endpoint->SendIPCMessage(Target.Target(), 1);
            ADD_FAILURE() << "sent under TimeOut -5";
        } catch (const Exception& E) {
            EXPECT_THAT(E.Message(), testing::HasSubstr("TimeOut -5"));
        }
        // The refusal comes before the preset is used up, so a caller can correct TimeOut and send
        // again with the same service.
        EXPECT_TRUE(Endpoint->ServicePreset);
    }
    EXPECT_THAT(Target.Received, IsEmpty());
    EXPECT_THAT(Recorder.Events, IsEmpty());
    Endpoint->TimeOutFlag = toInfinite; // which has no use for it
    Endpoint->SendIPCMessage(Target.Target(), 1);
    EXPECT_EQ(Target.Received.size(), 1u);
}

// Active and ToZero each stand for one reason to drop a record. The cases below set up one reason
// at a time, so each is shown to be enough by itself.
struct DroppedRecordCase {
    const char* Name;
    bool Active;
    bool ToZero;
};
void PrintTo(const DroppedRecordCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class DroppedRecordSend : public testing::TestWithParam<DroppedRecordCase> {};

TEST_P(DroppedRecordSend, SendsNothingFiresNothingAndKeepsResultAndPreset) {
    auto Endpoint = MakeEndpoint();
    EventRecorder Recorder;
    Recorder.Attach(*Endpoint);
    RawWindow Target;
    Target.Answer = 42;
    // The delivered message sets SendResult to 42, a value the dropped sends must leave alone.
    Endpoint->SendIPCMessage(Target.Target(), 1);
    Target.Received.clear();
    Recorder.Clear();
    Endpoint->SetActive(GetParam().Active);
    // Changing the active state may record events of its own, which are not what this test is
    // about.
    Recorder.Clear();

    Endpoint->ServicePreset = true;
    Endpoint->SendIPCBuffer(GetParam().ToZero ? 0 : Target.Target(), &Endpoint->SendBuffer());
    // Text travels as a record and is dropped like the buffer above. The overload that takes a
    // code sends a short message, which leaves even while the endpoint is inactive.
    Endpoint->SendIPCMessage(GetParam().ToZero ? 0 : Target.Target(), "text");
    EXPECT_THAT(Target.Received, IsEmpty());
    EXPECT_THAT(Recorder.Events, IsEmpty());
    EXPECT_EQ(Endpoint->SendResult(), 42);
    EXPECT_TRUE(Endpoint->ServicePreset);
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedRecordSend,
                         testing::Values(DroppedRecordCase{"Inactive", false, false},
                                         DroppedRecordCase{"ToHandleZero", true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RecordSend, RefusesARecordWhoseDataSizeIsOutOfRange) {
    auto Endpoint = MakeEndpoint();
    RawWindow Target;
    TVESKBuffer Record{};
    // The nearest values on either side of the valid range, which runs from 0 to VESKMaxData.
    for (int32_t Size : {-1, VESKMaxData + 1}) {
        Record.DataSize = Size;
        EXPECT_THROW(Endpoint->SendIPCBuffer(Target.Target(), &Record), Exception) << Size;
    }
    EXPECT_THAT(Target.Received, IsEmpty());
}

TEST(RecordSend, SendsAFullForeignRecordWithoutReadingBeyondIt) {
    auto Endpoint = MakeEndpoint();
    RawWindow Target;
    // The record has a heap block of its own, exactly its size, so a memory checker can notice a
    // read past its end. The bytes sent must come to sizeof(TVESKBuffer) and no more.
    auto Record = std::make_unique<TVESKBuffer>();
    Record->DataSize = VESKMaxData;
    Endpoint->SendIPCBuffer(Target.Target(), Record.get());
    ASSERT_EQ(Target.Received.size(), 1u);
    EXPECT_EQ(Target.Received[0].CbData, sizeof(TVESKBuffer));
}

// Policies that need a second process: a receiver that replies from inside its handler, one that
// takes long, and one that has stopped taking messages.
class SendPolicyAcrossProcesses : public testing::Test {
protected:
    // Members are initialised before this body runs, so the endpoint already exists when the
    // recorder is attached.
    SendPolicyAcrossProcesses() { recorder.Attach(*endpoint); }

    Peer peer;
    std::unique_ptr<TVESKBase> endpoint = MakeEndpoint();
    EventRecorder recorder;
};

// Every endpoint answers 0, so only SendDelivered tells a delivered data message from a lost one.
TEST_F(SendPolicyAcrossProcesses, ADeliveredDataMessageLeavesResultZeroAndIsDelivered) {
    endpoint->SendIPCMessage(peer.Handle, "hello");
    EXPECT_EQ(peer.NextEvent(), "Text from=" + std::to_string(endpoint->Handle()) + " msg=hello");
    EXPECT_EQ(endpoint->SendResult(), 0);
    EXPECT_TRUE(endpoint->SendDelivered());
    // Once the process is gone its handle names no window. SendResult is 0 before and after, so
    // the change shows in SendDelivered alone.
    peer.process.Kill();
    endpoint->SendIPCMessage(peer.Handle, "hello");
    EXPECT_EQ(endpoint->SendResult(), 0);
    EXPECT_FALSE(endpoint->SendDelivered());
}

TEST_F(SendPolicyAcrossProcesses, UnderToNormalAReplyIsHandledInsideTheSend) {
    peer.Run("reply-text code=7");
    // Long enough that a slow machine does not turn the exchange into a time-out.
    endpoint->TimeOut = 20000;
    endpoint->SendIPCMessage(peer.Handle, "ask");
    // 1031 is WM_USER, 1024, plus the reply's code 7. It stands before AfterSend because the reply
    // was handled while the send was still waiting.
    EXPECT_THAT(recorder.Events, ElementsAre("Short 1031", "AfterSend"));
}

TEST_F(SendPolicyAcrossProcesses, ASendNestedInAHandlerCompletesFirstAndTheOuterKeepsItsResult) {
    peer.Run("reply-text code=7");
    RawWindow Other;
    Other.Answer = 42;
    desktop::LRESULT Nested = 0;
    // Replaces the recorder's handler, so the reply is not recorded and the two AfterSend entries
    // belong to the nested send and then the outer one.
    endpoint->OnShortMessage = [&](TObject*, uint32_t) {
        endpoint->SendIPCMessage(Other.Target(), 1);
        Nested = endpoint->SendResult();
    };
    endpoint->SendIPCMessage(peer.Handle, "ask");
    EXPECT_EQ(Nested, 42);
    // The outer send ends last and stores the peer's answer, 0, over the 42 of the nested one. A
    // handler that needs its own result has to read it at once, as this one does.
    EXPECT_EQ(endpoint->SendResult(), 0);
    EXPECT_THAT(recorder.Events, ElementsAre("AfterSend", "AfterSend"));
}

TEST_F(SendPolicyAcrossProcesses, UnderToBlockAReplyWaitsUntilTheSendHasReturned) {
    peer.Run("reply-text code=7");
    // The peer must wait longer for our answer than our own 500 ms. Otherwise it could give up on
    // its reply before we are free to take it.
    peer.Run("policy timeout=20000");
    endpoint->TimeOutFlag = toBlock;
    endpoint->TimeOut = 500;
    // The peer's handler waits for our answer to its reply, which we do not give while blocked.
    endpoint->SendIPCMessage(peer.Handle, "ask");
    EXPECT_THAT(recorder.Events, ElementsAre("SendTimeOut", "AfterSend"));
    // The reply is taken during this wait, after the send has returned, which is why its event
    // follows AfterSend.
    peer.process.WaitLine("replied");
    EXPECT_THAT(recorder.Events, ElementsAre("SendTimeOut", "AfterSend", "Short 1031"));
}

TEST_F(SendPolicyAcrossProcesses, ToInfiniteWaitsForASlowReceiverThatTimedSendsGiveUpOn) {
    // The handler takes 1500 ms against a time-out of 100 ms, so the timed send gives up long
    // before the peer is done. The second send then has to wait out that same slow peer.
    peer.Run("linger ms=1500");
    endpoint->TimeOut = 100;
    endpoint->SendIPCMessage(peer.Handle, "slow");
    EXPECT_THAT(recorder.Events, ElementsAre("SendTimeOut", "AfterSend"));
    recorder.Clear();
    endpoint->TimeOutFlag = toInfinite;
    endpoint->SendIPCMessage(peer.Handle, "slow");
    EXPECT_THAT(recorder.Events, ElementsAre("AfterSend"));
    peer.process.WaitLine("event Text from=" + std::to_string(endpoint->Handle()) + " msg=slow");
}

// The hung threshold shortened, for the test and the peer it starts, before the peer starts; user32
// keeps its own 5 s.
struct ShortHungThreshold {
#if defined(_WIN32)
    // With the margin the test waits 6.5 s here, against 1 s in the other branch, where the
    // threshold can be set.
    static constexpr auto kThreshold = std::chrono::milliseconds(5000);
    static constexpr auto kMargin = std::chrono::milliseconds(1500);
#else
    static constexpr auto kThreshold = std::chrono::milliseconds(500);
    static constexpr auto kMargin = kThreshold;
#endif
    ShortHungThreshold() {
        SetEnvironment("VESK_HUNG_AFTER_MS", std::to_string(kThreshold.count()));
    }
    ~ShortHungThreshold() {
        UnsetEnvironment("VESK_HUNG_AFTER_MS");
    }
};

// The order of the bases matters: ShortHungThreshold is constructed first, so the variable is set
// before the other base starts the peer, and it is removed after the peer is gone. Swapped, the
// peer would start without the shortened threshold.
class SendPolicyAgainstAHungPeer : public ShortHungThreshold, public SendPolicyAcrossProcesses {};

TEST_F(SendPolicyAgainstAHungPeer, ToAbortIfHungGivesUpOnAReceiverThatStoppedTakingMessages) {
    // Asleep well beyond the wait below, so that the send finds it still asleep.
    peer.process.Send("sleep ms=" +
                      std::to_string((kThreshold + kMargin + std::chrono::seconds(7)).count()));
    // The wait below may start only once the peer has stopped taking messages, or part of it would
    // not count towards the threshold.
    peer.process.WaitLine("sleeping");
    // Past the threshold without taking a message, the peer counts as hung.
    std::this_thread::sleep_for(kThreshold + kMargin);
    endpoint->TimeOutFlag = toAbortIfHung;
    // Far longer than the 7 s or so the peer still sleeps. A send that merely waited would be
    // delivered on waking, so a time-out event here means that the peer was judged hung.
    endpoint->TimeOut = 60000;
    // Delivered, it would arrive when the peer wakes; given up on, it fails at once.
    endpoint->SendIPCMessage(peer.Handle, 1);
    EXPECT_THAT(recorder.Events, ElementsAre("SendTimeOut", "AfterSend"));
}

} // namespace
} // namespace vesk::test
