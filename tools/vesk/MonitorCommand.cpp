// vesk monitor: the desktop's traffic between other processes as it happens.
#include "Commands.h"
#include "EventLoop.h"
#include "System.h"
#include "Traffic.h"

#include "vesk/desktop/Desktop.h"
#include "vesk/protocol/VESKBuffer.h"

namespace vesk::tool {

namespace {

constexpr OptionUsage kMonitorOptions[] = {
    {"session", 's', "SESSION", "show only the messages of this session"},
    {"payload", 'p', "", "show the payload of each data message too"},
    {"count", 'c', "N", "end after N lines of traffic"},
};

constexpr CommandUsage kMonitorUsage = {
    "monitor",
    "[OPTIONS]",
    "show the desktop's traffic as it happens, as a window spy does",
    kMonitorOptions,
    "Prints a line when a message is sent (sent) and when its send returns (returned): the\n"
    "time, the sending window and process, the receiving window and process, the session, the\n"
    "message (a protocol name, WM_COPYDATA with its service and kind labels and size, or a\n"
    "code), and once returned whether it was delivered, the answer and the time it took. A\n"
    "broadcast shows once for each window. Payloads are shown only with --payload. Only the\n"
    "desktop's own user can watch it. Ctrl-C ends it.\n\n"
    "Exit status: 0 at Ctrl-C or after --count lines; 1 when the desktop cannot be watched.\n",
};

// Filters, prints and counts the sends that the monitor reports. It keeps a reference to the loop,
// which must outlive it, and stops it when the count is reached or the output fails.
class Watching {
public:
    Watching(const Options& Given, EventLoop& Loop)
        : output_(Given.Json()), loop_(Loop), session_(Given.Value("session")),
          count_(Given.Number("count", 0, 1, INT64_MAX)), traffic_(Given.Has("payload")) {}

    void Show(std::vector<desktop::MonitoredSend> Sends);

private:
    bool Wanted(const desktop::MonitoredSend& Send);
    void Print(const Record& Line) {
        if (!output_.Line(Line)) loop_.Stop(0);
    }

    Output output_;
    EventLoop& loop_;
    std::string session_;
    int64_t count_;
    // Counts described sends; lines about lost reports are not included.
    int64_t shown_ = 0;
    Traffic traffic_;
};

bool Watching::Wanted(const desktop::MonitoredSend& Send) {
    if (session_.empty()) return true;
    // WParam is compared with the session's id only for these messages. In others it means
    // something else and could equal the id by chance.
    bool SessionMessage = Send.Msg == desktop::WM_COPYDATA || Send.Msg >= desktop::WM_USER;
    std::optional<desktop::UINT> Id = traffic_.Id(session_);
    // While the session has no id, nothing matches and its sends are passed over.
    return SessionMessage && Id && Send.WParam == *Id;
}

void Watching::Show(std::vector<desktop::MonitoredSend> Sends) {
    for (const desktop::MonitoredSend& Send : Sends) {
        // Stop does not interrupt a batch already read: with --count 3 and five sends in Sends,
        // the third calls Stop and this line drops the rest. A count_ of 0 means no limit.
        if (count_ && shown_ == count_) return;
        // Told before the filter, as nobody can say whether the lost reports belonged to the
        // wanted session. The send that carries the number is then handled as usual.
        if (Send.Lost)
            Print(Record("lost").Number("reports", Send.Lost).Number("pid", Send.Sender));
        if (!Wanted(Send)) continue;
        Print(traffic_.Describe(Send));
        if (++shown_ == count_) loop_.Stop(0);
    }
}

// Checks the words and options, attaches the monitor, announces the start and then lets the loop
// call Show whenever reports wait.
int Monitor(const Options& Given) {
    if (!Given.Words().empty()) throw UsageError("unexpected word '" + Given.Words()[0] + "'");
    EventLoop Loop;
    // Its options are read before the desktop is asked for a monitor: a wrong one is told first.
    Watching Watching(Given, Loop);
    // The record's labels and size are all of a data message that the monitor reads, unless the
    // payload is asked for.
    size_t Bytes = Given.Has("payload") ? desktop::kMaxMonitoredData : size_t(VESKHeaderSize);
    // Without --payload just the header's bytes are asked for, so other processes' content is not
    // read in the first place.
    auto Monitor = desktop::DesktopMonitor::Attach(Bytes);
    if (!Monitor) throw Failure("cannot watch the desktop: " + desktop::LastError());
    // The callback refers to Watching and Monitor, both locals here. That holds because it is
    // called from Run, which returns before they are destroyed.
    Loop.Watch(*Monitor, [&] { Watching.Show(Monitor->Read()); });
    Record Started("monitoring");
    Started.Text("desktop", DesktopName());
    if (Given.Has("session"))
        Started.Text("session", Given.Value("session"));
    else
        Started.Unknown("session");
    // Written through an Output of its own, so this line does not count towards --count.
    Output(Given.Json()).Line(Started);
    return Loop.Run();
}

} // namespace

const Command MonitorCommand = {kMonitorUsage, Monitor};

} // namespace vesk::tool
