#pragma once

// Numbers as the text form spells them. Floats print in the shortest form that reads back to the
// same value and always show a '.' or an exponent, so that they stay floats; single, currency and
// date values carry the suffixes s, c and d. Parsing returns nullopt for a malformed or
// out-of-range spelling (without the suffix).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

std::string FormatFloat(double Value);
std::string FormatSingle(float Value);              // with the suffix
std::string FormatCurrency(int64_t TenThousandths); // with the suffix
std::string FormatDate(double Value);               // with the suffix

std::optional<int64_t> ParseInteger(std::string_view Text); // decimal, or $hex as 64 bits
std::optional<double> ParseFloat(std::string_view Text);
std::optional<float> ParseSingle(std::string_view Text);
std::optional<double> ParseDate(std::string_view Text);
// Exact: at most four decimals, no exponent.
std::optional<int64_t> ParseCurrency(std::string_view Text);

} // namespace vesk
