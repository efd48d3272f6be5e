/*
 * Turns each report of a monitored send into one output record, giving names for ids and pids and
 * labels for bytes. Describe leads: it writes the time and id, then both windows, the session, the
 * message and, for data messages, the record's labels. Names and programs are cached between
 * reports. Labels are read from the sent report and wait in inFlight_ for the returned one, so a
 * send's two reports must be described in that order.
 */
#include "Traffic.h"

#include "SessionProbe.h"
#include "System.h"

#include "vesk/protocol/VESKBuffer.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace vesk::tool {

using desktop::MonitoredSend;

namespace {

// Sends whose return was never reported (their sender died) are forgotten past this many.
constexpr size_t kMostInFlight = 10000;

// "15:16:52.123456", local time.
std::string ClockTime(std::chrono::system_clock::time_point Time) {
    auto Micros = std::chrono::duration_cast<std::chrono::microseconds>(Time.time_since_epoch());
    // One count gives both parts: 1500000 microseconds are second 1 and a remainder of 500000,
    // printed as .500000.
    std::time_t Seconds = std::time_t(Micros.count() / 1000000);
    std::tm Local = LocalTime(Seconds);
    char Text[32];
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d.%06lld", Local.tm_hour, Local.tm_min,
                  Local.tm_sec, static_cast<long long>(Micros.count() % 1000000));
    return Text;
}

bool IsSessionMessage(const MonitoredSend& Send) {
    return Send.Msg == desktop::WM_COPYDATA || Send.Msg >= desktop::WM_USER;
}

} // namespace

std::optional<desktop::UINT> Traffic::Id(const std::string& Name) {
    // The first pass searches the names already known; only when it finds nothing are they read
    // again and searched once more.
    for (int Pass = 0; Pass < 2; Pass++) {
        for (const auto& [id, known] : names_)
            if (known == Name) return id;
        if (Pass == 0) Refresh();
    }
    return std::nullopt;
}

std::string Traffic::Name(desktop::UINT Id) {
    // Registered message ids lie in 0xC000 to 0xFFFF, so a value outside has no name and costs no
    // refresh.
    if (Id < 0xC000 || Id > 0xFFFF) return {};
    if (!names_.contains(Id)) Refresh();
    auto Found = names_.find(Id);
    return Found == names_.end() ? std::string() : Found->second;
}

std::string Traffic::Program(desktop::ProcessId Pid) {
    auto Found = programs_.find(Pid);
    // Asked once per process and kept, even when empty, so a returned line can still name a
    // program that has exited since its sent line.
    if (Found == programs_.end()) Found = programs_.emplace(Pid, ProgramName(Pid)).first;
    return Found->second;
}

void Traffic::Refresh() {
    if (auto Names = desktop::RegisteredMessageNames())
        for (const desktop::RegisteredName& Name : *Names) names_[Name.Id] = Name.Name;
}

void Traffic::AddWindow(Record& Line, std::string_view Key, desktop::HWND Window,
                        desktop::ProcessId Pid) {
    Line.Window(Key, Window).Number(std::string(Key) + "-pid", Pid);
    Line.Text(std::string(Key) + "-program", Pid ? Program(Pid) : "");
}

void Traffic::AddMessage(Record& Line, const MonitoredSend& Send) {
    using desktop::WM_COPYDATA, desktop::WM_QUERYENDSESSION, desktop::WM_USER;
    if (Send.Msg == WM_COPYDATA) {
        Line.Text("message", "WM_COPYDATA");
    } else if (Send.Msg == WM_QUERYENDSESSION) {
        Line.Text("message", "WM_QUERYENDSESSION");
    } else if (Send.Msg < WM_USER) {
        char Number[16];
        std::snprintf(Number, sizeof Number, "0x%04x", Send.Msg);
        Line.Text("message", Number);
    } else if (std::string Registered = Name(Send.Msg - WM_USER); !Registered.empty()) {
        Line.Text("message", Registered);
    } else {
        // WM_USER + 5, with no name registered for 5, gives the message "code" and the code 5.
        Line.Text("message", "code").Number("code", Send.Msg - WM_USER);
    }
}

// The record's labels and size from its first 72 bytes, which come with its sent report; and
// whatever of its payload came, when that is to be shown.
void Traffic::AddRecord(Record& Line, const MonitoredSend& Send) {
    Line.Number("bytes", Send.CbData);
    auto Key = std::pair(Send.Sender, Send.Id);
    std::optional<Labels> Known;
    if (Send.When == MonitoredSend::Returned) {
        if (auto Found = inFlight_.find(Key); Found != inFlight_.end()) {
            Known = Found->second;
            // Taking the entry out frees its place under kMostInFlight.
            inFlight_.erase(Found);
        }
    } else if (Send.Data.size() >= size_t(VESKHeaderSize)) {
        TVESKBuffer Head;
        std::memcpy(&Head, Send.Data.data(), size_t(VESKHeaderSize));
        if (Head.Service.Valid() && Head.DataKind.Valid())
            Known = Labels{std::string(Head.Service.View()), std::string(Head.DataKind.View()),
                           Head.DataSize};
        // With the map full, this line still gets its labels, but the returned line will have only
        // the bytes.
        if (Known && inFlight_.size() < kMostInFlight) inFlight_[Key] = *Known;
    }
    if (!Known) return;
    Line.Text("service", Known->Service).Text("kind", Known->Kind).Number("size", Known->Size);
    if (!showPayload_ || Send.When == MonitoredSend::Returned || Known->Size < 0) return;
    // Known came from this report's own header, so Data holds at least VESKHeaderSize bytes and
    // the subtraction cannot wrap. If 100 bytes follow the header and Size is 40, 40 are shown.
    size_t Arrived = Send.Data.size() - size_t(VESKHeaderSize);
    Line.Text("payload", {reinterpret_cast<const char*>(Send.Data.data()) + VESKHeaderSize,
                          std::min(Arrived, size_t(Known->Size))});
}

Record Traffic::Describe(const MonitoredSend& Send) {
    Record Line(Send.When == MonitoredSend::Sent ? "sent" : "returned");
    Line.Text("time", ClockTime(Send.Time))
        .Text("id", std::to_string(Send.Sender) + "." + std::to_string(Send.Id));
    bool Data = Send.Msg == desktop::WM_COPYDATA;
    // Other messages do not carry the sender's window in their parameters, so only the process can
    // be told.
    if (IsSessionMessage(Send)) {
        AddWindow(Line, "from", desktop::HWND(Data ? Send.DwData : uintptr_t(Send.LParam)),
                  Send.Sender);
    } else {
        Line.Unknown("from").Number("from-pid", Send.Sender);
        Line.Text("from-program", Program(Send.Sender));
    }
    AddWindow(Line, "to", Send.Window, Send.WindowProcess);
    std::string Session = IsSessionMessage(Send) ? Name(desktop::UINT(Send.WParam)) : "";
    if (Session.empty())
        Line.Unknown("session");
    else
        Line.Text("session", Session);
    AddMessage(Line, Send);
    if (Data) AddRecord(Line, Send);
    if (Send.When == MonitoredSend::Returned) {
        Line.Flag("delivered", Send.Delivered);
        if (Send.Delivered)
            Line.Number("result", Send.Result);
        else
            Line.Text("failure", Send.Failure);
        Line.Number("latency-us",
                    std::chrono::duration_cast<std::chrono::microseconds>(Send.Elapsed).count());
    }
    return Line;
}

} // namespace vesk::tool
