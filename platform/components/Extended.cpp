#include "components/Extended.h"

#include <cmath>

namespace vesk {

namespace {

constexpr int ExponentBias = 16383;
constexpr int MantissaBits = 64;

} // namespace

std::optional<TExtendedBytes> EncodeExtended(long double Value) {
    if (!std::isfinite(Value)) return std::nullopt;
    uint64_t Mantissa = 0;
    int Biased = 0;
    if (Value != 0) {
        int Exponent = 0;
        long double Fraction = std::frexp(std::fabs(Value), &Exponent); // in [0.5, 1)
        Mantissa = static_cast<uint64_t>(std::ldexp(Fraction, MantissaBits));
        Biased = Exponent - 1 + ExponentBias;
        if (Biased <= 0) { // denormal: the bits shifted out are zero for any exact host value
            Mantissa = 1 - Biased < MantissaBits ? Mantissa >> (1 - Biased) : 0;
            Biased = 0;
        }
    }
    uint16_t SignExponent = static_cast<uint16_t>((std::signbit(Value) ? 0x8000 : 0) | Biased);
    TExtendedBytes Bytes;
    for (int I = 0; I < 8; ++I) Bytes[I] = static_cast<uint8_t>(Mantissa >> (8 * I));
    Bytes[8] = static_cast<uint8_t>(SignExponent);
    Bytes[9] = static_cast<uint8_t>(SignExponent >> 8);
    return Bytes;
}

std::optional<long double> DecodeExtended(const TExtendedBytes& Bytes) {
    uint64_t Mantissa = 0;
    for (int I = 0; I < 8; ++I) Mantissa |= uint64_t{Bytes[I]} << (8 * I);
    int SignExponent = Bytes[8] | Bytes[9] << 8;
    int Biased = SignExponent & 0x7FFF;
    bool IntegerBit = Mantissa >> 63;
    if (Biased == 0x7FFF || (Biased != 0 && !IntegerBit) || (Biased == 0 && IntegerBit))
        return std::nullopt;
    long double Magnitude =
        std::ldexp(static_cast<long double>(Mantissa),
                   (Biased == 0 ? 1 : Biased) - ExponentBias - MantissaBits + 1);
    return SignExponent & 0x8000 ? -Magnitude : Magnitude;
}

} // namespace vesk
