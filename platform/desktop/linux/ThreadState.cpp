#include "linux/ThreadState.h"

#include "linux/Failure.h"
#include "linux/WindowFiles.h"

#include <cstring>
#include <new>
#include <string>
#include <sys/epoll.h>
#include <unistd.h>

namespace vesk::desktop {

Outgoing::~Outgoing() {
    if (Fd >= 0) close(Fd);
}

OutgoingMessage::~OutgoingMessage() {
    if (File >= 0) close(File);
}

bool OutgoingMessage::KeepOwnCopy() {
    if (!Data || Copy) return true;
    Copy.reset(new (std::nothrow) std::byte[DataSize]);
    if (!Copy) return Fail("no memory to hold " + std::to_string(DataSize) + " bytes until sent");
    std::memcpy(Copy.get(), Data, DataSize);
    Data = Copy.get();
    return true;
}

ThreadState::ThreadState() : Epoll(epoll_create1(EPOLL_CLOEXEC)) {}

// A thread that ends takes its windows with it, so no socket of it is left behind.
ThreadState::~ThreadState() {
    while (!Windows.empty()) RemoveWindow(*this, Windows.begin()->first);
    for (auto& [fd, incoming] : Incomings) close(fd);
    if (Epoll >= 0) close(Epoll);
}

bool ThreadState::Watch(Watched kind, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = WatchKey(kind, fd);
    return epoll_ctl(Epoll, EPOLL_CTL_ADD, fd, &event) == 0 || FailErrno("cannot watch a socket");
}

PendingSend* ThreadState::FindAwaited(uint64_t seq) const {
    for (const AwaitedRange& range : Awaited)
        if (seq >= range.First && seq - range.First < range.Sends.size())
            return range.Sends[seq - range.First];
    return nullptr;
}

std::byte* ThreadState::ReceiveBuffer(size_t depth) {
    while (buffers_.size() <= depth)
        buffers_.push_back(std::make_unique_for_overwrite<std::byte[]>(kReceiveBufferSize));
    return buffers_[depth].get();
}

ThreadState& Thread() {
    thread_local ThreadState state;
    return state;
}

} // namespace vesk::desktop
