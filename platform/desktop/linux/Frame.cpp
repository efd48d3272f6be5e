#include "linux/Frame.h"

#include <cstring>

namespace vesk::desktop::frame {

namespace {

// The envelope flags must say the same as the message number and the frame's size.
bool EnvelopeFits(const RequestHeader& head, size_t dataBytes, bool carriesFile) {
    bool copyData = head.Flags & kCopyData;
    if (copyData != (head.Msg == WM_COPYDATA)) return false;
    if (!copyData)
        return head.Flags == 0 && head.CbData == 0 && head.DwData == 0 && dataBytes == 0 &&
               !carriesFile;
    if (head.LParam != 0) return false;
    if (head.Flags & kNoEnvelope)
        return head.Flags == (kCopyData | kNoEnvelope) && head.CbData == 0 && head.DwData == 0 &&
               dataBytes == 0 && !carriesFile;
    if (head.Flags & kNullData)
        return head.Flags == (kCopyData | kNullData) && head.CbData == 0 && dataBytes == 0 &&
               !carriesFile;
    if (head.Flags & kDataInFile)
        return head.Flags == (kCopyData | kDataInFile) && head.CbData > kMaxInlineData &&
               head.CbData <= kMaxData && dataBytes == 0 && carriesFile;
    return head.Flags == kCopyData && head.CbData == dataBytes && dataBytes <= kMaxInlineData &&
           !carriesFile;
}

} // namespace

std::optional<Request> DecodeRequest(std::span<const std::byte> bytes, bool carriesFile) {
    Request request;
    if (bytes.size() < sizeof request.Header) return std::nullopt;
    std::memcpy(&request.Header, bytes.data(), sizeof request.Header);
    request.Data = bytes.subspan(sizeof request.Header);
    if (request.Header.Magic != kRequestMagic || request.Header.Seq == 0 ||
        request.Header.Deadline < 0)
        return std::nullopt;
    if (!EnvelopeFits(request.Header, request.Data.size(), carriesFile)) return std::nullopt;
    return request;
}

std::optional<Reply> DecodeReply(std::span<const std::byte> bytes, bool carriesFile) {
    Reply reply;
    if (bytes.size() != sizeof reply || carriesFile) return std::nullopt;
    std::memcpy(&reply, bytes.data(), sizeof reply);
    if (reply.Magic != kReplyMagic || (reply.Flags & ~uint32_t(kClosing | kRefused)) != 0 ||
        reply.Seq == 0)
        return std::nullopt;
    return reply;
}

} // namespace vesk::desktop::frame
