#pragma once

// The value-type tags of the classic binary component stream, and the limits that every reader of
// outside streams and texts enforces.

#include <cstdint>

namespace vesk {

enum TValueType : uint8_t {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble
};

// Flags of a component header: the header then starts with one byte 0xF0 | flags, followed by
// the child position as an integer when ffChildPos is set.
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// Objects, lists and collections nest at most this deep; deeper input is malformed.
inline constexpr int MaxNestingDepth = 64;

// Longest string, binary block or wide string a stream may hold, in bytes or code units.
inline constexpr uint32_t MaxValueLength = 0x7FFFFFFF;

} // namespace vesk
