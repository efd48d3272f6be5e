#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace vesk::tool {

namespace {

// The length of the UTF-8 sequence at text[at], 0 when none starts there.
size_t Utf8Length(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; i++)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

std::string Hex(unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

bool NeedsQuotes(std::string_view text) {
    return text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
               auto byte = static_cast<unsigned char>(c);
               return byte <= ' ' || byte == 0x7F || c == '"' || c == '\\' || c == '=';
           });
}

// Control bytes escaped, nothing quoted: for a table's cells.
std::string Escaped(std::string_view text) {
    std::string quoted = Quoted(text);
    return quoted.substr(1, quoted.size() - 2);
}

} // namespace

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            out += "\\x" + Hex(byte, 2);
        else
            out += c;
    }
    return out + '"';
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        char c = text[at];
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            size_t length = Utf8Length(text, at);
            if (length == 0) {
                // Latin-1: U+0080 to U+00FF in two bytes.
                out += char(0xC0 | byte >> 6);
                out += char(0x80 | (byte & 0x3F));
                at++;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20)
            out += "\\u" + Hex(byte, 4);
        else
            out += c;
        at++;
    }
    return out + '"';
}

std::string WindowText(desktop::HWND window) {
    return "0x" + Hex(window, 8);
}

Record& Record::Text(std::string_view key, std::string_view value) {
    fields_.push_back({std::string(key), JsonString(value),
                       NeedsQuotes(value) ? Quoted(value) : std::string(value),
                       value.empty() ? "-" : Escaped(value)});
    return *this;
}

Record& Record::Number(std::string_view key, int64_t value) {
    std::string text = std::to_string(value);
    fields_.push_back({std::string(key), text, text, text});
    return *this;
}

Record& Record::Window(std::string_view key, desktop::HWND window) {
    std::string text = WindowText(window);
    fields_.push_back({std::string(key), std::to_string(window), text, text});
    return *this;
}

Record& Record::Flag(std::string_view key, bool value) {
    std::string text = value ? "true" : "false";
    fields_.push_back({std::string(key), text, text, text});
    return *this;
}

Record& Record::Texts(std::string_view key, const std::vector<std::string>& values) {
    std::string json = "[", text = "[";
    for (size_t i = 0; i < values.size(); i++) {
        json += (i ? "," : "") + JsonString(values[i]);
        text += (i ? " " : "") + (NeedsQuotes(values[i]) ? Quoted(values[i]) : values[i]);
    }
    fields_.push_back({std::string(key), json + "]", text + "]", text + "]"});
    return *this;
}

Record& Record::Unknown(std::string_view key) {
    fields_.push_back({std::string(key), "null", "-", "-"});
    return *this;
}

std::string Record::TextLine() const {
    std::string line = type_;
    for (const Field& field : fields_) line += " " + field.Key + "=" + field.Text;
    return line;
}

std::string Record::JsonLine() const {
    std::string line = "{\"type\":" + JsonString(type_);
    for (const Field& field : fields_) line += "," + JsonString(field.Key) + ":" + field.Json;
    return line + "}";
}

bool Output::Write(const std::string& line) {
    std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

bool Output::Line(const Record& record) {
    return Write(json_ ? record.JsonLine() : record.TextLine());
}

bool Output::Table(const std::vector<Record>& rows) {
    if (json_ || rows.empty()) {
        for (const Record& row : rows)
            if (!Line(row)) return false;
        return true;
    }
    std::vector<size_t> widths;
    for (const Record::Field& field : rows[0].fields_) widths.push_back(field.Key.size());
    for (const Record& row : rows)
        for (size_t i = 0; i < row.fields_.size() && i < widths.size(); i++)
            widths[i] = std::max(widths[i], row.fields_[i].Cell.size());
    auto line = [&](auto cell) {
        std::string text;
        for (size_t i = 0; i < widths.size(); i++) {
            std::string value = cell(i);
            text += i + 1 < widths.size() ? value + std::string(widths[i] + 2 - value.size(), ' ')
                                          : value;
        }
        return text;
    };
    std::string header = line([&](size_t i) {
        std::string key = rows[0].fields_[i].Key;
        std::transform(key.begin(), key.end(), key.begin(), ::toupper);
        return key;
    });
    if (!Write(header)) return false;
    for (const Record& row : rows)
        if (!Write(
                line([&](size_t i) { return i < row.fields_.size() ? row.fields_[i].Cell : ""; })))
            return false;
    return true;
}

} // namespace vesk::tool
