#pragma once
// Enumerations opt in to streaming by a free function found by argument-dependent lookup that
// gives the value names by ordinal:
//   enum TAlign : uint8_t { alNone, alTop };
//   constexpr std::array<std::string_view, 2> EnumNames(TAlign) { return {"alNone", "alTop"}; }
#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace vesk {

template <class E>
concept TNamedEnum = std::is_enum_v<E> && requires(E Value) {
    { EnumNames(Value) } -> std::convertible_to<std::span<const std::string_view>>;
};

namespace detail {
template <TNamedEnum E>
inline constexpr auto EnumNameTable = EnumNames(E{});
} // namespace detail

// The value names of E, by ordinal; they live as long as the program.
template <TNamedEnum E>
constexpr std::span<const std::string_view> EnumNamesOf() {
    return detail::EnumNameTable<E>;
}

} // namespace vesk
