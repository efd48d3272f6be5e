#pragma once
// The record in which a sender reports one send to a monitor (Monitor.h): a fixed header, then
// the WM_COPYDATA bytes the monitor asked for, then why the send failed. One report is one
// SOCK_SEQPACKET record. The decoder is a pure function of the bytes received, so it can be
// tested and fuzzed on its own.
#include "vesk/desktop/Monitor.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vesk::desktop::monitor {

inline constexpr uint32_t kReportMagic = 0x4D'4B'53'56; // "VSKM"
// Why a send failed is one line of LastError: no more than this is reported.
inline constexpr size_t kMaxFailure = 512;

enum Flags : uint8_t {
    kReturned = 1,
    kCopyData = 2,
    kDelivered = 4,
};

struct ReportHeader {
    uint32_t Magic;
    uint8_t Flags;
    uint8_t Reserved[3];
    uint64_t Id;
    int64_t Monotonic; // CLOCK_MONOTONIC nanoseconds when the report was made: its order
    int64_t Realtime;  // CLOCK_REALTIME nanoseconds, for people
    int64_t Elapsed;
    uint32_t Sender;
    uint32_t Window;
    uint32_t WindowProcess;
    uint32_t Msg;
    uint64_t WParam;
    int64_t LParam;
    uint64_t DwData;
    int64_t Result;
    uint32_t CbData;
    uint32_t Lost;
    uint32_t DataSize;    // the bytes that follow the header
    uint32_t FailureSize; // the bytes that follow those
};
static_assert(sizeof(ReportHeader) == 104);

inline constexpr size_t kMaxReport = sizeof(ReportHeader) + kMaxMonitoredData + kMaxFailure;

struct DecodedReport {
    int64_t Order; // the sender's monotonic time
    MonitoredSend Send;
};

// A report as it arrived; nullopt when malformed.
std::optional<DecodedReport> DecodeReport(std::span<const std::byte> Bytes);

} // namespace vesk::desktop::monitor
