#pragma once
// What vesk monitor makes of the desktop's reports (vesk/desktop/Monitor.h): the desktop tells
// numbers and bytes; this reads them as the sessions' protocol does. A short message names its
// sender's window in LParam, a data message in dwData; WParam is the session's id; a data
// message's bytes begin with the record's labels and size.
#include "Output.h"

#include "vesk/desktop/Desktop.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vesk::tool {

class Traffic {
public:
    explicit Traffic(bool ShowPayload) : showPayload_(ShowPayload) {}

    // One line for one report: type "sent" or "returned", then when, who sent what to whom, and
    // once returned, the answer and the time the send took. The payload only when asked for.
    Record Describe(const desktop::MonitoredSend& Send);
    // The id of a registered name; nullopt while nobody has registered it.
    std::optional<desktop::UINT> Id(const std::string& Name);

private:
    struct Labels {
        std::string Service, Kind;
        int32_t Size;
    };

    std::string Name(desktop::UINT Id);
    std::string Program(desktop::ProcessId Pid);
    void Refresh();
    void AddWindow(Record& Line, std::string_view Key, desktop::HWND Window,
                   desktop::ProcessId Pid);
    void AddMessage(Record& Line, const desktop::MonitoredSend& Send);
    void AddRecord(Record& Line, const desktop::MonitoredSend& Send);

    bool showPayload_;
    std::map<desktop::UINT, std::string> names_;
    std::map<desktop::ProcessId, std::string> programs_;
    // The labels of the data messages sent and not yet returned, for their returned lines.
    std::map<std::pair<desktop::ProcessId, uint64_t>, Labels> inFlight_;
};

} // namespace vesk::tool
