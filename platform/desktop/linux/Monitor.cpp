// The monitor's side: a socket in the desktop that every sender connects to while it is attached,
// each connection carrying one sender thread's reports in the order it made them.
#include "vesk/desktop/Monitor.h"

#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/MonitorFiles.h"
#include "linux/MonitorFrame.h"
#include "linux/Socket.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vesk::desktop {

struct DesktopMonitor::State {
    ~State() {
        for (int Fd : Connections) close(Fd);
        if (Listener >= 0) close(Listener);
        if (Epoll >= 0) close(Epoll);
    }

    std::string Name;
    int Listener = -1;
    int Epoll = -1;
    std::vector<int> Connections;
    std::unique_ptr<std::byte[]> Buffer = std::make_unique<std::byte[]>(monitor::kMaxReport);
};

namespace {

bool Watch(int Epoll, int Fd) {
    epoll_event Event{EPOLLIN, {.fd = Fd}};
    return epoll_ctl(Epoll, EPOLL_CTL_ADD, Fd, &Event) == 0;
}

// Listens at a name of its own first and only then takes the monitor's name, so that a sender
// never finds the name without a listener behind it and takes the monitor for a dead one.
bool Listen(DesktopMonitor::State& Monitor, size_t DataBytes) {
    Monitor.Name = NewMonitorFileName(DataBytes);
    std::string Pending = ".new-" + Monitor.Name;
    sockaddr_un Address;
    if (!DesktopAddress(Pending, Address))
        return Fail("the desktop path " + DesktopPath() + " is too long for a monitor's socket");
    Monitor.Listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    Monitor.Epoll = epoll_create1(EPOLL_CLOEXEC);
    if (Monitor.Listener < 0 || Monitor.Epoll < 0) return FailErrno("cannot make a monitor");
    if (bind(Monitor.Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(Monitor.Listener, SOMAXCONN) != 0 || !Watch(Monitor.Epoll, Monitor.Listener) ||
        rename(DesktopFile(Pending).c_str(), DesktopFile(Monitor.Name).c_str()) != 0) {
        FailErrno("cannot make a monitor in " + DesktopPath());
        unlink(DesktopFile(Pending).c_str());
        return false;
    }
    if (!CountMonitor(+1)) {
        unlink(DesktopFile(Monitor.Name).c_str());
        return false;
    }
    return true;
}

// Takes every sender waiting to connect; only processes of the desktop's user are heard.
void AcceptSenders(DesktopMonitor::State& Monitor) {
    for (;;) {
        int Fd = accept4(Monitor.Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (Fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        PeerCredentials Peer;
        if (PeerOf(Fd, Peer) && Peer.Uid == geteuid() && Watch(Monitor.Epoll, Fd))
            Monitor.Connections.push_back(Fd);
        else
            close(Fd);
    }
}

// Reads all that one sender has reported; false once the connection is over (it ended, or sent
// what is not a report).
bool ReadSender(DesktopMonitor::State& Monitor, int Fd,
                std::vector<monitor::DecodedReport>& Reports) {
    for (;;) {
        Received Got = ReceivePlainRecord(Fd, Monitor.Buffer.get(), monitor::kMaxReport);
        if (Got.Size < 0) return Got.Error == EAGAIN;
        if (Got.Size == 0 || Got.Damaged) return false;
        auto Report = monitor::DecodeReport({Monitor.Buffer.get(), size_t(Got.Size)});
        if (!Report) return false;
        Reports.push_back(std::move(*Report));
    }
}

} // namespace

DesktopMonitor::DesktopMonitor(std::unique_ptr<State> Inner) : state_(std::move(Inner)) {}

std::unique_ptr<DesktopMonitor> DesktopMonitor::Attach(size_t DataBytes) {
    if (DesktopPath().empty()) return nullptr;
    auto Inner = std::make_unique<State>();
    if (!Listen(*Inner, std::min(DataBytes, kMaxMonitoredData))) return nullptr;
    return std::unique_ptr<DesktopMonitor>(new DesktopMonitor(std::move(Inner)));
}

// The name goes before the count: a sender that sees the count move on no longer finds it.
DesktopMonitor::~DesktopMonitor() {
    unlink(DesktopFile(state_->Name).c_str());
    CountMonitor(-1);
}

int DesktopMonitor::Fd() const {
    return state_->Epoll;
}

// Every sender is read to its end, not only those the poll found ready: a report is written
// before its message goes out, so whatever it caused is reported later, and sorting by time puts
// it after.
std::vector<MonitoredSend> DesktopMonitor::Read() {
    AcceptSenders(*state_);
    std::vector<monitor::DecodedReport> Reports;
    std::erase_if(state_->Connections, [&](int Fd) {
        if (ReadSender(*state_, Fd, Reports)) return false;
        close(Fd);
        return true;
    });
    std::stable_sort(Reports.begin(), Reports.end(),
                     [](const auto& A, const auto& B) { return A.Order < B.Order; });
    std::vector<MonitoredSend> Sends;
    Sends.reserve(Reports.size());
    for (auto& Report : Reports) Sends.push_back(std::move(Report.Send));
    return Sends;
}

} // namespace vesk::desktop
