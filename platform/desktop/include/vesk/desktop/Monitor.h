#pragma once
// Watching the desktop's traffic, as a window spy watches the windows of a desktop.
//
// While a monitor is attached, every thread of the desktop reports to it each message it sends
// to a window: once as it sends it, and once when the send returns, with the window's answer or
// why there was none. A broadcast is reported for each window it reaches. A report says what
// the desktop knows of a message and nothing of what it means: the message number, WParam and
// LParam, for a WM_COPYDATA its dwData, cbData and as many of its first bytes as the monitor
// asked for (none unless it asks); the process that sent it; the window and the process that
// received it; the answer and the time the send took. What the numbers and bytes mean is the
// monitor's to know.
//
// A desktop that no monitor watches pays one check of a flag per send. Only processes of the
// desktop's user can attach, and a sender reports only to a monitor of its own user. Reports
// never hold a send up: one that finds the monitor's queue full is dropped, and the next report
// of that sender that gets through counts it in Lost.
//
// A backend that cannot watch its desktop's traffic offers no monitor: Attach fails, and
// LastError says so. A monitor is waited on as the thread's messages are: on Linux its Fd turns
// readable while reports wait.
#include "vesk/Export.h"
#include "vesk/desktop/Types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::desktop {

// The most WM_COPYDATA bytes a report carries, whatever the monitor asks for.
inline constexpr size_t kMaxMonitoredData = 64 * 1024;

struct MonitoredSend {
    enum Stage : uint8_t {
        Sent,     // the message goes out now
        Returned, // its send has returned
    };
    Stage When;
    uint64_t Id;             // the same in both reports of one send; unique within its sender
    ProcessId Sender;        // the process that sent it
    HWND Window;             // the window it was sent to
    ProcessId WindowProcess; // the process that owns the window; 0 when none does
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam; // 0 for a WM_COPYDATA, whose envelope follows
    bool CopyData; // a WM_COPYDATA with an envelope: DwData, CbData and Data hold it
    uintptr_t DwData;
    uint32_t CbData;
    std::vector<std::byte> Data; // the first of the cbData bytes, as many as the monitor asked
    bool Delivered;              // Returned: the window handled it, and Result is its answer
    LRESULT Result;
    std::string Failure; // Returned and not Delivered: why, as the sender's LastError said it
    std::chrono::system_clock::time_point Time; // when the report was made
    std::chrono::nanoseconds Elapsed;           // Returned: how long the send took
    uint32_t Lost; // reports of this sender that this monitor missed just before this one
};

class VESK_API DesktopMonitor {
public:
    // Attaches a monitor to the calling process's desktop. Its reports carry the first
    // DataBytes bytes of each WM_COPYDATA (at most kMaxMonitoredData). Null when the desktop
    // cannot be watched (LastError says why).
    static std::unique_ptr<DesktopMonitor> Attach(size_t DataBytes);
    // Detaches: the desktop's senders stop reporting to it.
    ~DesktopMonitor();
    DesktopMonitor(const DesktopMonitor&) = delete;
    DesktopMonitor& operator=(const DesktopMonitor&) = delete;

#if !defined(_WIN32)
    // Readable while reports wait. Owned by the monitor: poll it, never close it.
    int Fd() const;
#endif
    // Every report that waits now, in the order the senders made them; never blocks.
    std::vector<MonitoredSend> Read();

    struct State;

private:
    explicit DesktopMonitor(std::unique_ptr<State> Inner);
    std::unique_ptr<State> state_;
};

} // namespace vesk::desktop
