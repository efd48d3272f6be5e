/*
 * Indexes one thread's connections twice, by window and by socket, with shared ownership, and
 * keeps the batches of sends that wait on them. Await numbers a batch and raises the Waiting count
 * of each connection in it; Release lowers the counts again. Retire takes a connection out of the
 * window index and leaves the closing to Release while sends still wait. Close goes through the
 * awaited batches to fail what is still open, so waiters learn of it from the state of their
 * sends.
 */
#include "linux/Connections.h"

#include <unistd.h>

namespace vesk::desktop {

Connections::~Connections() {
    // Retired connections are missing from the window index but still listed here by socket.
    for (auto& [Fd, To] : bySocket_) close(Fd);
}

std::shared_ptr<Connection> Connections::Find(HWND Window) const {
    auto Found = byWindow_.find(Window);
    return Found == byWindow_.end() ? nullptr : Found->second;
}

std::shared_ptr<Connection> Connections::FindBySocket(int Fd) const {
    auto Found = bySocket_.find(Fd);
    return Found == bySocket_.end() ? nullptr : Found->second;
}

std::shared_ptr<Connection> Connections::Add(HWND Window, int Fd, pid_t Owner, bool Temporary) {
    auto Made = std::make_shared<Connection>(Window, Fd, Owner);
    Made->Temporary = Temporary;
    Made->LastUse = ++useClock_;
    byWindow_[Window] = Made;
    bySocket_[Fd] = Made;
    return Made;
}

void Connections::Use(Connection& Connection) {
    Connection.Temporary = false;
    Connection.LastUse = ++useClock_;
}

void Connections::Retire(Connection& Connection) {
    // The window may have a newer connection by now, whose entry must stay.
    if (auto Kept = byWindow_.find(Connection.Window);
        Kept != byWindow_.end() && Kept->second.get() == &Connection)
        byWindow_.erase(Kept);
    Connection.Retired = true;
    if (Connection.Waiting == 0) Close(Connection);
}

void Connections::Close(Connection& Connection) {
    // A second Close ends here, so a descriptor number reused since is not closed by mistake.
    if (Connection.Fd < 0) return;
    // The socket index still owns the connection after this erase, so the reference stays good.
    if (auto Kept = byWindow_.find(Connection.Window);
        Kept != byWindow_.end() && Kept->second.get() == &Connection)
        byWindow_.erase(Kept);
    int Fd = Connection.Fd;
    Connection.Fd = -1;
    for (const AwaitedRange& Range : awaited_)
        for (PendingSend* Send : Range.Sends)
            if (Send->To.get() == &Connection && Send->Open()) Send->State = SendState::Failed;
    close(Fd);           // which takes it out of the epoll set
    bySocket_.erase(Fd); // may be the last owner of connection
}

size_t Connections::Kept() const {
    size_t Kept = 0;
    for (const auto& [Window, To] : byWindow_) Kept += !To->Temporary;
    return Kept;
}

Connection* Connections::LeastRecentlyUsedIdle() const {
    Connection* Oldest = nullptr;
    for (const auto& [Window, To] : byWindow_) {
        if (To->Waiting > 0) continue;
        // An idle temporary one wins at once, whatever its LastUse.
        if (To->Temporary) return To.get();
        if (!Oldest || To->LastUse < Oldest->LastUse) Oldest = To.get();
    }
    return Oldest;
}

void Connections::CloseIdleTemporaries() {
    // Collected first, because Close erases from the map being walked.
    std::vector<Connection*> Idle;
    for (const auto& [Window, To] : byWindow_)
        if (To->Temporary && To->Waiting == 0) Idle.push_back(To.get());
    for (Connection* Each : Idle) Close(*Each);
}

std::vector<HWND> Connections::Windows() const {
    std::vector<HWND> Windows;
    Windows.reserve(byWindow_.size());
    for (const auto& [Window, To] : byWindow_) Windows.push_back(Window);
    return Windows;
}

// Only the span is stored, so the caller's array must outlive the matching Release. With nextSeq_
// at 5, three sends get 5, 6 and 7, and the next batch starts at 8.
void Connections::Await(std::span<PendingSend* const> Sends) {
    awaited_.push_back({nextSeq_, Sends});
    for (PendingSend* Send : Sends) {
        Send->Seq = nextSeq_++;
        Send->To->Waiting++;
    }
}

void Connections::Release() {
    std::span<PendingSend* const> Sends = awaited_.back().Sends;
    // Popped before any Close below, which therefore leaves the states of these sends alone.
    awaited_.pop_back();
    for (PendingSend* Send : Sends)
        if (--Send->To->Waiting == 0 && Send->To->Retired) Close(*Send->To);
}

PendingSend* Connections::FindAwaited(uint64_t Seq) const {
    // For First 5 and three sends, 7 gives index 2 and 8 is out of range; the first test keeps the
    // unsigned subtraction from wrapping.
    for (const AwaitedRange& Range : awaited_)
        if (Seq >= Range.First && Seq - Range.First < Range.Sends.size())
            return Range.Sends[Seq - Range.First];
    return nullptr;
}

} // namespace vesk::desktop
