// A monitor sees the desktop's traffic between other processes: each send as it goes out and as
// it returns, in the order the senders made them, with only the bytes it asked for; and a desktop
// that no monitor watches stops reporting, even when a monitor's process died attached.
#include "Pattern.h"
#include "PeerFixture.h"
#include "linux/DesktopFiles.h"
#include "linux/MonitorFiles.h"
#include "linux/MonitorFrame.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <poll.h>

using namespace vesk::desktop;
using namespace vesk::test;

namespace {

// What the monitor has heard once count reports arrived, or 30 s passed.
std::vector<MonitoredSend> Collect(DesktopMonitor& Monitor, size_t Count) {
    std::vector<MonitoredSend> Heard;
    auto Deadline = std::chrono::steady_clock::now() + 30s;
    while (Heard.size() < Count && std::chrono::steady_clock::now() < Deadline) {
        // The wait is cut into steps of 100 ms so that the deadline is looked at even when nothing
        // arrives. Read is called whatever poll returned, and one call may yield several reports,
        // so the result can hold more than Count; callers check the exact size.
        pollfd Ready{Monitor.Fd(), POLLIN, 0};
        poll(&Ready, 1, 100);
        for (MonitoredSend& Send : Monitor.Read()) Heard.push_back(std::move(Send));
    }
    return Heard;
}

// Puts the reason for a failed attach into the test output. DataBytes limits how many bytes of a
// WM_COPYDATA each report may carry.
std::unique_ptr<DesktopMonitor> Attach(size_t DataBytes) {
    auto Monitor = DesktopMonitor::Attach(DataBytes);
    EXPECT_TRUE(Monitor) << LastError();
    return Monitor;
}

std::string Number(HWND Window) {
    return std::to_string(Window);
}

} // namespace

TEST(Monitor, SeesASendBetweenOtherProcessesAsItGoesAndAsItReturns) {
    // Attached before the peers start, so that no send of theirs can go out unheard and the
    // reports can be counted exactly.
    auto Monitor = Attach(0);
    WindowPeer Receiver = StartWindowPeer({"reply answer=7"});
    auto Sender =
        StartPeer({"send to=" + Number(Receiver.Window) + " msg=0x1234 wparam=5 lparam=9"});
    EXPECT_EQ(Field(Sender->WaitLine("done send"), "ok"), "1");
    std::vector<MonitoredSend> Heard = Collect(*Monitor, 2);
    ASSERT_EQ(Heard.size(), 2u);
    // The return repeats the whole request, so either report can be understood without the other.
    for (const MonitoredSend& Send : Heard) {
        EXPECT_EQ(Send.Sender, Sender->Pid());
        EXPECT_EQ(Send.Window, Receiver.Window);
        EXPECT_EQ(Send.WindowProcess, Receiver.Process->Pid());
        EXPECT_EQ(Send.Msg, 0x1234u);
        EXPECT_EQ(Send.WParam, 5u);
        EXPECT_EQ(Send.LParam, 9);
        EXPECT_FALSE(Send.CopyData);
        EXPECT_EQ(Send.Lost, 0u);
    }
    EXPECT_EQ(Heard[0].When, MonitoredSend::Sent);
    EXPECT_EQ(Heard[1].When, MonitoredSend::Returned);
    // The shared Id is what pairs a return with its send.
    EXPECT_EQ(Heard[0].Id, Heard[1].Id);
    EXPECT_TRUE(Heard[1].Delivered);
    EXPECT_EQ(Heard[1].Result, 7);
    EXPECT_GT(Heard[1].Elapsed.count(), 0);
    EXPECT_LE(Heard[0].Time, Heard[1].Time);
}

// Given is the smaller of Asked and the 200 bytes sent: asking for 72 gives 72, asking for
// kMaxMonitoredData gives 200.
struct DataCase {
    const char* Label;
    size_t Asked;
    size_t Given;
};

void PrintTo(const DataCase& C, std::ostream* Out) {
    *Out << C.Label;
}

class MonitorData : public testing::TestWithParam<DataCase> {};

