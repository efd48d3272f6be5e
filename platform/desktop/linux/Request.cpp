#include "desktop/linux/Request.h"

#include "desktop/linux/Failure.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

int WriteDataFile(const void* data, size_t size) {
    int file = memfd_create("vesk-copydata", MFD_CLOEXEC);
    if (file < 0) return FailErrno("cannot make a memory file for WM_COPYDATA"), -1;
    const char* bytes = static_cast<const char*>(data);
    for (size_t at = 0; at < size;) {
        ssize_t wrote = write(file, bytes + at, size - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            FailErrno("cannot fill a memory file for WM_COPYDATA");
            close(file);
            return -1;
        }
        at += size_t(wrote);
    }
    return file;
}

} // namespace

bool PrepareMessage(OutgoingMessage& message, UINT msg, WPARAM wParam, LPARAM lParam,
                    Nanoseconds deadline) {
    frame::RequestHeader& head = message.Head;
    head = {frame::kRequestMagic, msg, 0, wParam, lParam, deadline, 0, 0, 0};
    if (msg != WM_COPYDATA) return true;
    head.LParam = 0;
    head.Flags = frame::kCopyData;
    const auto* envelope = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!envelope) {
        head.Flags |= frame::kNoEnvelope;
        return true;
    }
    head.DwData = envelope->dwData;
    head.CbData = envelope->cbData;
    if (!envelope->lpData) {
        if (envelope->cbData != 0)
            return Fail("WM_COPYDATA of " + std::to_string(envelope->cbData) +
                        " bytes whose lpData is null");
        head.Flags |= frame::kNullData;
    } else if (envelope->cbData <= frame::kMaxInlineData) {
        message.Data = envelope->lpData;
        message.DataSize = envelope->cbData;
    } else {
        head.Flags |= frame::kDataInFile;
        message.File = WriteDataFile(envelope->lpData, envelope->cbData);
        return message.File >= 0;
    }
    return true;
}

} // namespace vesk::desktop
