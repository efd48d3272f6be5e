// The frame decoder on arbitrary bytes: as a request and as a reply, with and without a passed
// file. Whatever it accepts must describe only bytes that arrived.
#include "linux/Frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk::desktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::span<const std::byte> Bytes(reinterpret_cast<const std::byte*>(Data), Size);
    for (bool CarriesFile : {false, true}) {
        if (auto Request = frame::DecodeRequest(Bytes, CarriesFile)) {
            const frame::RequestHeader& Head = Request->Header;
            bool InFile = Head.Flags & frame::kDataInFile;
            bool Doorbell = Head.Flags == frame::kDoorbell;
            // The one file a frame may carry holds its data or its connection's mailbox.
            bool TakesFile = InFile || (Head.Flags & frame::kOffersMailbox);
            if (!InFile && !Doorbell && Request->Data.size() != Head.CbData) std::abort();
            if (Doorbell && !Request->Data.empty()) std::abort();
            if (InFile && (Head.Flags & frame::kOffersMailbox)) std::abort();
            if (Request->Data.size() > frame::kMaxInlineData || TakesFile != CarriesFile)
                std::abort();
            if (!Doorbell && (Head.Msg == WM_COPYDATA) != bool(Head.Flags & frame::kCopyData))
                std::abort();
            volatile std::byte Sink{};
            for (std::byte B : Request->Data) Sink = Sink ^ B; // reads every byte it points at
        }
        if (auto Reply = frame::DecodeReply(Bytes, CarriesFile))
            if (Size != sizeof(frame::Reply) || CarriesFile) std::abort();
    }
    return 0;
}