TEST_P(MonitorData, IsWhatTheMonitorAskedForAndNoMore) {
    auto Monitor = Attach(GetParam().Asked);
    WindowPeer Receiver = StartWindowPeer();
    auto Sender = StartPeer({"copydata to=" + Number(Receiver.Window) + " size=200 dwdata=77"});
    EXPECT_EQ(Field(Sender->WaitLine("done copydata"), "ok"), "1");
    std::vector<MonitoredSend> Heard = Collect(*Monitor, 2);
    ASSERT_EQ(Heard.size(), 2u);
    const MonitoredSend& Sent = Heard[0];
    EXPECT_EQ(Sent.Msg, WM_COPYDATA);
    EXPECT_TRUE(Sent.CopyData);
    EXPECT_EQ(Sent.LParam, 0); // an address in the sender is nobody else's business
    EXPECT_EQ(Sent.DwData, 77u);
    // The full size is reported even where fewer bytes, or none, are handed over.
    EXPECT_EQ(Sent.CbData, 200u);
    ASSERT_EQ(Sent.Data.size(), GetParam().Given);
    EXPECT_TRUE(IsPattern(Sent.Data.data(), Sent.Data.size(), 77));
    // Only the outgoing report carries the bytes; the return does not repeat them.
    EXPECT_TRUE(Heard[1].Data.empty());
}

