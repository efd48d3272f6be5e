/*
 * Passes requests one way and replies the other through memory that two processes map, with one
 * slot for each direction. A slot is full while its sequence number differs from the one last
 * taken: the writer stores the number after the contents, and the reader marks it taken after
 * copying them out. Each end also flags whether it is looking here, and a post returns whether the
 * peer still was.
 */
#include "linux/Mailbox.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::desktop {

// What each end writes is on cache lines of its own, so that a spin reads only the peer's.
struct MailboxPage {
    // Written by the sender.
    alignas(64) uint64_t Posted; // the sequence number of the request last written, 0 for none
    uint64_t Size;               // its bytes
    uint64_t RepliesWatched;     // 1 while the sender looks for its reply here
    uint64_t ReplyTaken;         // the sequence number of the reply last read
    // Written by the receiver.
    alignas(64) uint64_t Taken; // the sequence number of the request last copied out
    uint64_t RequestsWatched;   // 1 while the receiver looks for a request here
    uint64_t ReplySeq;          // the reply last written: its request's number, ...
    uint64_t ReplyFlags;        // ... its flags
    int64_t Result;             // ... and its result
    alignas(64) std::byte Request[Mailbox::kCapacity];
};

namespace {

// With the size sealed, neither process can shrink the file under the other's mapping, where a
// touch would raise SIGBUS.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW;

template <typename T>
T Load(T& Word, std::memory_order Order = std::memory_order_seq_cst) {
    return std::atomic_ref(Word).load(Order);
}
template <typename T>
void Store(T& Word, T Value, std::memory_order Order = std::memory_order_seq_cst) {
    std::atomic_ref(Word).store(Value, Order);
}

MailboxPage* Map(int File) {
    void* Mapped = mmap(nullptr, sizeof(MailboxPage), PROT_READ | PROT_WRITE, MAP_SHARED, File, 0);
    return Mapped == MAP_FAILED ? nullptr : static_cast<MailboxPage*>(Mapped);
}

} // namespace

std::unique_ptr<Mailbox> Mailbox::Make(int& File) {
    File = memfd_create("vesk-mailbox", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    MailboxPage* Page = nullptr;
    // Sized before it is sealed, since the seals forbid resizing. The new bytes are zero, so both
    // slots start empty.
    if (File >= 0 && ftruncate(File, sizeof(MailboxPage)) == 0 &&
        fcntl(File, F_ADD_SEALS, kSeals | F_SEAL_SEAL) == 0)
        Page = Map(File);
    if (Page) return std::unique_ptr<Mailbox>(new Mailbox(Page));
    if (File >= 0) close(File);
    File = -1;
    return nullptr;
}

std::unique_ptr<Mailbox> Mailbox::Open(int File) {
    struct stat Info;
    if (fstat(File, &Info) != 0 || !S_ISREG(Info.st_mode) ||
        size_t(Info.st_size) != sizeof(MailboxPage))
        return nullptr;
    // Without both seals, the size just tested could still change after mapping.
    int Seals = fcntl(File, F_GET_SEALS);
    if (Seals < 0 || (Seals & kSeals) != kSeals) return nullptr;
    MailboxPage* Page = Map(File);
    return Page ? std::unique_ptr<Mailbox>(new Mailbox(Page)) : nullptr;
}

Mailbox::~Mailbox() {
    munmap(page_, sizeof(MailboxPage));
}

bool Mailbox::TakesRequests() const {
    // The acquire pairs with the release in TakeRequest: the previous request is fully copied out
    // before PostRequest overwrites it.
    return Load(page_->RequestsWatched, std::memory_order_relaxed) == 1 &&
           Load(page_->Taken, std::memory_order_acquire) ==
               Load(page_->Posted, std::memory_order_relaxed);
}

// Call only while TakesRequests holds, with header and data together within kCapacity.
bool Mailbox::PostRequest(const frame::RequestHeader& Head, const void* Data, size_t DataSize) {
    std::memcpy(page_->Request, &Head, sizeof Head);
    if (DataSize) std::memcpy(page_->Request + sizeof Head, Data, DataSize);
    Store(page_->Size, uint64_t(sizeof Head + DataSize), std::memory_order_relaxed);
    // This store and the load after it are sequentially consistent: a receiver that clears
    // RequestsWatched and then calls HasRequest either finds this request or makes the load return
    // 0, which tells the sender that it is not being watched for.
    Store(page_->Posted, Head.Seq);
    return Load(page_->RequestsWatched) == 1;
}

void Mailbox::WatchReplies(bool On) {
    Store(page_->RepliesWatched, uint64_t(On));
}

std::optional<frame::Reply> Mailbox::TakeReply(bool& Malformed) {
    Malformed = false;
    uint64_t Seq = Load(page_->ReplySeq);
    if (Seq == Load(page_->ReplyTaken, std::memory_order_relaxed)) return std::nullopt;
    uint64_t Flags = Load(page_->ReplyFlags, std::memory_order_relaxed);
    frame::Reply Reply{frame::kReplyMagic, uint32_t(Flags), Seq,
                       Load(page_->Result, std::memory_order_relaxed)};
    // Frees the slot even for a malformed reply, which is thus not read twice.
    Store(page_->ReplyTaken, Seq, std::memory_order_release);
    auto Sound = frame::DecodeReply(std::as_bytes(std::span(&Reply, 1)), false);
    // The page holds 64 flag bits, the frame 32: 0x100000001 would be cut to 1 and pass
    // DecodeReply, so the whole value is compared.
    Malformed = !Sound || Flags != Reply.Flags;
    return Malformed ? std::nullopt : Sound;
}

void Mailbox::WatchRequests(bool On) {
    Store(page_->RequestsWatched, uint64_t(On));
}

bool Mailbox::HasRequest() const {
    return Load(page_->Posted) != Load(page_->Taken, std::memory_order_relaxed);
}

ssize_t Mailbox::TakeRequest(std::byte* Buffer) {
    uint64_t Seq = Load(page_->Posted, std::memory_order_acquire);
    if (Seq == Load(page_->Taken, std::memory_order_relaxed)) return 0;
    uint64_t Size = Load(page_->Size, std::memory_order_relaxed);
    // Judged on a local copy of the size, because the sender can still write to the page. Buffer
    // must have room for kCapacity bytes.
    bool Sound = Size >= sizeof(frame::RequestHeader) && Size <= kCapacity;
    if (Sound) std::memcpy(Buffer, page_->Request, Size);
    Store(page_->Taken, Seq, std::memory_order_release);
    return Sound ? ssize_t(Size) : -1;
}

bool Mailbox::PostReply(const frame::Reply& Reply) {
    // A reply not yet taken would be overwritten, so nothing is written until the slot is free.
    if (Load(page_->RepliesWatched, std::memory_order_relaxed) != 1 ||
        Load(page_->ReplyTaken, std::memory_order_acquire) !=
            Load(page_->ReplySeq, std::memory_order_relaxed))
        return false;
    Store(page_->ReplyFlags, uint64_t(Reply.Flags), std::memory_order_relaxed);
    Store(page_->Result, int64_t(Reply.Result), std::memory_order_relaxed);
    Store(page_->ReplySeq, Reply.Seq);
    // False here, unlike above, comes after the reply was written: the sender stopped looking in
    // the meantime.
    return Load(page_->RepliesWatched) == 1;
}

} // namespace vesk::desktop
