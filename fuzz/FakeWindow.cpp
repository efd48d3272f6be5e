/*
 * Plays a window by hand. The constructor binds a listening socket to the path that belongs to a
 * fresh handle; ReadRequests accepts connections, checks each request and lists its descriptor and
 * sequence number in unanswered_, in the order read; Reply picks from that list and writes an
 * answer, right or wrong. The check recomputes the bytes of a WM_COPYDATA request from its WParam,
 * so senders must fill their data with FillPattern and pass the same number as WParam. A broken
 * expectation ends the process through Fault.
 */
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

// Mixing in I >> 8 keeps the pattern from repeating every 256 bytes: for N = 1, byte 0 is 131,
// byte 1 is 138 and byte 256 is 130, not 131 again. Only the low 8 bits of N matter.
void FillPattern(std::span<std::byte> Bytes, uint64_t N) {
    for (size_t I = 0; I < Bytes.size(); I++) Bytes[I] = std::byte((N * 131 + I * 7) ^ (I >> 8));
}

namespace {

bool HoldsPattern(std::span<const std::byte> Bytes, uint64_t N) {
    std::vector<std::byte> Expected(Bytes.size());
    FillPattern(Expected, N);
    return std::equal(Bytes.begin(), Bytes.end(), Expected.begin());
}

// The size must match exactly, and pread from offset 0 makes the result independent of where the
// sender left the file position.
bool FileHoldsPattern(int File, size_t Size, uint64_t N) {
    struct stat Info;
    if (fstat(File, &Info) != 0 || size_t(Info.st_size) != Size) return false;
    std::vector<std::byte> Bytes(Size);
    return pread(File, Bytes.data(), Size, 0) == ssize_t(Size) && HoldsPattern(Bytes, N);
}

} // namespace

FakeWindow::FakeWindow() : handle_(NextWindowHandle()) {
    sockaddr_un Address;
    if (handle_ == 0 || !DesktopAddress(WindowFileName(handle_), Address))
        Fault("no handle for the fake window");
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&Address), sizeof Address) ||
        listen(listener_, 16))
        Fault("cannot set up the fake window");
}

FakeWindow::~FakeWindow() {
    // The socket's file outlives the socket, so it is removed here by name.
    unlink(DesktopFile(WindowFileName(handle_)).c_str());
    close(listener_);
    for (int Fd : connections_) close(Fd);
}

void FakeWindow::Check(std::span<const std::byte> Frame, std::span<const int> Files) const {
    auto Request = frame::DecodeRequest(Frame, Files.size() == 1);
    if (!Request || Files.size() > 1) Fault("the desktop wrote a malformed request");
    const frame::RequestHeader& Head = Request->Header;
    if (Head.Msg != WM_COPYDATA) return;
    bool Intact = Head.Flags & frame::kDataInFile
                      ? FileHoldsPattern(Files[0], Head.CbData, Head.WParam)
                      : HoldsPattern(Request->Data, Head.WParam);
    if (!Intact) Fault("a request carried other bytes than its sender composed");
}

void FakeWindow::ReadRequests() {
    for (int Fd; (Fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
        connections_.push_back(Fd);
    // Hang-ups wait until the loop is over, because HangUp erases from connections_, which the
    // loop is walking.
    std::vector<int> Ended;
    for (int Fd : connections_) {
        // The capacity is that of the largest legal frame, so anything longer shows up as
        // Truncated.
        while (auto Record = ReadRecord(Fd, sizeof(frame::RequestHeader) + frame::kMaxInlineData)) {
            if (Record->Ended) {
                Ended.push_back(Fd);
                break;
            }
            if (Record->Truncated) Fault("the desktop wrote a request larger than a frame");
            Check(Record->Bytes, Record->Files);
            for (int File : Record->Files) close(File);
            frame::RequestHeader Head;
            std::memcpy(&Head, Record->Bytes.data(), sizeof Head);
            unanswered_.push_back({Fd, Head.Seq});
        }
    }
    for (int Fd : Ended) HangUp(Fd);
}

// Sends Seq * 3 as the result. Size may fall short of a reply or exceed it by up to 8 bytes, which
// are zero; a failed write is ignored.
void FakeWindow::Write(int Fd, uint64_t Seq, uint32_t Flags, size_t Size, bool WithFile) {
    frame::Reply Reply{frame::kReplyMagic, Flags, Seq, int64_t(Seq * 3)};
    std::byte Bytes[sizeof Reply + 8] = {};
    std::memcpy(Bytes, &Reply, sizeof Reply);
    Attached File(WithFile ? Attachment::DevNull : Attachment::None, {}, 0);
    WriteRecord(Fd, {Bytes, std::min(Size, sizeof Bytes)}, File);
}

// The connection's unanswered requests go too; otherwise a later Reply would write to a closed
// descriptor, or to another file that got its number.
void FakeWindow::HangUp(int Fd) {
    std::erase(connections_, Fd);
    std::erase_if(unanswered_, [Fd](const Unanswered& U) { return U.Fd == Fd; });
    close(Fd);
}

void FakeWindow::Reply(Answer How, uint8_t Detail) {
    if (unanswered_.empty()) return;
    Unanswered Newest = unanswered_.back();
    switch (How) {
    case Answer::Newest:
    case Answer::Closing:
    case Answer::WithFile:
        Write(Newest.Fd, Newest.Seq, How == Answer::Closing ? frame::kClosing : 0,
              sizeof(frame::Reply), How == Answer::WithFile);
        unanswered_.pop_back();
        break;
    case Answer::Oldest:
        Write(unanswered_.front().Fd, unanswered_.front().Seq, 0, sizeof(frame::Reply), false);
        unanswered_.erase(unanswered_.begin());
        break;
    case Answer::All:
        for (auto U = unanswered_.rbegin(); U != unanswered_.rend(); ++U)
            Write(U->Fd, U->Seq, 0, sizeof(frame::Reply), false);
        unanswered_.clear();
        break;
    // The request stays listed, here and for Truncated, so a later call can still answer it. With
    // Seq 5, Detail 0 replies to 6 and Detail 255 to 261.
    case Answer::UnknownSeq:
        Write(Newest.Fd, Newest.Seq + 1 + Detail, 0, sizeof(frame::Reply), false);
        break;
    case Answer::Truncated:
        // The remainder runs from 0, an empty record, to 7 bytes more than a whole reply.
        Write(Newest.Fd, Newest.Seq, 0, Detail % (sizeof(frame::Reply) + 8), false);
        break;
    case Answer::HangUp:
        HangUp(Newest.Fd);
        break;
    case Answer::Count:
        break;
    }
}

} // namespace vesk::fuzz
