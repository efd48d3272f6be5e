/*
 * Tells each monitor attached to the desktop of a send, once before the message goes out and once
 * when it is over. Sent makes an id and keeps the arguments; Returned builds a second report from
 * them under the same id, so Sent must come first. Both go through Report, which writes one record
 * to each connection in this thread's links; those are brought up to date from the desktop's
 * monitor files.
 */
#include "linux/MonitorReports.h"

#include "vesk/desktop/LastError.h"
#include "vesk/desktop/Monitor.h"

#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/Frame.h"
#include "linux/MonitorFrame.h"
#include "linux/Socket.h"
#include "linux/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vesk::desktop {

namespace {

// This thread's connection to one monitor.
struct Link {
    std::string Name;
    int Fd;
    size_t DataBytes;
    // Reports that found this monitor's queue full since the last one it took.
    uint32_t Lost = 0;
};

// The connection to the monitor listening at name, -1 when there is none; busy tells a monitor
// whose queue of connections is full, to be tried again.
int ConnectToMonitor(const std::string& Name, bool& Busy) {
    sockaddr_un Address;
    Busy = false;
    if (!DesktopAddress(Name, Address)) return -1;
    int Fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0) return -1;
    int Rc;
    while ((Rc = connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address)) != 0 &&
           errno == EINTR) {}
    // Kept before close, which may change errno. A peer of another user leaves it 0, so that its
    // socket is neither retried nor removed.
    int Error = Rc == 0 ? 0 : errno;
    PeerCredentials Peer;
    if (Rc == 0 && PeerOf(Fd, Peer) && Peer.Uid == geteuid()) {
        int Room = 1 << 20;
        setsockopt(Fd, SOL_SOCKET, SO_SNDBUF, &Room, sizeof Room);
        return Fd;
    }
    close(Fd);
    Busy = Error == EAGAIN;
    // A socket file nobody listens on: its monitor has ended, since Listen gives the name only to
    // a socket already listening.
    if (Error == ECONNREFUSED) RemoveStaleMonitor(Name);
    return -1;
}

// The monitors this thread reports to, brought up to date when the desktop's generation of them
// moves on. Kept per thread, as everything else of a sender is.
class Links {
public:
    ~Links() {
        for (Link& To : links_) close(To.Fd);
    }

    std::vector<Link>& Current() {
        uint32_t Generation = MonitorsGeneration();
        if (!known_ || Generation != generation_) Refresh(Generation);
        return links_;
    }

    // Leaves the entry in place with Fd -1, because Report is looping over the vector; the next
    // Refresh erases it.
    void Drop(Link& To) {
        close(To.Fd);
        RemoveStaleMonitor(To.Name);
        To.Fd = -1;
    }

private:
    void Refresh(uint32_t Generation) {
        std::vector<std::string> Names = ListMonitorFiles();
        std::erase_if(links_, [&](Link& To) {
            bool Gone = To.Fd < 0 || std::find(Names.begin(), Names.end(), To.Name) == Names.end();
            if (Gone && To.Fd >= 0) close(To.Fd);
            return Gone;
        });
        // A monitor that cannot be reached yet (its queue of connections full) is tried again
        // at the next report.
        known_ = true;
        for (const std::string& Name : Names) {
            if (std::any_of(links_.begin(), links_.end(),
                            [&](const Link& Known) { return Known.Name == Name; }))
                continue;
            bool Busy;
            int Fd = ConnectToMonitor(Name, Busy);
            if (Fd >= 0)
                links_.push_back({Name, Fd, std::min(*MonitorOfFileName(Name), kMaxMonitoredData)});
            else if (Busy)
                known_ = false;
        }
        // The value read before the files were listed: a monitor that attaches during the listing
        // moves the generation past it, and the next Current refreshes again.
        generation_ = Generation;
    }

    std::vector<Link> links_;
    uint32_t generation_ = 0;
    bool known_ = false;
};

thread_local Links links;
// Shared by the threads, so that sends of one process get different ids; other processes count
// from 1 too, so an id needs Sender beside it.
std::atomic<uint64_t> nextId{1};

