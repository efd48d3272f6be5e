#pragma once
// What vesk prints: records of a type and named fields, one a line. As text a record reads
// "type key=value ...", a value quoted with C escapes when it needs to be; with --json it is one
// JSON object, {"type": ..., "key": value, ...}. Tables (windows, sessions) print as aligned
// columns in text. Bytes that are not UTF-8 appear in JSON as the Latin-1 characters of their
// values.
#include "vesk/desktop/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::tool {

class Record {
public:
    explicit Record(std::string_view Type) : type_(Type) {}

    Record& Text(std::string_view Key, std::string_view Value);
    Record& Number(std::string_view Key, int64_t Value);
    // 0x0001002a as text, a number in JSON.
    Record& Window(std::string_view Key, desktop::HWND Window);
    Record& Flag(std::string_view Key, bool Value);
    Record& Texts(std::string_view Key, const std::vector<std::string>& Values);
    // Not known: "-" as text, null in JSON.
    Record& Unknown(std::string_view Key);

    std::string TextLine() const;
    std::string JsonLine() const;
    const std::string& Type() const { return type_; }

private:
    struct Field {
        std::string Key, Json, Text, Cell;
    };
    friend class Output;

    std::string type_;
    std::vector<Field> fields_;
};

class Output {
public:
    explicit Output(bool Json) : json_(Json) {}

    // Writes one line at once, even into a pipe. False once standard output is closed.
    bool Line(const Record& Line);
    // Records of one shape: aligned columns under their keys as text, JSON lines otherwise.
    bool Table(const std::vector<Record>& Rows);
    bool Json() const { return json_; }

private:
    bool Write(const std::string& Line);
    bool json_;
};

// "text" with C escapes for quotes, backslashes and control bytes.
std::string Quoted(std::string_view Text);
// A JSON string literal of the bytes of text.
std::string JsonString(std::string_view Text);
// "0x0001002a".
std::string WindowText(desktop::HWND Window);

} // namespace vesk::tool
