/*
 * Converts doubles to and from the ten-byte extended format: eight mantissa bytes, low byte first,
 * then sign and exponent. Unlike a double, an extended stores its leading 1 bit. Both directions
 * return nullopt for what they do not represent, infinities and NaNs among them.
 */
#include "Extended.h"

#include <bit>

namespace vesk {

namespace {

constexpr int ExtendedBias = 16383;
constexpr int DoubleBias = 1023;
constexpr int DoubleFractionBits = 52;
constexpr uint64_t DoubleSign = uint64_t{1} << 63;
constexpr uint64_t DoubleInfinity = uint64_t{0x7FF} << DoubleFractionBits;

// Mantissa >> Shift, rounded to nearest, ties to even.
uint64_t ShiftRounded(uint64_t Mantissa, int Shift) {
    // Beyond 64 the value is below one half and rounds to 0. A shift of exactly 64 is split by
    // hand below, as C++ does not define it for a 64-bit type. Shift must be at least 1.
    if (Shift > 64) return 0;
    uint64_t Kept = Shift == 64 ? 0 : Mantissa >> Shift;
    uint64_t Rest = Shift == 64 ? Mantissa : Mantissa & ((uint64_t{1} << Shift) - 1);
    uint64_t Half = uint64_t{1} << (Shift - 1);
    // With Shift 2, 6 (1.5) gives 2 and 10 (2.5) also gives 2.
    return Kept + (Rest > Half || (Rest == Half && (Kept & 1)));
}

} // namespace

std::optional<TExtendedBytes> EncodeExtended(double Value) {
    auto Bits = std::bit_cast<uint64_t>(Value);
    int Exponent = static_cast<int>(Bits >> DoubleFractionBits) & 0x7FF;
    uint64_t Fraction = Bits & ((uint64_t{1} << DoubleFractionBits) - 1);
    if (Exponent == 0x7FF) return std::nullopt;
    uint64_t Mantissa = 0;
    int Biased = 0;
    if (Exponent != 0) {
        // Makes the implied leading 1 explicit and moves the 52 fraction bits up against it. For
        // 1.0, Biased becomes 16383.
        Mantissa = (uint64_t{1} << 63) | Fraction << 11;
        Biased = Exponent - DoubleBias + ExtendedBias;
    } else if (Fraction != 0) { // a denormal double is a normal extended
        // Shifts the highest set bit to the top and lowers the exponent to match: a Fraction of 1
        // has Lead 63 and gives 15309, which is 2^-1074.
        int Lead = std::countl_zero(Fraction);
        Mantissa = Fraction << Lead;
        Biased = 1 - DoubleBias + ExtendedBias - (Lead - 11);
    }
    int SignExponent = (Bits & DoubleSign ? 0x8000 : 0) | Biased;
    TExtendedBytes Bytes;
    for (int I = 0; I < 8; ++I) Bytes[I] = static_cast<uint8_t>(Mantissa >> (8 * I));
    Bytes[8] = static_cast<uint8_t>(SignExponent);
    Bytes[9] = static_cast<uint8_t>(SignExponent >> 8);
    return Bytes;
}

std::optional<double> DecodeExtended(const TExtendedBytes& Bytes) {
    uint64_t Mantissa = 0;
    for (int I = 0; I < 8; ++I) Mantissa |= uint64_t{Bytes[I]} << (8 * I);
    int SignExponent = Bytes[8] | Bytes[9] << 8;
    int Biased = SignExponent & 0x7FFF;
    bool IntegerBit = Mantissa >> 63;
    // A nonzero exponent needs the integer bit and a zero exponent must not have it; other
    // patterns are refused.
    if (Biased == 0x7FFF || (Biased != 0 && !IntegerBit) || (Biased == 0 && IntegerBit))
        return std::nullopt;
    uint64_t Sign = SignExponent & 0x8000 ? DoubleSign : 0;
    // Keeps the sign of a negative zero.
    if (Mantissa == 0) return std::bit_cast<double>(Sign);
    int Lead = std::countl_zero(Mantissa);
    Mantissa <<= Lead;
    // The value is Mantissa * 2^(Exponent - 63), with Mantissa's top bit set.
    int Exponent = (Biased == 0 ? 1 : Biased) - ExtendedBias - Lead;
    if (Exponent > DoubleBias) return std::nullopt;
    // The normal case adds the exponent less one, because the mantissa's top bit lands on bit 52
    // and adds the missing one: for 1.0, 1022 + 1 gives 1023.
    uint64_t Bits;
    if (Exponent >= 1 - DoubleBias) // normal: a carry of the rounding moves into the exponent
        Bits = (uint64_t(Exponent + DoubleBias - 1) << DoubleFractionBits) +
               ShiftRounded(Mantissa, 63 - DoubleFractionBits);
    else // denormal: a multiple of 2^-1074
        Bits = ShiftRounded(Mantissa, 63 - DoubleFractionBits + (1 - DoubleBias - Exponent));
    // Rounding can carry the largest values up to infinity, which the exponent test above cannot
    // foresee.
    if (Bits >= DoubleInfinity) return std::nullopt;
    return std::bit_cast<double>(Sign | Bits);
}

} // namespace vesk
