#pragma once
// The command language of the test peer (Peer.cpp): one command a line, a verb and then words of
// key=value whose values carry any byte as %XX (PercentCode.h). "repeat n=N COMMAND" and
// "on msg=NAME COMMAND" carry the rest of their line, another command. Every command ends with one
// line "done VERB ..." that gives its outcome as key=value words.
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace vesk::test {

struct PeerCommand {
    std::string Verb;
    std::map<std::string, std::string> Args;
    std::string Rest; // the command that repeat and on carry

    bool Has(const char* Key) const { return Args.contains(Key); }
    // The value of Key, or Default when the command has none.
    std::string Text(const char* Key, std::string Default = "") const;
    // The value of Key as a number (decimal, 0x hex; unsigned ones as their 64 bits), or Default
    // when the command has none. A value that is not a number ends the peer: the script is wrong.
    long long Number(const char* Key, long long Default = 0) const;
};

PeerCommand ParseCommand(std::string_view Line);

// Standard input, line by line. A procedure that waits for "release" keeps the other lines it
// reads for the main loop.
class LineReader {
public:
    // The next line, kept ones first; false when none is complete yet or the input has ended.
    bool Next(std::string& Line);
    // The next line not read before, waiting for one when Block; false when the input ended.
    bool Fresh(std::string& Line, bool Block);
    void Keep(std::string Line) { FKept.push_back(std::move(Line)); }
    bool Ended() const { return FEnded; }

private:
    std::deque<std::string> FKept;
    std::string FBuffer;
    bool FEnded = false;
};

} // namespace vesk::test
