#pragma once

// Conversion between the classic binary component stream and its text form:
//
//   object Name: TClass
//     Prop = Value
//     object Child: TChild
//     end
//   end
//
// Both read from the position of Input and append at the position of Output. What the printer
// writes, the compiler turns back into the same bytes, and the other way round.

#include "vesk/Export.h"
#include "vesk/components/Stream.h"

namespace vesk {

// Raises EReadError naming the offset of a malformed or truncated stream.
VESK_API void ObjectBinaryToText(TStream& Input, TStream& Output);
// Raises EParserError naming the line of a malformed text.
VESK_API void ObjectTextToBinary(TStream& Input, TStream& Output);

} // namespace vesk
