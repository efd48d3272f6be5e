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
    auto endpoint = MakeEndpoint();
    RawWindow target;
    endpoint->SendIPCMessage(target.Target(), 5);
    ASSERT_EQ(target.Received.size(), 1u);
    EXPECT_EQ(target.Received[0].Msg, 0x405u);
    EXPECT_EQ(target.Received[0].WParam, endpoint->SessionMsg());
    EXPECT_EQ(target.Received[0].LParam, static_cast<desktop::LPARAM>(endpoint->Handle()));
}

TEST(ShortMessageSend, LeavesAlsoWhileInactiveWithTheLastSessionId) {
    auto endpoint = MakeEndpoint(false);
    RawWindow target;
    endpoint->SendIPCMessage(target.Target(), 1); // never active: session 0
    endpoint->SetActive(true);
    uint32_t session = endpoint->SessionMsg();
    endpoint->SetActive(false);
    endpoint->SendIPCMessage(target.Target(), 2);
    ASSERT_EQ(target.Received.size(), 2u);
    EXPECT_EQ(target.Received[0].WParam, 0u);
    EXPECT_EQ(target.Received[1].WParam, session);
}

TEST(ShortMessageSend, RefuseRequestSendsTheRefusal) {
    auto endpoint = MakeEndpoint();
    RawWindow target;
    endpoint->RefuseRequest(target.Target());
    ASSERT_EQ(target.Received.size(), 1u);
    EXPECT_EQ(target.Received[0].Msg, desktop::WM_USER + endpoint->MsgRequestRefused);
}

struct PolicyCase {
    TSendTimeOutFlag Flag;
    std::vector<std::string> EventsOnFailure;
};
void PrintTo(const PolicyCase& Case, std::ostream* Out) {
    *Out << EnumNames(TSendTimeOutFlag{})[Case.Flag];
}

class SendPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(SendPolicy, ADeliveredSendKeepsTheAnswerAndFiresAfterSendOnce) {
    auto endpoint = MakeEndpoint();
    endpoint->TimeOutFlag = GetParam().Flag;
    EventRecorder recorder;
    recorder.Attach(*endpoint);
    RawWindow target;
    for (desktop::LRESULT answer : {42, 0}) {
        recorder.Clear();
        target.Answer = answer;
        endpoint->ServicePreset = true;
        endpoint->SendIPCMessage(target.Target(), 1);
        EXPECT_EQ(endpoint->SendResult(), answer);
        EXPECT_TRUE(endpoint->SendDelivered()) << answer;
        EXPECT_FALSE(endpoint->ServicePreset);
        EXPECT_THAT(recorder.Events, ElementsAre("AfterSend"));
    }
}

