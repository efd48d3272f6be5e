// The two ends of a mailbox, each through a mapping of its own as in two processes: what each may
// write there, when, and what it tells the writer about the watcher.
#include "linux/Mailbox.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk::desktop {
namespace {

// Both ends come from one descriptor: Make puts it in File and Open maps the same file, so what
// one end writes the other reads. The descriptor can be closed at once, since a mapping outlives
// it. Either pointer may be null, hence the assertion that opens each test.
struct Ends {
    Ends() {
        int File;
        Sender = Mailbox::Make(File);
        Receiver = Mailbox::Open(File);
        close(File);
    }
    std::unique_ptr<Mailbox> Sender, Receiver;
};

// WParam is ten times Seq, so request 7 must arrive with 70: the check covers more of the header
// than its number.
frame::RequestHeader Request(uint64_t Seq) {
    return {frame::kRequestMagic, 0x400, Seq, Seq * 10, 0, 0, 0, 0, 0};
}

TEST(Mailbox, TakesARequestOnlyWhileWatchedAndOnceTheLastIsTaken) {
    Ends Box;
    ASSERT_TRUE(Box.Sender && Box.Receiver);
    EXPECT_FALSE(Box.Sender->TakesRequests());
    Box.Receiver->WatchRequests(true);
    ASSERT_TRUE(Box.Sender->TakesRequests());
    const char Data[] = "seven";
    // sizeof Data counts the closing NUL, so six bytes travel and the received text can be
    // compared as a C string.
    EXPECT_TRUE(Box.Sender->PostRequest(Request(7), Data, sizeof Data));
    EXPECT_FALSE(Box.Sender->TakesRequests()) << "the last one is not taken yet";
    ASSERT_TRUE(Box.Receiver->HasRequest());

    std::vector<std::byte> Buffer(Mailbox::kCapacity);
    ASSERT_EQ(Box.Receiver->TakeRequest(Buffer.data()),
              ssize_t(sizeof(frame::RequestHeader) + sizeof Data));
    frame::RequestHeader Got;
    std::memcpy(&Got, Buffer.data(), sizeof Got);
    EXPECT_EQ(Got.Seq, 7u);
    EXPECT_EQ(Got.WParam, 70u);
    EXPECT_STREQ(reinterpret_cast<const char*>(Buffer.data() + sizeof Got), Data);
    // Taking empties the box: a second take gives 0 bytes, and the sender may post again because
    // the watch is still on.
    EXPECT_FALSE(Box.Receiver->HasRequest());
    EXPECT_EQ(Box.Receiver->TakeRequest(Buffer.data()), 0);
    EXPECT_TRUE(Box.Sender->TakesRequests());

    // Written as the receiver stops watching: the sender learns it must ring.
    Box.Receiver->WatchRequests(false);
    EXPECT_FALSE(Box.Sender->TakesRequests());
    // False here does not mean dropped: the box was empty, so request 8 is written all the same.
    EXPECT_FALSE(Box.Sender->PostRequest(Request(8), nullptr, 0));
    EXPECT_TRUE(Box.Receiver->HasRequest());
}

TEST(Mailbox, TakesAReplyOnlyWhileTheSenderWatchesAndHandsItOverOnce) {
    Ends Box;
    ASSERT_TRUE(Box.Sender && Box.Receiver);
    // Starts out true to show that TakeReply clears it when there is simply no reply.
    bool Malformed = true;
    // Unlike a request, a reply refused for want of a watcher leaves nothing behind for a later
    // take.
    EXPECT_FALSE(Box.Receiver->PostReply({frame::kReplyMagic, 0, 3, 30})) << "nobody watches";
    EXPECT_FALSE(Box.Sender->TakeReply(Malformed));
    EXPECT_FALSE(Malformed);

    Box.Sender->WatchReplies(true);
    EXPECT_TRUE(Box.Receiver->PostReply({frame::kReplyMagic, frame::kClosing, 4, -40}));
    // The refused reply 5 must not overwrite reply 4, which the take below still finds with its
    // own flags and negative result.
    EXPECT_FALSE(Box.Receiver->PostReply({frame::kReplyMagic, 0, 5, 50}))
        << "the last reply is not taken yet";
    std::optional<frame::Reply> Reply = Box.Sender->TakeReply(Malformed);
    ASSERT_TRUE(Reply);
    EXPECT_EQ(Reply->Seq, 4u);
    EXPECT_EQ(Reply->Result, -40);
    EXPECT_EQ(Reply->Flags, uint32_t(frame::kClosing));
    EXPECT_FALSE(Box.Sender->TakeReply(Malformed)) << "handed over twice";

    EXPECT_TRUE(Box.Receiver->PostReply({frame::kReplyMagic, 0, 6, 60}));
    Box.Sender->WatchReplies(false);
    // Reply 6 was accepted while the watch was on, so its writer counts it as delivered. The
    // sender therefore has to look once more after it stops watching.
    ASSERT_TRUE(Box.Sender->TakeReply(Malformed)) << "the last look after watching misses it";
    EXPECT_FALSE(Box.Receiver->PostReply({frame::kReplyMagic, 0, 7, 70}));
}

TEST(Mailbox, AReplyThatNoFrameCouldCarryIsMalformed) {
    Ends Box;
    ASSERT_TRUE(Box.Sender && Box.Receiver);
    Box.Sender->WatchReplies(true);
    ASSERT_TRUE(Box.Receiver->PostReply({frame::kReplyMagic, 0x80, 9, 0}));
    // Posting does not check the flags; taking does. An empty box and a bad reply both give no
    // value, so only Malformed tells them apart.
    bool Malformed = false;
    EXPECT_FALSE(Box.Sender->TakeReply(Malformed));
    EXPECT_TRUE(Malformed);
}

TEST(Mailbox, OpensOnlyTheFileOfABox) {
    int File = -1;
    auto Made = Mailbox::Make(File);
    ASSERT_TRUE(Made);
    // The size of a real box, given to the unsealed file so that only its missing seals can be the
    // reason for refusal. The small file below is the reverse: sealed, but too short.
    struct stat Info;
    ASSERT_EQ(fstat(File, &Info), 0);
    close(File);
    int Unsealed = memfd_create("test", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(Unsealed, Info.st_size), 0);
    EXPECT_FALSE(Mailbox::Open(Unsealed)) << "it could shrink under the mapping";
    close(Unsealed);
    int Small = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_EQ(ftruncate(Small, 4096), 0);
    ASSERT_EQ(fcntl(Small, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    EXPECT_FALSE(Mailbox::Open(Small)) << "smaller than a box";
    close(Small);
}

} // namespace
} // namespace vesk::desktop
