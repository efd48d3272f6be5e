/*
 * Fills a request header from a message and, for WM_COPYDATA, attaches the data. Other messages
 * need the header alone. Inline data is only pointed to, so lpData must stay valid until it is
 * written; larger data is written to a file whose descriptor is left in the message.
 */
#include "linux/Request.h"

#include "linux/DataFile.h"
#include "linux/Failure.h"

#include <string>

namespace vesk::desktop {

bool PrepareMessage(OutgoingMessage& message, UINT msg, WPARAM wParam, LPARAM lParam,
                    Nanoseconds deadline) {
    frame::RequestHeader& head = message.Head;
    head = {frame::kRequestMagic, msg, 0, wParam, lParam, deadline, 0, 0, 0};
    if (msg != WM_COPYDATA) return true;
    head.LParam = 0;
    head.Flags = frame::kCopyData;
    const auto* envelope = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!envelope) {
        // Lets a null envelope be told from one whose fields are all zero.
        head.Flags |= frame::kNoEnvelope;
        return true;
    }
    head.DwData = envelope->dwData;
    head.CbData = envelope->cbData;
    if (!envelope->lpData) {
        // A byte count without bytes is refused; null with a count of 0 goes through, marked as
        // such.
        if (envelope->cbData != 0)
            return Fail("WM_COPYDATA of " + std::to_string(envelope->cbData) +
                        " bytes whose lpData is null");
        head.Flags |= frame::kNullData;
    } else if (envelope->cbData > frame::kMaxData) {
        return Fail("WM_COPYDATA of " + std::to_string(envelope->cbData) + " bytes; at most " +
                    std::to_string(frame::kMaxData) + " travel");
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