INSTANTIATE_TEST_SUITE_P(Bytes, MonitorData,
                         testing::Values(DataCase{"None", 0, 0}, DataCase{"TheHeader", 72, 72},
                                         DataCase{"AllOfThem", kMaxMonitoredData, 200}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(Monitor, HearsWhyASendFailed) {
    auto Monitor = Attach(0);
    WindowPeer Slow = StartWindowPeer({"busy ms=1000"});
    // One process makes both sends in turn, so the reports come as sent, returned, sent, returned,
    // and the failures stand at 1 and 3. The first send names a handle without a window; the
    // second allows 50 ms to a window that is busy for 1000.
    auto Sender = StartPeer(
        {"send to=0x7fff0000 msg=1", "send to=" + Number(Slow.Window) + " msg=2 timeout=50"});
    Sender->WaitLine("done send");
    Sender->WaitLine("done send");
    std::vector<MonitoredSend> Heard = Collect(*Monitor, 4);
    ASSERT_EQ(Heard.size(), 4u);
    EXPECT_EQ(Heard[1].Window, 0x7fff0000u);
    // With no window behind the handle there is no process to name, yet the send is still reported
    // at both stages.
    EXPECT_EQ(Heard[1].WindowProcess, 0);
    EXPECT_FALSE(Heard[1].Delivered);
    EXPECT_THAT(Heard[1].Failure, testing::HasSubstr("0x7fff0000"));
    EXPECT_FALSE(Heard[3].Delivered);
    EXPECT_THAT(Heard[3].Failure, testing::HasSubstr("did not answer in time"));
}

// A window that answers by sending back: the monitor hears the answer inside the send it answers.
TEST(Monitor, HearsWhatASendCausedInsideIt) {
    auto Monitor = Attach(0);
    WindowPeer Answering = StartWindowPeer({"sendback msg=0x600 flags=0 timeout=5000"});
    WindowPeer Asking = StartWindowPeer();
    // The lparam tells the answering window where to send back to. Asking's window thus has to
    // take 0x600 while its own process is still waiting for 0x500 to return.
    Asking.Process->Send("send to=" + Number(Answering.Window) +
                         " msg=0x500 lparam=" + Number(Asking.Window));
    Asking.Process->WaitLine("done send");
    std::vector<MonitoredSend> Heard = Collect(*Monitor, 4);
    ASSERT_EQ(Heard.size(), 4u);
    std::vector<std::pair<UINT, MonitoredSend::Stage>> Order;
    for (const MonitoredSend& Send : Heard) Order.emplace_back(Send.Msg, Send.When);
    // The reports come from two processes but nest like calls: 0x600 goes out and returns before
    // 0x500 does.
    EXPECT_EQ(Order, (std::vector<std::pair<UINT, MonitoredSend::Stage>>{
                         {0x500, MonitoredSend::Sent},
                         {0x600, MonitoredSend::Sent},
                         {0x600, MonitoredSend::Returned},
                         {0x500, MonitoredSend::Returned}}));
    EXPECT_EQ(Heard[1].Sender, Answering.Process->Pid());
    EXPECT_EQ(Heard[1].Window, Asking.Window);
}

TEST(Monitor, HearsABroadcastForEachWindowItReaches) {
    auto Monitor = Attach(0);
    WindowPeer First = StartWindowPeer(), Second = StartWindowPeer();
    // The broadcaster owns one of the two windows and is reached as well, so two windows with two
    // reports each make four.
    Second.Process->Send("broadcast msg=0x700");
    Second.Process->WaitLine("done broadcast");
    std::vector<MonitoredSend> Heard = Collect(*Monitor, 4);
    ASSERT_EQ(Heard.size(), 4u);
    // A multiset, because the order of the windows does not matter but a window reached twice must
    // show.
    std::multiset<HWND> Reached;
    for (const MonitoredSend& Send : Heard) {
        EXPECT_EQ(Send.Msg, 0x700u);
        // Counting the returns alone enters each window once; the outgoing reports would double
        // it.
        if (Send.When == MonitoredSend::Returned) {
            EXPECT_TRUE(Send.Delivered);
            Reached.insert(Send.Window);
        }
    }
    EXPECT_EQ(Reached, (std::multiset<HWND>{First.Window, Second.Window}));
}

// Senders stop reporting once a monitor has gone, also one whose process ended without a word.
TEST(Monitor, ThatHasGoneIsNoLongerReportedTo) {
    WindowPeer Receiver = StartWindowPeer();
    EXPECT_FALSE(MonitorsAttached());
    // The monitor is destroyed as soon as it is attached, which is the orderly way to go.
    Attach(0).reset();
    EXPECT_FALSE(MonitorsAttached());
    auto Dying = StartPeer({"monitor bytes=0"});
    Dying->WaitLine("done monitor");
    EXPECT_TRUE(MonitorsAttached());
    // A killed process cannot detach itself. The list is looked at again only after a send has
    // run, and that send must succeed although the monitor it might report to is dead.
    Dying->Kill();
    DWORD_PTR Result;
    ASSERT_TRUE(SendMessageTimeoutA(Receiver.Window, 1, 0, 0, SMTO_NORMAL, 5000, &Result));
    EXPECT_FALSE(MonitorsAttached());
    EXPECT_TRUE(ListMonitorFiles().empty());
}

TEST(Monitor, KeepsLastErrorAsTheSendLeftIt) {
    auto Monitor = Attach(0);
    // Reporting to the monitor happens within the same call, so the text must still be about the
    // missing window afterwards.
    EXPECT_FALSE(SendMessageTimeoutA(0x7fff0000, 1, 0, 0, SMTO_NORMAL, 100, nullptr));
    EXPECT_THAT(LastError(), testing::HasSubstr("0x7fff0000"));
}

namespace {

// The Extra bytes are zeros that stand for the data and the failure text after the header; only
// their number matters here.
std::vector<std::byte> Report(monitor::ReportHeader Head, size_t Extra = 0) {
    std::vector<std::byte> Bytes(sizeof Head + Extra);
    std::memcpy(Bytes.data(), &Head, sizeof Head);
    return Bytes;
}

// A header that is valid with exactly 7 bytes behind it, 4 of data and 3 of failure text. DataSize
// stays within CbData, and the flag allows for data at all. Each broken header below differs from
// it in one field.
monitor::ReportHeader Sound() {
    monitor::ReportHeader Head{};
    Head.Magic = monitor::kReportMagic;
    Head.Flags = monitor::kCopyData;
    Head.CbData = 10;
    Head.DataSize = 4;
    Head.FailureSize = 3;
    return Head;
}

} // namespace

TEST(MonitorReport, IsReadOnlyWhenItHoldsTogether) {
    EXPECT_TRUE(monitor::DecodeReport(Report(Sound(), 7)));
    auto With = [](auto Change) {
        monitor::ReportHeader Head = Sound();
        Change(Head);
        return Head;
    };
    // One byte too few and one too many: the length must match the header's sizes exactly.
    EXPECT_FALSE(monitor::DecodeReport(Report(Sound(), 6)));
    EXPECT_FALSE(monitor::DecodeReport(Report(Sound(), 8)));
    // Kept in a variable because the span below only refers to the bytes.
    std::vector<std::byte> Whole = Report(Sound(), 7);
    EXPECT_FALSE(monitor::DecodeReport(std::span(Whole).first(50)));
    EXPECT_FALSE(monitor::DecodeReport(Report(With([](auto& Head) { Head.Magic = 0; }), 7)));
    EXPECT_FALSE(monitor::DecodeReport(Report(With([](auto& Head) { Head.Flags = 0xFF; }), 7)));
    // Says that 3 bytes were sent while the report carries 4 of them.
    EXPECT_FALSE(monitor::DecodeReport(Report(With([](auto& Head) { Head.CbData = 3; }), 7)));
    // Without kCopyData the message has no data, so a report that still carries 4 bytes
    // contradicts itself.
    EXPECT_FALSE(monitor::DecodeReport(Report(With([](auto& Head) { Head.Flags = 0; }), 7)));
    // The length is raised along with FailureSize, so the sizes add up and only the limit on the
    // text can refuse the report.
    EXPECT_FALSE(monitor::DecodeReport(
        Report(With([](auto& Head) { Head.FailureSize = monitor::kMaxFailure + 1; }),
               4 + monitor::kMaxFailure + 1)));
}
