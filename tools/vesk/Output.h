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
    explicit Record(std::string_view type) : type_(type) {}

    Record& Text(std::string_view key, std::string_view value);
    Record& Number(std::string_view key, int64_t value);
    // 0x0001002a as text, a number in JSON.
    Record& Window(std::string_view key, desktop::HWND window);
    Record& Flag(std::string_view key, bool value);
    Record& Texts(std::string_view key, const std::vector<std::string>& values);
    // Not known: "-" as text, null in JSON.
    Record& Unknown(std::string_view key);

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
    explicit Output(bool json) : json_(json) {}

    // Writes one line at once, even into a pipe. False once standard output is closed.
    bool Line(const Record& record);
    // Records of one shape: aligned columns under their keys as text, JSON lines otherwise.
    bool Table(const std::vector<Record>& rows);
    bool Json() const { return json_; }

private:
    bool Write(const std::string& line);
    bool json_;
};

// "text" with C escapes for quotes, backslashes and control bytes.
std::string Quoted(std::string_view text);
// A JSON string literal of the bytes of text.
std::string JsonString(std::string_view text);
// "0x0001002a".
std::string WindowText(desktop::HWND window);

} // namespace vesk::tool
