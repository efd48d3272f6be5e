#pragma once
// The windows of a thread, each with its listening socket and the connections that peers opened
// to it. A window is found by its handle and by its listening socket from the moment it is added
// until it is removed; a peer's connection is found by its socket until it is closed, which waits
// for the messages of it now being handled to be answered.
#include "vesk/desktop/Types.h"
#include "vesk/desktop/Window.h"

#include "linux/Mailbox.h"

#include <memory>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace vesk::desktop {

struct WindowRecord {
    HWND Handle;
    TWndMethod Method;
    int ListenFd;
    bool Alive = true; // false once removed: no further message reaches it
    TWindowGoneMethod OnWindowGone;
};

// A connection a peer opened to one of this thread's windows.
struct Incoming {
    int Fd;
    std::shared_ptr<WindowRecord> Window;
    pid_t Sender;
    int Busy = 0;                           // its messages now being handled, nested
    bool Closing = false;                   // close it once the last of them is answered
    std::unique_ptr<Mailbox> Box = nullptr; // the one its sender passed, if any
    bool Held = false; // a request read from it waits for its mailbox's to be handled
};

class ThreadWindows {
public:
    // The epoll set that watches the sockets, from which a closed one is taken out.
    explicit ThreadWindows(int Epoll) : epoll_(Epoll) {}
    ~ThreadWindows();
    ThreadWindows(const ThreadWindows&) = delete;
    ThreadWindows& operator=(const ThreadWindows&) = delete;

    void Add(std::shared_ptr<WindowRecord> Window);
    // Destroys window, if it is one of these: its socket and its files, and the connections of
    // peers to it. What holds its record learns from Alive that it is gone.
    void Remove(HWND Window);

    std::shared_ptr<WindowRecord> Find(HWND Window) const;
    std::shared_ptr<WindowRecord> FindListener(int Fd) const;
    bool Contains(HWND Window) const { return byHandle_.contains(Window); }
    bool Empty() const { return byHandle_.empty(); }
    // Some window of the thread; 0 when it has none.
    HWND Any() const { return byHandle_.empty() ? 0 : byHandle_.begin()->first; }
    // Every window, for a pass that may add or remove windows meanwhile.
    std::vector<std::shared_ptr<WindowRecord>> All() const;

    // A connection accepted on window's socket, from process sender.
    void AddIncoming(int Fd, std::shared_ptr<WindowRecord> Window, pid_t Sender);
    std::shared_ptr<Incoming> FindIncoming(int Fd) const;
    // The mailbox the peer at socket fd passed; null when there is none. Valid until that
    // connection closes; no reference is taken, for the spin that looks at it.
    Mailbox* MailboxOf(int Fd) const;
    // Closes incoming, or marks it to be closed once the messages of it now being handled are
    // answered; no new message is taken from it either way.
    void CloseIncoming(Incoming& Incoming);

private:
    int epoll_;
    std::unordered_map<HWND, std::shared_ptr<WindowRecord>> byHandle_;
    std::unordered_map<int, std::shared_ptr<WindowRecord>> byListener_;
    std::unordered_map<int, std::shared_ptr<Incoming>> incomings_;
};

} // namespace vesk::desktop