int64_t Now(clockid_t Clock) {
    timespec Time;
    clock_gettime(Clock, &Time);
    return int64_t(Time.tv_sec) * 1'000'000'000 + Time.tv_nsec;
}

// LastError stays what the send left, whatever reporting meets on the way.
class KeptLastError {
public:
    KeptLastError() : saved_(LastError()) {}
    ~KeptLastError() { Fail(saved_); }

private:
    std::string saved_;
};

void Report(monitor::ReportHeader& Head, const void* Data, std::string_view Failure) {
    Head.FailureSize = uint32_t(std::min(Failure.size(), monitor::kMaxFailure));
    for (Link& To : links.Current()) {
        if (To.Fd < 0) continue;
        // CbData keeps the full size while DataSize is cut for each monitor: of 250 bytes, one
        // that asked for 100 gets DataSize 100 and CbData 250.
        Head.DataSize = uint32_t(std::min<size_t>(Data ? Head.CbData : 0, To.DataBytes));
        Head.Lost = To.Lost;
        iovec Pieces[] = {{&Head, sizeof Head},
                          {const_cast<void*>(Data), Head.DataSize},
                          {const_cast<char*>(Failure.data()), Head.FailureSize}};
        // A monitor that does not keep up loses reports instead of holding up the send: after two
        // that met EAGAIN, the next to get through carries Lost 2 and the count starts again at 0.
        int Error = SendRecord(To.Fd, Pieces, 3);
        if (Error == 0)
            To.Lost = 0;
        else if (Error == EAGAIN || Error == ENOBUFS)
            To.Lost++;
        else
            links.Drop(To);
    }
}

monitor::ReportHeader MakeHeader(uint64_t Id, HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    monitor::ReportHeader Head{};
    Head.Magic = monitor::kReportMagic;
    Head.Id = Id;
    Head.Monotonic = Now(CLOCK_MONOTONIC);
    Head.Realtime = Now(CLOCK_REALTIME);
    Head.Sender = getpid();
    Head.Window = Window;
    Head.WindowProcess = RecordedWindowOwner(Window);
    Head.Msg = Msg;
    Head.WParam = WParam;
    Head.LParam = LParam;
    if (Msg == WM_COPYDATA && LParam != 0) {
        Head.Flags |= monitor::kCopyData;
        // The pointer means nothing in the monitor's process; DwData and CbData stand in for it.
        Head.LParam = 0;
        const auto& Envelope = *reinterpret_cast<const COPYDATASTRUCT*>(LParam);
        Head.DwData = Envelope.dwData;
        Head.CbData = Envelope.cbData;
    }
    return Head;
}

} // namespace

void SendReport::Sent(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    KeptLastError Kept;
    sent_ = true;
    id_ = nextId.fetch_add(1, std::memory_order_relaxed);
    start_ = MonotonicClock::now();
    window_ = Window;
    msg_ = Msg;
    wParam_ = WParam;
    lParam_ = LParam;
    monitor::ReportHeader Head = MakeHeader(id_, Window, Msg, WParam, LParam);
    const void* Data = nullptr;
    // As much as the send itself would read: none of a WM_COPYDATA it refuses as too large.
    if (Head.Flags & monitor::kCopyData && Head.CbData <= frame::kMaxData)
        Data = reinterpret_cast<const COPYDATASTRUCT*>(LParam)->lpData;
    Report(Head, Data, {});
}

// Does nothing without a Sent before it. For a WM_COPYDATA the envelope behind lParam_ is read
// again, so the caller must keep it alive until here.
void SendReport::Returned(bool Delivered, LRESULT Result, std::string_view Why) {
    if (!sent_) return;
    KeptLastError Kept;
    monitor::ReportHeader Head = MakeHeader(id_, window_, msg_, wParam_, lParam_);
    Head.Flags |= monitor::kReturned | (Delivered ? monitor::kDelivered : 0);
    Head.Result = Delivered ? Result : 0;
    Head.Elapsed = (MonotonicClock::now() - start_).count();
    // No payload the second time: CbData still tells its size, with DataSize 0.
    Report(Head, nullptr, Delivered ? std::string_view() : Why);
}

} // namespace vesk::desktop
