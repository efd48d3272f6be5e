// The frame decoder on arbitrary bytes: as a request and as a reply, with and without a passed
// file. Whatever it accepts must describe only bytes that arrived.
#include "linux/Frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk::desktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    for (bool carriesFile : {false, true}) {
        if (auto request = frame::DecodeRequest(bytes, carriesFile)) {
            const frame::RequestHeader& head = request->Header;
            bool inFile = head.Flags & frame::kDataInFile;
            if (!inFile && request->Data.size() != head.CbData) std::abort();
            if (request->Data.size() > frame::kMaxInlineData || inFile != carriesFile) std::abort();
            if ((head.Msg == WM_COPYDATA) != bool(head.Flags & frame::kCopyData)) std::abort();
            volatile std::byte sink{};
            for (std::byte b : request->Data) sink = sink ^ b; // reads every byte it points at
        }
        if (auto reply = frame::DecodeReply(bytes, carriesFile))
            if (size != sizeof(frame::Reply) || carriesFile) std::abort();
    }
    return 0;
}
