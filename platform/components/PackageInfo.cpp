// The package information as a package carries it: text, one statement a line.
#include "vesk/components/Package.h"

#include <sstream>

namespace vesk {

namespace {

// Each condition also tries to read the operand, so a known verb without one, such as "requires"
// alone, fails its own branch, matches no other and ends in the final error.
void ReadStatement(const std::string& Verb, std::istringstream& Words, TPackageInfo& Info) {
    std::string Word;
    if (Verb == "requires" && Words >> Word) {
        Info.Requires.push_back(Word);
    } else if (Verb == "contains" && Words >> Word) {
        TPackageUnit& Unit = Info.Units.emplace_back(TPackageUnit{Word});
        // Marks may come in any order: "contains Forms weak main" sets both flags on the unit just
        // added.
        while (Words >> Word) {
            if (Word == "main")
                Unit.Main = true;
            else if (Word == "weak")
                Unit.Weak = true;
            else
                throw EPackageError("'" + Word + "' is not a mark of a unit (main, weak)");
        }
    } else if (Verb == "usage") {
        // Usages add up, over several lines too; "usage" with no word changes nothing.
        while (Words >> Word) {
            if (Word == "design")
                Info.DesignTime = true;
            else if (Word == "run")
                Info.RunTime = true;
            else
                throw EPackageError("'" + Word + "' is not a usage (design, run)");
        }
    } else if (Verb == "build" && Words >> Word && (Word == "explicit" || Word == "implicit")) {
        // A later build statement overrides an earlier one.
        Info.ExplicitBuild = Word == "explicit";
    } else {
        throw EPackageError("'" + Verb +
                            "' is not a statement (requires NAME, contains UNIT, usage, build)");
    }
}

} // namespace

void ReadPackageInfo(std::string_view Text, TPackageInfo& Info) {
    std::istringstream Lines{std::string(Text)};
    std::string Line;
    for (int Number = 1; std::getline(Lines, Line); ++Number) {
        std::istringstream Words(Line);
        std::string Verb;
        if (!(Words >> Verb)) continue;
        try {
            ReadStatement(Verb, Words, Info);
        } catch (const EPackageError& E) {
            throw EPackageError("line " + std::to_string(Number) + ": " + E.Message());
        }
    }
}

} // namespace vesk
