/*
 * Launches a peer by putting the program path before its commands, so More of "destroy" runs as
 * path, window, destroy, and ties a window of the test's own to the vector that records its
 * messages.
 */
#include "PeerFixture.h"

#include <cstdlib>

namespace vesk::test {

std::unique_ptr<ChildProcess> StartPeer(std::vector<std::string> Commands) {
    Commands.insert(Commands.begin(), TEST_PEER_PATH);
    return std::make_unique<ChildProcess>(std::move(Commands));
}

WindowPeer StartWindowPeer(std::vector<std::string> More) {
    More.insert(More.begin(), "window");
    WindowPeer Peer{StartPeer(std::move(More))};
    std::string Line = Peer.Process->WaitLine("done window ");
    Peer.Window = desktop::HWND(std::strtoul(Field(Line, "hwnd").c_str(), nullptr, 10));
    // Not an ASSERT, which cannot be used in a function that returns a value.
    EXPECT_NE(Peer.Window, 0u) << "the peer made no window";
    return Peer;
}

RecordingWindow::RecordingWindow()
    : handle_(desktop::AllocateHWnd([this](desktop::TMessage& Message) {
          // Copied before Result is set, so a recorded message does not show Answer.
          received_.push_back(Message);
          Message.Result = Answer;
      })) {
    EXPECT_NE(handle_, 0u) << desktop::LastError();
}

RecordingWindow::~RecordingWindow() {
    desktop::DeallocateHWnd(handle_);
}

double SecondsSince(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

} // namespace vesk::test
