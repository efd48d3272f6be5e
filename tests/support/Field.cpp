/*
 * Looks a key up in a line of space-separated words and returns the text up to the next space; a
 * hit counts only where a word starts.
 */
#include "ChildProcess.h"

namespace vesk::test {

std::string Field(std::string_view Line, std::string_view Key) {
    std::string Needle = std::string(Key) + "=";
    for (size_t At = 0; (At = Line.find(Needle, At)) != std::string_view::npos;
         At += Needle.size()) {
        if (At != 0 && Line[At - 1] != ' ') continue;
        size_t Begin = At + Needle.size();
        size_t End = Line.find(' ', Begin);
        return std::string(Line.substr(Begin, End == std::string_view::npos ? End : End - Begin));
    }
    return {};
}

} // namespace vesk::test
