/*
 * Checks a received record and turns it into a Request or a Reply, or nullopt. DecodeRequest
 * settles the header, the doorbell and the mailbox offer itself, then leaves the rest to
 * EnvelopeFits, which wants flags, sizes and passed file to agree.
 */
#include "linux/Frame.h"

#include <cstring>

namespace vesk::desktop::frame {

namespace {

// The envelope flags must say the same as the message number and the frame's size.
bool EnvelopeFits(const RequestHeader& Head, size_t DataBytes, bool CarriesFile) {
    bool CopyData = Head.Flags & kCopyData;
    if (CopyData != (Head.Msg == WM_COPYDATA)) return false;
    if (!CopyData)
        return Head.Flags == 0 && Head.CbData == 0 && Head.DwData == 0 && DataBytes == 0 &&
               !CarriesFile;
    if (Head.LParam != 0) return false;
    if (Head.Flags & kNoEnvelope)
        return Head.Flags == (kCopyData | kNoEnvelope) && Head.CbData == 0 && Head.DwData == 0 &&
               DataBytes == 0 && !CarriesFile;
    // DwData goes unchecked here: an envelope with null data still carries it.
    if (Head.Flags & kNullData)
        return Head.Flags == (kCopyData | kNullData) && Head.CbData == 0 && DataBytes == 0 &&
               !CarriesFile;
    // 65536 bytes must come inline; 65537 must come in a file.
    if (Head.Flags & kDataInFile)
        return Head.Flags == (kCopyData | kDataInFile) && Head.CbData > kMaxInlineData &&
               Head.CbData <= kMaxData && DataBytes == 0 && CarriesFile;
    return Head.Flags == kCopyData && Head.CbData == DataBytes && DataBytes <= kMaxInlineData &&
           !CarriesFile;
}

} // namespace

std::optional<Request> DecodeRequest(std::span<const std::byte> Bytes, bool CarriesFile) {
    Request Request;
    if (Bytes.size() < sizeof Request.Header) return std::nullopt;
    std::memcpy(&Request.Header, Bytes.data(), sizeof Request.Header);
    // Points into Bytes, so it is usable only while the caller keeps that buffer.
    Request.Data = Bytes.subspan(sizeof Request.Header);
    if (Request.Header.Magic != kRequestMagic || Request.Header.Seq == 0 ||
        Request.Header.Deadline < 0)
        return std::nullopt;
    RequestHeader Head = Request.Header;
    // An exact match: a doorbell with a further flag falls through, and EnvelopeFits refuses it.
    if (Head.Flags == kDoorbell)
        return Request.Data.empty() && !CarriesFile ? std::optional(Request) : std::nullopt;
    if (Head.Flags & kOffersMailbox) {
        if (!CarriesFile) return std::nullopt;
        // Cleared in the copy only, so the caller still sees the offer in the Request. The one
        // file is then spoken for: an offer together with kDataInFile fails.
        Head.Flags &= ~uint32_t(kOffersMailbox);
        CarriesFile = false;
    }
    if (!EnvelopeFits(Head, Request.Data.size(), CarriesFile)) return std::nullopt;
    return Request;
}

std::optional<Reply> DecodeReply(std::span<const std::byte> Bytes, bool CarriesFile) {
    Reply Reply;
    if (Bytes.size() != sizeof Reply || CarriesFile) return std::nullopt;
    std::memcpy(&Reply, Bytes.data(), sizeof Reply);
    if (Reply.Magic != kReplyMagic || (Reply.Flags & ~uint32_t(kClosing | kRefused)) != 0 ||
        Reply.Seq == 0)
        return std::nullopt;
    return Reply;
}

} // namespace vesk::desktop::frame
