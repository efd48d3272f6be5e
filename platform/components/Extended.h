#pragma once

// The 10-byte extended float of the component stream (x87 layout, little-endian: 64-bit
// mantissa with explicit integer bit, then sign and 15-bit biased exponent), to and from double,
// the float type of published properties. The conversion is done on the bits, so it is exact and
// the same on every host: every double encodes exactly, and an extended value with more
// precision decodes to the nearest double.

#include <array>
#include <cstdint>
#include <optional>

namespace vesk {

using TExtendedBytes = std::array<uint8_t, 10>;

// Fails (nullopt) for a value that is not finite.
std::optional<TExtendedBytes> EncodeExtended(double Value);
// Fails (nullopt) for an infinity, a NaN, an unnormal encoding or a value beyond double's range.
std::optional<double> DecodeExtended(const TExtendedBytes& Bytes);

} // namespace vesk
