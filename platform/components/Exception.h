#pragma once

// The framework's exception hierarchy. The library's guards catch Exception and its descendants
// only; every message is complete as it stands, positions included.

#include <exception>
#include <string>
#include <utility>

namespace vesk {

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : Text(std::move(Message)) {}
    const std::string& Message() const { return Text; }
    const char* what() const noexcept override { return Text.c_str(); }

private:
    std::string Text;
};

// "List index out of bounds (%d)"
class EListError : public Exception {
public:
    using Exception::Exception;
};

class EFilerError : public Exception {
public:
    using Exception::Exception;
};

// Names the offset (binary stream) or line (text) where reading failed.
class EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// "Class TFoo not found"
class EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// Names the line: "... on line N"
class EParserError : public Exception {
public:
    using Exception::Exception;
};

} // namespace vesk
