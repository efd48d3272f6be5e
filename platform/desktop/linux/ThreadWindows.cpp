#include "linux/ThreadWindows.h"

#include "linux/DesktopFiles.h"
#include "linux/WindowTable.h"

#include <sys/epoll.h>
#include <unistd.h>

namespace vesk::desktop {

ThreadWindows::~ThreadWindows() {
    while (!Empty()) Remove(Any());
    for (auto& [Fd, Incoming] : incomings_) close(Fd);
}

void ThreadWindows::Add(std::shared_ptr<WindowRecord> Window) {
    byListener_.emplace(Window->ListenFd, Window);
    byHandle_.emplace(Window->Handle, std::move(Window));
}

// The record of its owner goes first, so that nothing claiming to come from the window is believed
// once it starts to go. The name goes before the socket closes, and the socket's name before its
// pulse link, so that a sender never finds a window whose pulse is missing or a name of ours that
// refuses.
void ThreadWindows::Remove(HWND Window) {
    auto Found = byHandle_.find(Window);
    if (Found == byHandle_.end()) return;
    std::shared_ptr<WindowRecord> Record = std::move(Found->second);
    byHandle_.erase(Found);
    Record->Alive = false;
    RecordWindowOwner(Window, 0);
    unlink(DesktopFile(WindowFileName(Window)).c_str());
    unlink(DesktopFile(PulseFileName(Window)).c_str());
    epoll_ctl(epoll_, EPOLL_CTL_DEL, Record->ListenFd, nullptr);
    close(Record->ListenFd);
    byListener_.erase(Record->ListenFd);
    std::vector<std::shared_ptr<Incoming>> Connections;
    for (const auto& [Fd, Incoming] : incomings_)
        if (Incoming->Window == Record) Connections.push_back(Incoming);
    for (const auto& Incoming : Connections) CloseIncoming(*Incoming);
}

std::shared_ptr<WindowRecord> ThreadWindows::Find(HWND Window) const {
    auto Found = byHandle_.find(Window);
    return Found == byHandle_.end() ? nullptr : Found->second;
}

std::shared_ptr<WindowRecord> ThreadWindows::FindListener(int Fd) const {
    auto Found = byListener_.find(Fd);
    return Found == byListener_.end() ? nullptr : Found->second;
}

std::vector<std::shared_ptr<WindowRecord>> ThreadWindows::All() const {
    std::vector<std::shared_ptr<WindowRecord>> All;
    All.reserve(byHandle_.size());
    for (const auto& [Handle, Record] : byHandle_) All.push_back(Record);
    return All;
}

void ThreadWindows::AddIncoming(int Fd, std::shared_ptr<WindowRecord> Window, pid_t Sender) {
    incomings_.emplace(Fd, std::make_shared<Incoming>(
                               Incoming{.Fd = Fd, .Window = std::move(Window), .Sender = Sender}));
}

std::shared_ptr<Incoming> ThreadWindows::FindIncoming(int Fd) const {
    auto Found = incomings_.find(Fd);
    return Found == incomings_.end() ? nullptr : Found->second;
}

Mailbox* ThreadWindows::MailboxOf(int Fd) const {
    auto Found = incomings_.find(Fd);
    return Found == incomings_.end() ? nullptr : Found->second->Box.get();
}

void ThreadWindows::CloseIncoming(Incoming& Incoming) {
    if (Incoming.Fd < 0) return;
    if (!Incoming.Closing) epoll_ctl(epoll_, EPOLL_CTL_DEL, Incoming.Fd, nullptr);
    Incoming.Closing = true;
    if (Incoming.Busy > 0) return;
    int Fd = Incoming.Fd;
    Incoming.Fd = -1;
    close(Fd);
    incomings_.erase(Fd); // may be the last owner of incoming
}

} // namespace vesk::desktop
