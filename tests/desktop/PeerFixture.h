#pragma once
// Starting test peers (support/Peer.h) and recording what reaches the test's own windows.
#include "ChildProcess.h"
#include "Platform.h"
#include "vesk/desktop/Desktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

// A peer process with one window.
struct WindowPeer {
    std::unique_ptr<ChildProcess> Process;
    desktop::HWND Window = 0;
};

// Starts a peer that makes a window and then runs the commands more, and reads the window's handle.
WindowPeer StartWindowPeer(std::vector<std::string> More = {});

// Starts a peer that runs the commands first, one an argument.
std::unique_ptr<ChildProcess> StartPeer(std::vector<std::string> Commands);

// A window of the test's own thread that records every message it gets.
class RecordingWindow {
public:
    RecordingWindow();
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    desktop::HWND Handle() const { return handle_; }
    const std::vector<desktop::TMessage>& Received() const { return received_; }
    desktop::LRESULT Answer = 0;

private:
    desktop::HWND handle_;
    std::vector<desktop::TMessage> received_;
};

// Seconds since start, for "it failed at once" bounds.
double SecondsSince(std::chrono::steady_clock::time_point Start);

} // namespace vesk::test
