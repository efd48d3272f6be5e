/*
 * Converts numbers with std::to_chars and std::from_chars, which ignore the locale. The Format
 * functions add the suffix themselves, while the Parse functions expect it already removed.
 * Currency never passes through floating point: it is a count of ten-thousandths, split and joined
 * in integer arithmetic.
 */
#include "TextNumbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vesk {

namespace {

template <typename T>
std::string Shortest(T Value) {
    char Buffer[64];
    auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    return {Buffer, Result.ptr};
}

template <typename T>
std::optional<T> ParseWhole(std::string_view Text, int Base = 10) {
    T Value{};
    auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
    // from_chars stops at the first character it can't use, so End is checked as well; otherwise
    // "12x" would pass as 12.
    if (Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
    return Value;
}

template <typename T>
std::optional<T> ParseFinite(std::string_view Text) {
    T Value{};
    auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (Error != std::errc() || End != Text.data() + Text.size() || !std::isfinite(Value))
        return std::nullopt;
    return Value;
}

} // namespace

std::string FormatFloat(double Value) {
    std::string Text = Shortest(Value);
    // Without this 5.0 would print as "5" and read back as an integer.
    if (Text.find_first_of(".e") == std::string::npos) Text += ".0";
    return Text;
}

std::string FormatSingle(float Value) {
    return Shortest(Value) + 's';
}

std::string FormatDate(double Value) {
    return Shortest(Value) + 'd';
}

std::string FormatCurrency(int64_t TenThousandths) {
    // Negated as unsigned, because the lowest int64_t has no positive counterpart.
    uint64_t Magnitude = TenThousandths < 0 ? 0 - static_cast<uint64_t>(TenThousandths)
                                            : static_cast<uint64_t>(TenThousandths);
    std::string Text = (TenThousandths < 0 ? "-" : "") + std::to_string(Magnitude / 10000);
    if (uint64_t Fraction = Magnitude % 10000) {
        // Adding 10000 keeps the leading zeros: for -500 the fraction 500 becomes "10500", then
        // "0500", then "05", and the result is "-0.05c".
        std::string Digits = std::to_string(10000 + Fraction).substr(1);
        Text += '.' + Digits.substr(0, Digits.find_last_not_of('0') + 1);
    }
    return Text + 'c';
}

std::optional<int64_t> ParseInteger(std::string_view Text) {
    if (!Text.empty() && Text[0] == '$') {
        auto Bits = ParseWhole<uint64_t>(Text.substr(1), 16);
        if (!Bits) return std::nullopt;
        // The bits are kept as they are, so "$FFFFFFFFFFFFFFFF" gives -1.
        return static_cast<int64_t>(*Bits);
    }
    return ParseWhole<int64_t>(Text);
}

std::optional<double> ParseFloat(std::string_view Text) {
    return ParseFinite<double>(Text);
}

std::optional<float> ParseSingle(std::string_view Text) {
    return ParseFinite<float>(Text);
}

std::optional<double> ParseDate(std::string_view Text) {
    return ParseFinite<double>(Text);
}

std::optional<int64_t> ParseCurrency(std::string_view Text) {
    // The sign is kept apart because a whole part of 0 can't carry it, as in "-0.05".
    bool Negative = !Text.empty() && Text[0] == '-';
    if (Negative) Text.remove_prefix(1);
    size_t Dot = Text.find('.');
    std::string_view Whole = Text.substr(0, Dot);
    std::string_view Fraction = Dot == std::string_view::npos ? "" : Text.substr(Dot + 1);
    if (Whole.empty() || Fraction.size() > 4) return std::nullopt;
    auto Units = ParseWhole<uint64_t>(Whole);
    auto Decimals = Fraction.empty() ? std::optional<uint64_t>(0) : ParseWhole<uint64_t>(Fraction);
    if (!Units || !Decimals || *Units > UINT64_MAX / 10000) return std::nullopt;
    // Scales the decimals to four places, so "1.5" gives 5000 here and a magnitude of 15000.
    for (size_t I = Fraction.size(); I < 4; ++I) *Decimals *= 10;
    uint64_t Magnitude = *Units * 10000 + *Decimals;
    uint64_t Limit = Negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (Magnitude > Limit) return std::nullopt;
    return Negative ? static_cast<int64_t>(0 - Magnitude) : static_cast<int64_t>(Magnitude);
}

} // namespace vesk
