/*
 * Checks the header and lengths of one received record before it builds a MonitoredSend, so that
 * garbage yields nullopt and nothing half read; the payload and the failure text are copied out,
 * so the caller may reuse its buffer at once.
 */
#include "linux/MonitorFrame.h"

#include <cstring>

namespace vesk::desktop::monitor {

std::optional<DecodedReport> DecodeReport(std::span<const std::byte> Bytes) {
    ReportHeader Head;
    if (Bytes.size() < sizeof Head) return std::nullopt;
    std::memcpy(&Head, Bytes.data(), sizeof Head);
    bool CopyData = Head.Flags & kCopyData;
    // The sizes must add up exactly, which keeps both subspans below in bounds: with 10 data bytes
    // and 5 of failure text a record is 104 + 10 + 5 = 119 bytes, and 118 or 120 are refused.
    // DataSize may be less than CbData, as a monitor may have asked for less.
    if (Head.Magic != kReportMagic || Head.Flags > (kReturned | kCopyData | kDelivered) ||
        Head.DataSize > kMaxMonitoredData || Head.DataSize > Head.CbData ||
        (!CopyData && (Head.DataSize != 0 || Head.CbData != 0)) || Head.FailureSize > kMaxFailure ||
        Bytes.size() != sizeof Head + Head.DataSize + Head.FailureSize)
        return std::nullopt;
    auto Data = Bytes.subspan(sizeof Head, Head.DataSize);
    auto Failure = Bytes.subspan(sizeof Head + Head.DataSize);
    MonitoredSend Send{
        .When = Head.Flags & kReturned ? MonitoredSend::Returned : MonitoredSend::Sent,
        .Id = Head.Id,
        .Sender = Head.Sender,
        .Window = Head.Window,
        .WindowProcess = Head.WindowProcess,
        .Msg = Head.Msg,
        .WParam = WPARAM(Head.WParam),
        .LParam = LPARAM(Head.LParam),
        .CopyData = CopyData,
        .DwData = uintptr_t(Head.DwData),
        .CbData = Head.CbData,
        .Data = {Data.begin(), Data.end()},
        .Delivered = bool(Head.Flags & kDelivered),
        .Result = LRESULT(Head.Result),
        .Failure = {reinterpret_cast<const char*>(Failure.data()), Failure.size()},
        .Time = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(Head.Realtime))),
        .Elapsed = std::chrono::nanoseconds(Head.Elapsed),
        .Lost = Head.Lost,
    };
    return DecodedReport{Head.Monotonic, std::move(Send)};
}

} // namespace vesk::desktop::monitor
