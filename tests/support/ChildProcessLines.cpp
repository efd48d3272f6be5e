// What every platform's ChildProcess shares: the lines it has read, and the words of a line.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk::test {

// Every line looked at moves next_ forward, the skipped ones too, so a later call starts just
// after the last match and never returns a line twice.
std::string ChildProcess::WaitLine(std::string_view Prefix, std::chrono::milliseconds Timeout) {
    auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        while (next_ < lines_.size()) {
            const std::string& Line = lines_[next_++];
            if (Line.starts_with(Prefix)) return Line;
        }
        auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left <= 0ms) break;
        // Waiting in slices of at most 50 ms keeps the deadline checked. The end of output stops
        // the loop early only once no unread line is left.
        if (!ReadSome(std::min(Left, 50ms)) && eof_ && next_ == lines_.size()) break;
    }
    ADD_FAILURE() << "peer did not print a line starting with '" << Prefix << "'";
    return {};
}

std::string Field(std::string_view Line, std::string_view Key) {
    std::string Needle = std::string(Key) + "=";
    for (size_t At = 0; (At = Line.find(Needle, At)) != std::string_view::npos;
         At += Needle.size()) {
        // A match inside a longer word does not count: for "id" in "pid=7 id=3", the hit at offset
        // 1 follows 'p' and is passed over, and the result is "3".
        if (At != 0 && Line[At - 1] != ' ') continue;
        size_t Begin = At + Needle.size();
        size_t End = Line.find(' ', Begin);
        return std::string(Line.substr(Begin, End == std::string_view::npos ? End : End - Begin));
    }
    return {};
}

} // namespace vesk::test
