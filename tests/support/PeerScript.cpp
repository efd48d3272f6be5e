/*
 * Turns the input's bytes into lines and a line into a verb with arguments. LineReader gathers
 * chunks from ReadInput until a newline completes a line, and ParseCommand splits it at spaces,
 * decoding each value only after the split, so an escaped space stays inside its word.
 */
#include "PeerScript.h"

#include "PeerInput.h"
#include "PercentCode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vesk::test {

std::string PeerCommand::Text(const char* Key, std::string Default) const {
    auto Found = Args.find(Key);
    return Found == Args.end() ? Default : Found->second;
}

long long PeerCommand::Number(const char* Key, long long Default) const {
    auto Found = Args.find(Key);
    if (Found == Args.end()) return Default;
    // Unsigned words keep all 64 bits: a claimed sender may be any.
    const char* Begin = Found->second.c_str();
    char* End = nullptr;
    // 18446744073709551615 comes back as -1 with its bits intact, where strtoll would stop at the
    // largest signed value. Base 0 also reads a leading 0 as octal.
    long long Value = *Begin == '-' ? std::strtoll(Begin, &End, 0)
                                    : static_cast<long long>(std::strtoull(Begin, &End, 0));
    // An empty value also leaves End at the terminator, so it needs its own test.
    if (Found->second.empty() || *End) {
        std::fprintf(stderr, "peer: %s=%s is not a number\n", Key, Found->second.c_str());
        std::exit(2);
    }
    return Value;
}

PeerCommand ParseCommand(std::string_view Line) {
    PeerCommand Command;
    size_t At = 0;
    auto NextWord = [&] {
        while (At < Line.size() && Line[At] == ' ') ++At;
        size_t End = std::min(Line.find(' ', At), Line.size());
        std::string_view Word = Line.substr(At, End - At);
        At = End;
        return Word;
    };
    Command.Verb = NextWord();
    bool Carries = Command.Verb == "repeat" || Command.Verb == "on";
    for (std::string_view Word = NextWord(); !Word.empty(); Word = NextWord()) {
        size_t Eq = std::min(Word.find('='), Word.size());
        Command.Args[std::string(Word.substr(0, Eq))] =
            Unescape(Word.substr(std::min(Eq + 1, Word.size())));
        // The carried command stays undecoded for its own parse: "repeat n=3 pump ms=5" gives n=3
        // and Rest " pump ms=5".
        if (Carries) {
            Command.Rest = Line.substr(At);
            break;
        }
    }
    return Command;
}

bool LineReader::Next(std::string& Line) {
    if (FKept.empty()) return Fresh(Line, false);
    Line = std::move(FKept.front());
    FKept.pop_front();
    return true;
}

bool LineReader::Fresh(std::string& Line, bool Block) {
    for (;;) {
        if (size_t Eol = FBuffer.find('\n'); Eol != std::string::npos) {
            Line = FBuffer.substr(0, Eol);
            FBuffer.erase(0, Eol + 1);
            return true;
        }
        // Checked after the buffer, so complete lines that came before the end are still handed
        // out.
        if (FEnded) return false;
        InputState State = ReadInput(FBuffer, Block);
        if (State == InputState::Ended) FEnded = true;
        if (State == InputState::None) return false;
    }
}

} // namespace vesk::test
