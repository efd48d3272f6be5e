#include "FakeWindow.h"

#include "RawSockets.h"

#include "linux/DesktopFiles.h"
#include "linux/Frame.h"
#include "linux/HandleCounter.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::fuzz {

using namespace vesk::desktop;

void FillPattern(std::span<std::byte> bytes, uint64_t n) {
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = std::byte((n * 131 + i * 7) ^ (i >> 8));
}

namespace {

bool HoldsPattern(std::span<const std::byte> bytes, uint64_t n) {
    std::vector<std::byte> expected(bytes.size());
    FillPattern(expected, n);
    return std::equal(bytes.begin(), bytes.end(), expected.begin());
}

bool FileHoldsPattern(int file, size_t size, uint64_t n) {
    struct stat info;
    if (fstat(file, &info) != 0 || size_t(info.st_size) != size) return false;
    std::vector<std::byte> bytes(size);
    return pread(file, bytes.data(), size, 0) == ssize_t(size) && HoldsPattern(bytes, n);
}

} // namespace

FakeWindow::FakeWindow() : handle_(NextWindowHandle()) {
    sockaddr_un address;
    if (handle_ == 0 || !DesktopAddress(WindowFileName(handle_), address))
        Fault("no handle for the fake window");
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener_, 16))
        Fault("cannot set up the fake window");
}

FakeWindow::~FakeWindow() {
    unlink(DesktopFile(WindowFileName(handle_)).c_str());
    close(listener_);
    for (int fd : connections_) close(fd);
}

void FakeWindow::Check(std::span<const std::byte> frame, std::span<const int> files) const {
    auto request = frame::DecodeRequest(frame, files.size() == 1);
    if (!request || files.size() > 1) Fault("the desktop wrote a malformed request");
    const frame::RequestHeader& head = request->Header;
    if (head.Msg != WM_COPYDATA) return;
    bool intact = head.Flags & frame::kDataInFile
                      ? FileHoldsPattern(files[0], head.CbData, head.WParam)
                      : HoldsPattern(request->Data, head.WParam);
    if (!intact) Fault("a request carried other bytes than its sender composed");
}

void FakeWindow::ReadRequests() {
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
        connections_.push_back(fd);
    std::vector<int> ended;
    for (int fd : connections_) {
        while (auto record = ReadRecord(fd, sizeof(frame::RequestHeader) + frame::kMaxInlineData)) {
            if (record->Ended) {
                ended.push_back(fd);
                break;
            }
            if (record->Truncated) Fault("the desktop wrote a request larger than a frame");
            Check(record->Bytes, record->Files);
            for (int file : record->Files) close(file);
            frame::RequestHeader head;
            std::memcpy(&head, record->Bytes.data(), sizeof head);
            unanswered_.push_back({fd, head.Seq});
        }
    }
    for (int fd : ended) HangUp(fd);
}

void FakeWindow::Write(int fd, uint64_t seq, uint32_t flags, size_t size, bool withFile) {
    frame::Reply reply{frame::kReplyMagic, flags, seq, int64_t(seq * 3)};
    std::byte bytes[sizeof reply + 8] = {};
    std::memcpy(bytes, &reply, sizeof reply);
    Attached file(withFile ? Attachment::DevNull : Attachment::None, {}, 0);
    WriteRecord(fd, {bytes, std::min(size, sizeof bytes)}, file);
}

void FakeWindow::HangUp(int fd) {
    std::erase(connections_, fd);
    std::erase_if(unanswered_, [fd](const Unanswered& u) { return u.Fd == fd; });
    close(fd);
}

void FakeWindow::Reply(Answer how, uint8_t detail) {
    if (unanswered_.empty()) return;
    Unanswered newest = unanswered_.back();
    switch (how) {
    case Answer::Newest:
    case Answer::Closing:
    case Answer::WithFile:
        Write(newest.Fd, newest.Seq, how == Answer::Closing ? frame::kClosing : 0,
              sizeof(frame::Reply), how == Answer::WithFile);
        unanswered_.pop_back();
        break;
    case Answer::Oldest:
        Write(unanswered_.front().Fd, unanswered_.front().Seq, 0, sizeof(frame::Reply), false);
        unanswered_.erase(unanswered_.begin());
        break;
    case Answer::All:
        for (auto u = unanswered_.rbegin(); u != unanswered_.rend(); ++u)
            Write(u->Fd, u->Seq, 0, sizeof(frame::Reply), false);
        unanswered_.clear();
        break;
    case Answer::UnknownSeq:
        Write(newest.Fd, newest.Seq + 1 + detail, 0, sizeof(frame::Reply), false);
        break;
    case Answer::Truncated:
        Write(newest.Fd, newest.Seq, 0, detail % (sizeof(frame::Reply) + 8), false);
        break;
    case Answer::HangUp:
        HangUp(newest.Fd);
        break;
    case Answer::Count:
        break;
    }
}

} // namespace vesk::fuzz
