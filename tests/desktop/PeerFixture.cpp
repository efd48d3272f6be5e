#include "PeerFixture.h"

#include <cstdlib>

namespace vesk::test {

std::unique_ptr<ChildProcess> StartPeer(std::vector<std::string> commands) {
    commands.insert(commands.begin(), TEST_PEER_PATH);
    return std::make_unique<ChildProcess>(std::move(commands));
}

WindowPeer StartWindowPeer(std::vector<std::string> more) {
    more.insert(more.begin(), "window");
    WindowPeer peer{StartPeer(std::move(more))};
    std::string line = peer.Process->WaitLine("done window ");
    peer.Window = desktop::HWND(std::strtoul(Field(line, "hwnd").c_str(), nullptr, 10));
    EXPECT_NE(peer.Window, 0u) << "the peer made no window";
    return peer;
}

RecordingWindow::RecordingWindow()
    : handle_(desktop::AllocateHWnd([this](desktop::TMessage& message) {
          received_.push_back(message);
          message.Result = Answer;
      })) {
    EXPECT_NE(handle_, 0u) << desktop::LastError();
}

RecordingWindow::~RecordingWindow() {
    desktop::DeallocateHWnd(handle_);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace vesk::test
