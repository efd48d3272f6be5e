// Messages from another process that do not hold together or claim a sender they are not: a peer
// writes them by hand, and the endpoint drops them without an event and keeps working.
#include "Fixture.h"
#include "PercentCode.h"

#include <gmock/gmock.h>

#include <cstring>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The bytes of a record: labels with their length bytes as given, DataSize, then the payload.
std::string Record(uint8_t ServiceLength, uint8_t KindLength, int32_t DataSize,
                   const std::string& Payload, const std::string& Kind = "k") {
    // The header is 72 bytes: a length byte at 0 with its label from 1, a second length byte at 33
    // with its label from 34, and DataSize at 68. What is not written stays zero.
    std::string Bytes(72, '\0');
    Bytes[0] = static_cast<char>(ServiceLength);
    Bytes[33] = static_cast<char>(KindLength);
    // Swaps as many bytes as it puts in, so DataSize stays at offset 68. The length byte comes
    // from KindLength, not from Kind, which lets a case claim 200 letters and supply one.
    Bytes.replace(34, Kind.size(), Kind);
    std::memcpy(Bytes.data() + 68, &DataSize, 4);
    return Bytes + Payload;
}

class ReceivedMessageCheck : public testing::Test {
protected:
    void SetUp() override { recorder.Attach(*endpoint); }
    // Claimed is the sender the peer writes into the message; it need not be the peer's own
    // handle. The bytes are escaped so that zeros and other odd values survive the command line.
    std::string RawData(uint64_t Claimed, const std::string& Bytes) {
        return peer.Run("data to=" + std::to_string(endpoint->Handle()) +
                        " sender=" + std::to_string(Claimed) + " bytes=" + Escape(Bytes));
    }
    std::string RawShort(int64_t Claimed) {
        return peer.Run("short to=" + std::to_string(endpoint->Handle()) +
                        " raw=" + std::to_string(desktop::WM_USER + 5) +
                        " lparam=" + std::to_string(Claimed));
    }
    std::string FromPeer() const { return " from=" + std::to_string(peer.Handle); }

    // Members are destroyed in reverse order, so the recorder goes first, then the endpoint, and
    // the peer last.
    Peer peer;
    std::unique_ptr<TVESKBase> endpoint = MakeEndpoint();
    EventRecorder recorder;
};

struct MalformedCase {
    const char* Name;
    std::string Bytes;
};
void PrintTo(const MalformedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class MalformedRecord : public ReceivedMessageCheck,
                        public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRecord, IsDroppedAndTheEndpointKeepsWorking) {
    RawData(peer.Handle, GetParam().Bytes);
    EXPECT_THAT(recorder.Events, IsEmpty());
    // A well-formed record from the same peer must still produce its event, which shows that the
    // silence above came from the record and not from a dead endpoint.
    RawData(peer.Handle, Record(0, 1, 3, "abc"));
    EXPECT_THAT(recorder.Events, ElementsAre("IPCBuffer" + FromPeer() + " service= kind=k size=3"));
}

// Each case breaks one rule and keeps the rest: 71 bytes is one short of the header, 33 is one
// above the longest label, and the record above the limit does carry all the bytes it announces.
INSTANTIATE_TEST_SUITE_P(
    Records, MalformedRecord,
    testing::Values(MalformedCase{"Empty", ""},
                    MalformedCase{"ShorterThanTheHeader", Record(0, 1, 0, "").substr(0, 71)},
                    MalformedCase{"NegativeDataSize", Record(0, 1, -1, "")},
                    MalformedCase{"DataSizeAboveTheLimit",
                                  Record(0, 1, VESKMaxData + 1, std::string(VESKMaxData + 1, 'x'))},
                    MalformedCase{"DataSizeAboveWhatArrived", Record(0, 1, 100, "only ten..")},
                    MalformedCase{"ServiceLabelTooLong", Record(33, 1, 0, "")},
                    MalformedCase{"KindLabelTooLong", Record(0, 200, 0, "")}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ReceivedMessageCheck, AcceptsAHeaderWithoutTheByteAfterThePayload) {
    // This record is 72 + 2 = 74 bytes, where the endpoint's own sends would add one more after
    // the payload. The kind's length, 11, is that of "*SimpleText".
    RawData(peer.Handle, Record(0, 11, 2, "hi", "*SimpleText"));
    EXPECT_THAT(recorder.Events, ElementsAre("Text" + FromPeer() + " service= msg=hi"));
}

TEST_F(ReceivedMessageCheck, TrustsOnlyASenderHandleOfTheSendingProcess) {
    if (!desktop::KnowsMessageSender())
        GTEST_SKIP() << "user32 does not say which process sent a message";
    RawWindow Mine; // a window of this process, which the peer is not
    const std::string Empty = Record(0, 1, 0, "");
    // A real window of the wrong process, no window, and values that do not fit a 32-bit handle.
    // Cast to unsigned for the data message, -1 becomes all ones.
    const int64_t Claims[] = {Mine.Handle(), 0, 0x7FFF0000, int64_t{1} << 40, -1};
    for (int64_t Claim : Claims) {
        RawShort(Claim);
        RawData(static_cast<uint64_t>(Claim), Empty);
        EXPECT_THAT(recorder.Events, IsEmpty()) << Claim;
    }
    RawShort(peer.Handle);
    RawData(peer.Handle, Empty);
    // 1029 is WM_USER, 1024, plus the 5 that RawShort adds. With the peer's true handle both kinds
    // of message get through, so the claim alone made the difference.
    EXPECT_THAT(recorder.Events,
                ElementsAre("Short 1029", "IPCBuffer" + FromPeer() + " service= kind=k size=0"));
}

} // namespace
} // namespace vesk::test
