#pragma once

// The 10-byte extended float of the component stream (x87 layout, little-endian: 64-bit
// mantissa with explicit integer bit, then sign and 15-bit biased exponent), to and from the
// host's long double. Infinities, NaNs and unnormal encodings have no place in a component
// stream and are refused.

#include <array>
#include <cstdint>
#include <optional>

namespace vesk {

using TExtendedBytes = std::array<uint8_t, 10>;

// Fails (nullopt) for a value that is not finite.
std::optional<TExtendedBytes> EncodeExtended(long double Value);
// Fails (nullopt) for an infinity, a NaN or an unnormal encoding.
std::optional<long double> DecodeExtended(const TExtendedBytes& Bytes);

} // namespace vesk
