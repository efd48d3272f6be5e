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
    const auto* record = static_cast<const TVESKBuffer*>(Envelope.lpData);
    int32_t size;
    std::memcpy(&size, static_cast<const char*>(Envelope.lpData) + offsetof(TVESKBuffer, DataSize),
                sizeof size);
    if (size < 0 || size > VESKMaxData) return nullptr;
    if (static_cast<uint32_t>(size) > Envelope.cbData - VESKHeaderSize) return nullptr;
    if (!record->Service.Valid() || !record->DataKind.Valid()) return nullptr;
    return record;
}

} // namespace vesk
