// The monitor's report decoder on arbitrary bytes. Whatever it accepts must hold only bytes that
// arrived, no more of them than a report may carry.
#include "linux/MonitorFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk::desktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::span<const std::byte> Bytes(reinterpret_cast<const std::byte*>(Data), Size);
    if (auto Report = monitor::DecodeReport(Bytes)) {
        const MonitoredSend& Send = Report->Send;
        size_t Carried = sizeof(monitor::ReportHeader) + Send.Data.size() + Send.Failure.size();
        if (Carried != Size || Send.Data.size() > kMaxMonitoredData ||
            Send.Data.size() > Send.CbData || Send.Failure.size() > monitor::kMaxFailure ||
            (!Send.CopyData && Send.CbData != 0))
            std::abort();
    }
    return 0;
}
