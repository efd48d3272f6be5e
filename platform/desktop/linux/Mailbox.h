#pragma once
// A connection's mailbox: shared memory through which one request and its reply pass without a
// system call while both ends spin (Spin.h). The sender makes it and passes it with a request;
// then each end says when it watches the box, and the other writes there only while it does, so
// that a watcher sees at once what a sleeper would have to be woken for. A writer whose peer may
// have stopped watching meanwhile writes through the socket as well: the socket stays the truth,
// a reply read twice is late the second time, and a request in the box is announced by a doorbell
// frame (Frame.h). Peers are not trusted: what is read from the box is copied out before it is
// looked at, and a file that could shrink under its mapping is refused.
#include "linux/Frame.h"
#include "linux/ReceiveBuffers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace vesk::desktop {

struct MailboxPage;

class Mailbox {
public:
    // The bytes a request in the box may have: any frame that travels without a file.
    static constexpr size_t kCapacity = ReceiveBuffers::kSize;

    // A new box for a connection, and in file the memory file to pass to the receiver (the
    // caller closes it); null when none can be made.
    static std::unique_ptr<Mailbox> Make(int& File);
    // The box a sender passed; null when file is not a sealed memory file of a box's size.
    static std::unique_ptr<Mailbox> Open(int File);

    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // The sender's side.
    // Whether a request may go into the box: the receiver watches it and took the last one.
    bool TakesRequests() const;
    // Writes a request of size bytes (at most kCapacity) whose header is head; true when the
    // receiver still watched once it was there, false when it must be rung for.
    bool PostRequest(const frame::RequestHeader& Head, const void* Data, size_t DataSize);
    // While on, the receiver may answer in the box. Turning it off is before the last look.
    void WatchReplies(bool On);
    // The reply in the box that was not taken yet, checked as a frame would be; nullopt when
    // there is none. Malformed is set when the receiver wrote garbage.
    std::optional<frame::Reply> TakeReply(bool& Malformed);

    // The receiver's side.
    // While on, the sender may write requests in the box. Turning it off is before the last look.
    void WatchRequests(bool On);
    bool HasRequest() const;
    // Copies the request out into buffer (kCapacity bytes): its size; 0 when there is none, -1
    // when the sender wrote a size no frame can have.
    ssize_t TakeRequest(std::byte* Buffer);
    // True when the sender watched before and after the reply went in, and so will read it; else
    // it goes through the socket (too).
    bool PostReply(const frame::Reply& Reply);

private:
    explicit Mailbox(MailboxPage* Page) : page_(Page) {}
    MailboxPage* page_;
};

} // namespace vesk::desktop
