#include "vesk/protocol/VESKBuffer.h"

#include <algorithm>
#include <cstring>

namespace vesk {

void TVESKLabel::Assign(std::string_view Text) {
    Length = static_cast<uint8_t>(std::min<size_t>(Text.size(), VESKMaxLabel));
    std::memcpy(Chars, Text.data(), Length);
}

const TVESKBuffer* CheckedRecord(const desktop::COPYDATASTRUCT& Envelope) {
    if (Envelope.lpData == nullptr || Envelope.cbData < static_cast<uint32_t>(VESKHeaderSize))
        return nullptr;
    // Only the header is known to be there yet; the payload is checked against cbData before use.
    const auto* Record = static_cast<const TVESKBuffer*>(Envelope.lpData);
    int32_t Size;
    std::memcpy(&Size, static_cast<const char*>(Envelope.lpData) + offsetof(TVESKBuffer, DataSize),
                sizeof Size);
    if (Size < 0 || Size > VESKMaxData) return nullptr;
    if (static_cast<uint32_t>(Size) > Envelope.cbData - VESKHeaderSize) return nullptr;
    if (!Record->Service.Valid() || !Record->DataKind.Valid()) return nullptr;
    return Record;
}

} // namespace vesk
