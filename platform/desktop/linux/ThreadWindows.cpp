#include "linux/ThreadWindows.h"

#include "linux/DesktopFiles.h"
#include "linux/WindowTable.h"

#include <sys/epoll.h>
#include <unistd.h>

namespace vesk::desktop {

ThreadWindows::~ThreadWindows() {
    while (!Empty()) Remove(Any());
    for (auto& [fd, incoming] : incomings_) close(fd);
}

void ThreadWindows::Add(std::shared_ptr<WindowRecord> window) {
    byListener_.emplace(window->ListenFd, window);
    byHandle_.emplace(window->Handle, std::move(window));
}

// The record of its owner goes first, so that nothing claiming to come from the window is believed
// once it starts to go. The name goes before the socket closes, and the socket's name before its
// pulse link, so that a sender never finds a window whose pulse is missing or a name of ours that
// refuses.
void ThreadWindows::Remove(HWND window) {
    auto found = byHandle_.find(window);
    if (found == byHandle_.end()) return;
    std::shared_ptr<WindowRecord> record = std::move(found->second);
    byHandle_.erase(found);
    record->Alive = false;
    RecordWindowOwner(window, 0);
    unlink(DesktopFile(WindowFileName(window)).c_str());
    unlink(DesktopFile(PulseFileName(window)).c_str());
    epoll_ctl(epoll_, EPOLL_CTL_DEL, record->ListenFd, nullptr);
    close(record->ListenFd);
    byListener_.erase(record->ListenFd);
    std::vector<std::shared_ptr<Incoming>> connections;
    for (const auto& [fd, incoming] : incomings_)
        if (incoming->Window == record) connections.push_back(incoming);
    for (const auto& incoming : connections) CloseIncoming(*incoming);
}

std::shared_ptr<WindowRecord> ThreadWindows::Find(HWND window) const {
    auto found = byHandle_.find(window);
    return found == byHandle_.end() ? nullptr : found->second;
}

std::shared_ptr<WindowRecord> ThreadWindows::FindListener(int fd) const {
    auto found = byListener_.find(fd);
    return found == byListener_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<WindowRecord>> ThreadWindows::All() const {
    std::vector<std::shared_ptr<WindowRecord>> all;
    all.reserve(byHandle_.size());
    for (const auto& [handle, record] : byHandle_) all.push_back(record);
    return all;
}

void ThreadWindows::AddIncoming(int fd, std::shared_ptr<WindowRecord> window, pid_t sender) {
    incomings_.emplace(fd, std::make_shared<Incoming>(Incoming{fd, std::move(window), sender}));
}

std::shared_ptr<Incoming> ThreadWindows::FindIncoming(int fd) const {
    auto found = incomings_.find(fd);
    return found == incomings_.end() ? nullptr : found->second;
}

void ThreadWindows::CloseIncoming(Incoming& incoming) {
    if (incoming.Fd < 0) return;
    if (!incoming.Closing) epoll_ctl(epoll_, EPOLL_CTL_DEL, incoming.Fd, nullptr);
    incoming.Closing = true;
    if (incoming.Busy > 0) return;
    int fd = incoming.Fd;
    incoming.Fd = -1;
    close(fd);
    incomings_.erase(fd); // may be the last owner of incoming
}

} // namespace vesk::desktop
