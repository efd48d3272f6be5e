#include "linux/Connections.h"

#include <unistd.h>

namespace vesk::desktop {

Connections::~Connections() {
    for (auto& [fd, connection] : bySocket_) close(fd);
}

std::shared_ptr<Connection> Connections::Find(HWND window) const {
    auto found = byWindow_.find(window);
    return found == byWindow_.end() ? nullptr : found->second;
}

std::shared_ptr<Connection> Connections::FindBySocket(int fd) const {
    auto found = bySocket_.find(fd);
    return found == bySocket_.end() ? nullptr : found->second;
}

std::shared_ptr<Connection> Connections::Add(HWND window, int fd, pid_t owner, bool temporary) {
    auto connection = std::make_shared<Connection>(window, fd, owner);
    connection->Temporary = temporary;
    connection->LastUse = ++useClock_;
    byWindow_[window] = connection;
    bySocket_[fd] = connection;
    return connection;
}

void Connections::Use(Connection& connection) {
    connection.Temporary = false;
    connection.LastUse = ++useClock_;
}

void Connections::Retire(Connection& connection) {
    if (auto kept = byWindow_.find(connection.Window);
        kept != byWindow_.end() && kept->second.get() == &connection)
        byWindow_.erase(kept);
    connection.Retired = true;
    if (connection.Waiting == 0) Close(connection);
}

void Connections::Close(Connection& connection) {
    if (connection.Fd < 0) return;
    if (auto kept = byWindow_.find(connection.Window);
        kept != byWindow_.end() && kept->second.get() == &connection)
        byWindow_.erase(kept);
    int fd = connection.Fd;
    connection.Fd = -1;
    for (const AwaitedRange& range : awaited_)
        for (PendingSend* send : range.Sends)
            if (send->To.get() == &connection && send->Open()) send->State = SendState::Failed;
    close(fd);           // which takes it out of the epoll set
    bySocket_.erase(fd); // may be the last owner of connection
}

size_t Connections::Kept() const {
    size_t kept = 0;
    for (const auto& [window, connection] : byWindow_) kept += !connection->Temporary;
    return kept;
}

Connection* Connections::LeastRecentlyUsedIdle() const {
    Connection* oldest = nullptr;
    for (const auto& [window, connection] : byWindow_) {
        if (connection->Temporary || connection->Waiting > 0) continue;
        if (!oldest || connection->LastUse < oldest->LastUse) oldest = connection.get();
    }
    return oldest;
}

std::vector<HWND> Connections::Windows() const {
    std::vector<HWND> windows;
    windows.reserve(byWindow_.size());
    for (const auto& [window, connection] : byWindow_) windows.push_back(window);
    return windows;
}

void Connections::Await(std::span<PendingSend* const> sends) {
    awaited_.push_back({nextSeq_, sends});
    for (PendingSend* send : sends) {
        send->Seq = nextSeq_++;
        send->To->Waiting++;
    }
}

void Connections::Release() {
    std::span<PendingSend* const> sends = awaited_.back().Sends;
    awaited_.pop_back();
    for (PendingSend* send : sends)
        if (--send->To->Waiting == 0 && send->To->Retired) Close(*send->To);
}

PendingSend* Connections::FindAwaited(uint64_t seq) const {
    for (const AwaitedRange& range : awaited_)
        if (seq >= range.First && seq - range.First < range.Sends.size())
            return range.Sends[seq - range.First];
    return nullptr;
}

} // namespace vesk::desktop
