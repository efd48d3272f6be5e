#include "linux/OutgoingMessage.h"

#include "linux/DataFile.h"
#include "linux/Failure.h"

#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

namespace vesk::desktop {

OutgoingMessage::~OutgoingMessage() {
    if (file_ >= 0) close(file_);
}

bool OutgoingMessage::Prepare(UINT msg, WPARAM wParam, LPARAM lParam, TimePoint deadline) {
    head_ = {frame::kRequestMagic, msg, 0, wParam, lParam, frame::WireDeadline(deadline), 0, 0, 0};
    if (msg != WM_COPYDATA) return true;
    head_.LParam = 0;
    head_.Flags = frame::kCopyData;
    const auto* envelope = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!envelope) {
        head_.Flags |= frame::kNoEnvelope;
        return true;
    }
    head_.DwData = envelope->dwData;
    head_.CbData = envelope->cbData;
    if (!envelope->lpData) {
        if (envelope->cbData != 0)
            return Fail("WM_COPYDATA of " + std::to_string(envelope->cbData) +
                        " bytes whose lpData is null");
        head_.Flags |= frame::kNullData;
    } else if (envelope->cbData > frame::kMaxData) {
        return Fail("WM_COPYDATA of " + std::to_string(envelope->cbData) + " bytes; at most " +
                    std::to_string(frame::kMaxData) + " travel");
    } else if (envelope->cbData <= frame::kMaxInlineData) {
        data_ = envelope->lpData;
        dataSize_ = envelope->cbData;
    } else {
        head_.Flags |= frame::kDataInFile;
        file_ = WriteDataFile(envelope->lpData, envelope->cbData);
        return file_ >= 0;
    }
    return true;
}

bool OutgoingMessage::KeepOwnCopy() {
    if (!data_ || copy_) return true;
    copy_.reset(new (std::nothrow) std::byte[dataSize_]);
    if (!copy_) return Fail("no memory to hold " + std::to_string(dataSize_) + " bytes until sent");
    std::memcpy(copy_.get(), data_, dataSize_);
    data_ = copy_.get();
    return true;
}

} // namespace vesk::desktop
