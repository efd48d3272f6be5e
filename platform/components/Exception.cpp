/*
 * Composes each exception's full message at construction, position included, so that a handler can
 * show it as it stands.
 */
#include "vesk/components/Exception.h"

#include <utility>

namespace vesk {

Exception::Exception(std::string Message) : FMessage(std::move(Message)) {}

EListError::EListError(int Index)
    : Exception("List index out of bounds (" + std::to_string(Index) + ")") {}

// "Invalid value" at 12 becomes "Invalid value at offset 12"; FReason keeps the text without the
// offset.
EReadError::EReadError(std::string_view Message, int64_t Offset)
    : EFilerError(std::string(Message) + " at offset " + std::to_string(Offset)), FOffset(Offset),
      FReason(Message) {}

EClassNotFound::EClassNotFound(std::string_view ClassName)
    : EFilerError("Class " + std::string(ClassName) + " not found") {}

// For readers that know the line; the other constructor gives no position.
EClassNotFound::EClassNotFound(std::string_view ClassName, int Line)
    : EFilerError("Class " + std::string(ClassName) + " not found on line " +
                  std::to_string(Line)) {}

EParserError::EParserError(std::string_view Message, int Line)
    : Exception(std::string(Message) + " on line " + std::to_string(Line)) {}

} // namespace vesk
