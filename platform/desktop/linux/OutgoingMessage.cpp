/*
 * Turns one message into a request header plus whatever bytes or file travel with it. Prepare
 * picks the route by size: small WM_COPYDATA bytes are borrowed from the caller, larger ones go
 * into a file that the destructor closes. KeepOwnCopy, called after Prepare, ends the borrowing.
 */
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

bool OutgoingMessage::Prepare(UINT Msg, WPARAM WParam, LPARAM LParam, TimePoint Deadline) {
    head_ = {frame::kRequestMagic, Msg, 0, WParam, LParam, frame::WireDeadline(Deadline), 0, 0, 0};
    if (Msg != WM_COPYDATA) return true;
    // The caller's pointer means nothing in another process, so it is dropped and the envelope's
    // fields travel in the header instead.
    head_.LParam = 0;
    head_.Flags = frame::kCopyData;
    const auto* Envelope = reinterpret_cast<const COPYDATASTRUCT*>(LParam);
    if (!Envelope) {
        head_.Flags |= frame::kNoEnvelope;
        return true;
    }
    head_.DwData = Envelope->dwData;
    head_.CbData = Envelope->cbData;
    if (!Envelope->lpData) {
        if (Envelope->cbData != 0)
            return Fail("WM_COPYDATA of " + std::to_string(Envelope->cbData) +
                        " bytes whose lpData is null");
        // Keeps a null lpData distinct from a non-null one of zero bytes, which takes the inline
        // branch below.
        head_.Flags |= frame::kNullData;
    } else if (Envelope->cbData > frame::kMaxData) {
        return Fail("WM_COPYDATA of " + std::to_string(Envelope->cbData) + " bytes; at most " +
                    std::to_string(frame::kMaxData) + " travel");
    } else if (Envelope->cbData <= frame::kMaxInlineData) {
        data_ = Envelope->lpData;
        dataSize_ = Envelope->cbData;
    } else {
        head_.Flags |= frame::kDataInFile;
        file_ = WriteDataFile(Envelope->lpData, Envelope->cbData);
        return file_ >= 0;
    }
    return true;
}

bool OutgoingMessage::KeepOwnCopy() {
    // Nothing to copy when there is no data or it lies in the file; a second call keeps the first
    // copy.
    if (!data_ || copy_) return true;
    copy_.reset(new (std::nothrow) std::byte[dataSize_]);
    if (!copy_) return Fail("no memory to hold " + std::to_string(dataSize_) + " bytes until sent");
    std::memcpy(copy_.get(), data_, dataSize_);
    data_ = copy_.get();
    return true;
}

} // namespace vesk::desktop
