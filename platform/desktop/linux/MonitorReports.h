#pragma once
// What a sending thread tells the monitors of its desktop (Monitor.h): each send to one window,
// once as it goes out and once when it returns. Reporting leaves LastError as it was.
#include "vesk/desktop/Types.h"

#include "linux/Clock.h"
#include "linux/MonitorFiles.h"

#include <cstdint>
#include <string_view>

namespace vesk::desktop {

class SendReport {
public:
    // Whether sends are to be reported now: the one check a send makes.
    static bool Wanted() { return MonitorsAttached(); }

    // Reports that msg goes to window now.
    void Sent(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
    // Reports how the send ended: why names the failure of one not delivered. Nothing when Sent
    // did not report.
    void Returned(bool Delivered, LRESULT Result, std::string_view Why);

private:
    bool sent_ = false;
    uint64_t id_ = 0;
    TimePoint start_{};
    HWND window_ = 0;
    UINT msg_ = 0;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
};

} // namespace vesk::desktop
