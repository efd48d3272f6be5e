#pragma once
// TSet: a small bit set over a named enumeration of at most 64 values, streamed by value names.
#include "vesk/components/Enumeration.h"

#include <cstdint>
#include <initializer_list>

namespace vesk {

template <class E>
class TSet {
    static_assert(TNamedEnum<E>, "a set's element type must be an enumeration with EnumNames");
    static_assert(EnumNamesOf<E>().size() <= 64, "a set holds at most 64 values");

public:
    TSet() = default;
    TSet(std::initializer_list<E> Values) {
        for (E Value : Values) Include(Value);
    }
    static TSet FromBits(uint64_t Bits) {
        TSet Result;
        Result.FBits = Bits & Mask();
        return Result;
    }

    bool Contains(E Value) const { return (FBits & Bit(Value)) != 0; }
    void Include(E Value) { FBits |= Bit(Value); }
    void Exclude(E Value) { FBits &= ~Bit(Value); }
    bool Empty() const { return FBits == 0; }
    uint64_t Bits() const { return FBits; }
    bool operator==(const TSet&) const = default;

private:
    // Values beyond the named ones are not members of any set.
    static uint64_t Bit(E Value) {
        auto Ordinal = static_cast<uint64_t>(Value);
        return Ordinal < EnumNamesOf<E>().size() ? uint64_t{1} << Ordinal : 0;
    }
    static uint64_t Mask() {
        size_t Count = EnumNamesOf<E>().size();
        return Count == 64 ? ~uint64_t{0} : (uint64_t{1} << Count) - 1;
    }

    uint64_t FBits = 0;
};

} // namespace vesk
