#pragma once
// The framework's exception hierarchy. Library guards catch Exception and its descendants only;
// anything else passes through them.
#include "vesk/Export.h"
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vesk {

class VESK_API Exception : public std::exception {
public:
    explicit Exception(std::string Message);
    const std::string& Message() const { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// An index outside a list: "List index out of bounds (5)".
class VESK_API EListError : public Exception {
public:
    explicit EListError(int Index);
};

// A component naming or ownership rule broken: "A component named Button1 already exists".
class VESK_API EComponentError : public Exception {
public:
    using Exception::Exception;
};

// Streaming and form-file errors.
class VESK_API EFilerError : public Exception {
public:
    using Exception::Exception;
};

// Malformed or truncated input. The position form names the byte offset of a binary stream:
// "Stream read error at offset 12".
class VESK_API EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
    EReadError(std::string_view Message, int64_t Offset);
    // The offset that the message names, -1 when it names none, and the message without it.
    int64_t Offset() const { return FOffset; }
    const std::string& Reason() const { return FOffset < 0 ? Message() : FReason; }

private:
    int64_t FOffset = -1;
    std::string FReason;
};

// A stream names a class nobody registered: "Class TFoo not found".
class VESK_API EClassNotFound : public EFilerError {
public:
    explicit EClassNotFound(std::string_view ClassName);
    // Read from a text form: "Class TFoo not found on line 4".
    EClassNotFound(std::string_view ClassName, int Line);
};

// Malformed text form: "Unterminated string on line 3".
class VESK_API EParserError : public Exception {
public:
    using Exception::Exception;
    EParserError(std::string_view Message, int Line);
};

} // namespace vesk