TEST_P(SendPolicy, ASendToNoWindowLeavesResultZeroAndFiresTheEventsInOrder) {
    auto endpoint = MakeEndpoint();
    endpoint->TimeOutFlag = GetParam().Flag;
    EventRecorder recorder;
    recorder.Attach(*endpoint);
    int32_t destroyed;
    {
        RawWindow window;
        window.Answer = 42;
        endpoint->SendIPCMessage(window.Target(), 1);
        destroyed = window.Target();
    }
    for (int32_t target : {0, destroyed}) {
        recorder.Clear();
        endpoint->ServicePreset = true;
        endpoint->SendIPCMessage(target, 1);
        EXPECT_EQ(endpoint->SendResult(), 0) << target;
        EXPECT_FALSE(endpoint->SendDelivered()) << target;
        EXPECT_FALSE(endpoint->ServicePreset) << target;
        EXPECT_EQ(recorder.Events, GetParam().EventsOnFailure) << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, SendPolicy,
                         testing::Values(PolicyCase{toNormal, {"SendTimeOut", "AfterSend"}},
                                         PolicyCase{toBlock, {"SendTimeOut", "AfterSend"}},
                                         PolicyCase{toAbortIfHung, {"SendTimeOut", "AfterSend"}},
                                         PolicyCase{toInfinite, {"AfterSend"}}),
                         [](const auto& info) {
                             return std::string(EnumNames(TSendTimeOutFlag{})[info.param.Flag]);
                         });

TEST(LowLevelSend, ATimeOutHandlerThatRaisesStopsAfterSendButKeepsTheState) {
    auto endpoint = MakeEndpoint();
    EventRecorder recorder;
    recorder.Attach(*endpoint);
    RawWindow target;
    target.Answer = 42;
    endpoint->SendIPCMessage(target.Target(), 1);
    recorder.Clear();
    endpoint->OnSendTimeOut = [](TObject*) { throw Exception("time-out handler"); };
    endpoint->ServicePreset = true;
    EXPECT_THROW(endpoint->SendIPCMessage(0, 1), Exception);
    EXPECT_EQ(endpoint->SendResult(), 0);
    EXPECT_FALSE(endpoint->ServicePreset);
    EXPECT_THAT(recorder.Events, IsEmpty());
}

// Waiting about 49 days is what a negative time-out would come to.
TEST(LowLevelSend, ANegativeTimeOutIsRefusedUnderATimedPolicyAndNothingLeaves) {
    auto endpoint = MakeEndpoint();
    EventRecorder recorder;
    recorder.Attach(*endpoint);
    RawWindow target;
    endpoint->TimeOut = -5;
    for (TSendTimeOutFlag flag : {toNormal, toBlock, toAbortIfHung}) {
        endpoint->TimeOutFlag = flag;
        endpoint->ServicePreset = true;
        try {
            endpoint->SendIPCMessage(target.Target(), 1);
            ADD_FAILURE() << "sent under TimeOut -5";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), testing::HasSubstr("TimeOut -5"));
        }
        EXPECT_TRUE(endpoint->ServicePreset);
    }
    EXPECT_THAT(target.Received, IsEmpty());
    EXPECT_THAT(recorder.Events, IsEmpty());
    endpoint->TimeOutFlag = toInfinite; // which has no use for it
    endpoint->SendIPCMessage(target.Target(), 1);
    EXPECT_EQ(target.Received.size(), 1u);
}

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
    auto endpoint = MakeEndpoint();
    EventRecorder recorder;
    recorder.Attach(*endpoint);
    RawWindow target;
    target.Answer = 42;
    endpoint->SendIPCMessage(target.Target(), 1);
    target.Received.clear();
    recorder.Clear();
    endpoint->SetActive(GetParam().Active);
    recorder.Clear();

    endpoint->ServicePreset = true;
    endpoint->SendIPCBuffer(GetParam().ToZero ? 0 : target.Target(), &endpoint->SendBuffer());
    endpoint->SendIPCMessage(GetParam().ToZero ? 0 : target.Target(), "text");
    EXPECT_THAT(target.Received, IsEmpty());
    EXPECT_THAT(recorder.Events, IsEmpty());
    EXPECT_EQ(endpoint->SendResult(), 42);
    EXPECT_TRUE(endpoint->ServicePreset);
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedRecordSend,
                         testing::Values(DroppedRecordCase{"Inactive", false, false},
                                         DroppedRecordCase{"ToHandleZero", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RecordSend, RefusesARecordWhoseDataSizeIsOutOfRange) {
    auto endpoint = MakeEndpoint();
    RawWindow target;
    TVESKBuffer record{};
    for (int32_t size : {-1, VESKMaxData + 1}) {
        record.DataSize = size;
        EXPECT_THROW(endpoint->SendIPCBuffer(target.Target(), &record), Exception) << size;
    }
    EXPECT_THAT(target.Received, IsEmpty());
}

TEST(RecordSend, SendsAFullForeignRecordWithoutReadingBeyondIt) {
    auto endpoint = MakeEndpoint();
    RawWindow target;
    auto record = std::make_unique<TVESKBuffer>();
    record->DataSize = VESKMaxData;
    endpoint->SendIPCBuffer(target.Target(), record.get());
    ASSERT_EQ(target.Received.size(), 1u);
    EXPECT_EQ(target.Received[0].CbData, sizeof(TVESKBuffer));
}

// Policies that need a second process: a receiver that replies from inside its handler, one that
// takes long, and one that has stopped taking messages.
class SendPolicyAcrossProcesses : public testing::Test {
protected:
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
    peer.process.Kill();
    endpoint->SendIPCMessage(peer.Handle, "hello");
    EXPECT_EQ(endpoint->SendResult(), 0);
    EXPECT_FALSE(endpoint->SendDelivered());
}

TEST_F(SendPolicyAcrossProcesses, UnderToNormalAReplyIsHandledInsideTheSend) {
    peer.Run("reply-text code=7");
    endpoint->TimeOut = 20000;
    endpoint->SendIPCMessage(peer.Handle, "ask");
    EXPECT_THAT(recorder.Events, ElementsAre("Short 1031", "AfterSend"));
}

TEST_F(SendPolicyAcrossProcesses, ASendNestedInAHandlerCompletesFirstAndTheOuterKeepsItsResult) {
    peer.Run("reply-text code=7");
    RawWindow other;
    other.Answer = 42;
    desktop::LRESULT nested = 0;
    endpoint->OnShortMessage = [&](TObject*, uint32_t) {
        endpoint->SendIPCMessage(other.Target(), 1);
        nested = endpoint->SendResult();
    };
    endpoint->SendIPCMessage(peer.Handle, "ask");
    EXPECT_EQ(nested, 42);
    EXPECT_EQ(endpoint->SendResult(), 0);
    EXPECT_THAT(recorder.Events, ElementsAre("AfterSend", "AfterSend"));
}

TEST_F(SendPolicyAcrossProcesses, UnderToBlockAReplyWaitsUntilTheSendHasReturned) {
    peer.Run("reply-text code=7");
    peer.Run("policy timeout=20000");
    endpoint->TimeOutFlag = toBlock;
    endpoint->TimeOut = 500;
    // The peer's handler waits for our answer to its reply, which we do not give while blocked.
    endpoint->SendIPCMessage(peer.Handle, "ask");
    EXPECT_THAT(recorder.Events, ElementsAre("SendTimeOut", "AfterSend"));
    peer.process.WaitLine("replied");
    EXPECT_THAT(recorder.Events, ElementsAre("SendTimeOut", "AfterSend", "Short 1031"));
}

TEST_F(SendPolicyAcrossProcesses, ToInfiniteWaitsForASlowReceiverThatTimedSendsGiveUpOn) {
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

// The hung threshold shortened, for the test and the peer it starts, before the peer starts.
struct ShortHungThreshold {
    static constexpr auto kThreshold = std::chrono::milliseconds(500);
    ShortHungThreshold() {
        setenv("VESK_HUNG_AFTER_MS", std::to_string(kThreshold.count()).c_str(), 1);
    }
    ~ShortHungThreshold() { unsetenv("VESK_HUNG_AFTER_MS"); }
};

class SendPolicyAgainstAHungPeer : public ShortHungThreshold, public SendPolicyAcrossProcesses {};

TEST_F(SendPolicyAgainstAHungPeer, ToAbortIfHungGivesUpOnAReceiverThatStoppedTakingMessages) {
    peer.process.Send("sleep ms=8000");
    peer.process.WaitLine("sleeping");
    // Past the threshold without taking a message, the peer counts as hung.
    std::this_thread::sleep_for(2 * kThreshold);
    endpoint->TimeOutFlag = toAbortIfHung;
    endpoint->TimeOut = 60000;
    // Delivered, it would arrive when the peer wakes; given up on, it fails at once.
    endpoint->SendIPCMessage(peer.Handle, 1);
    EXPECT_THAT(recorder.Events, ElementsAre("SendTimeOut", "AfterSend"));
}

} // namespace
} // namespace vesk::test
