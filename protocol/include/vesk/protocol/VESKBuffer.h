#pragma once
// The transfer record of every data message, byte for byte as it travels, and the envelope rule.
#include "vesk/Export.h"
#include "vesk/desktop/Desktop.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

inline constexpr int VESKMaxLabel = 32;
inline constexpr int VESKMaxData = 32768;
inline constexpr int VESKHeaderSize = 72;

// A counted label of at most 32 bytes: byte 0 holds the length. Bytes beyond the length keep
// whatever an earlier, longer label left there.
struct VESK_API TVESKLabel {
    uint8_t Length;
    char Chars[VESKMaxLabel];

    // Writes Text cut to its first 32 bytes.
    void Assign(std::string_view Text);
    // Only for a label whose Length is at most 32 (always so for one the library wrote).
    std::string_view View() const { return {Chars, Length}; }
    bool Valid() const { return Length <= VESKMaxLabel; }
    bool operator==(std::string_view Text) const { return View() == Text; }
};

struct TVESKBuffer {
    TVESKLabel Service;
    TVESKLabel DataKind;
    uint8_t Padding[2];
    int32_t DataSize;
    char Data[VESKMaxData];

    std::string_view Payload() const { return {Data, static_cast<size_t>(DataSize)}; }
};
using PVESKBuffer = TVESKBuffer*;

static_assert(std::endian::native == std::endian::little, "DataSize travels little-endian");
static_assert(sizeof(TVESKBuffer) == 32840);
static_assert(offsetof(TVESKBuffer, Service) == 0);
static_assert(offsetof(TVESKBuffer, DataKind) == 33);
static_assert(offsetof(TVESKBuffer, DataSize) == 68);
static_assert(offsetof(TVESKBuffer, Data) == VESKHeaderSize);

// The envelope carries the header, the payload and the one byte of Data that follows it.
constexpr uint32_t EnvelopeSize(int32_t DataSize) {
    return static_cast<uint32_t>(DataSize) + VESKHeaderSize + 1;
}

// An endpoint's record with one spare byte, so that the byte the envelope carries beyond a full
// 32768-byte payload still lies inside it.
struct TVESKBufferStorage {
    TVESKBuffer Record{};
    uint8_t Spare = 0;
};
static_assert(offsetof(TVESKBufferStorage, Spare) == sizeof(TVESKBuffer));

// The record of a received data message, or nullptr when it does not hold together: fewer bytes
// than the header, a DataSize below 0, above 32768 or above the bytes that arrived, or a label
// longer than 32. What it returns may be read up to the end of its payload and no further.
VESK_API const TVESKBuffer* CheckedRecord(const desktop::COPYDATASTRUCT& Envelope);

} // namespace vesk
