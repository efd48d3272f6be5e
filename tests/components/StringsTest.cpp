/*
 * Checks the string list: how SetText splits text into lines, how Text joins them again, and how
 * adding, deleting, searching and assigning behave at their edges. The splitting rules are a table
 * of cases run by one parameterized test; the rest are single tests on small lists. Joining and
 * splitting are not exact inverses, and several cases pin where they differ.
 */
#include "vesk/components/Strings.h"
#include "vesk/components/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vesk;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Copies the lines out by Count and index, so the matchers can compare them as a plain vector.
std::vector<std::string> Lines(const TStrings& S) {
    std::vector<std::string> Result;
    for (int I = 0; I < S.Count(); ++I) Result.push_back(S[I]);
    return Result;
}

struct TTextCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Lines;
};
// Makes GoogleTest show the case's name in place of its raw bytes.
void PrintTo(const TTextCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class SetTextTest : public testing::TestWithParam<TTextCase> {};

TEST_P(SetTextTest, SplitsIntoLines) {
    TStringList List;
    // SetText must replace what is there; in the Empty case this line would otherwise survive.
    List.Add("left over");
    List.SetText(GetParam().Text);
    EXPECT_THAT(Lines(List), ElementsAreArray(GetParam().Lines));
}

using namespace std::string_literals;

// CR, LF and CR LF each end one line, but LF CR counts as two breaks and leaves an empty line
// between. A break at the very end adds no line, and a NUL ends the text. Cases with a NUL use the
// s suffix, without which the literal would already stop there.
INSTANTIATE_TEST_SUITE_P(
    Strings, SetTextTest,
    testing::Values(
        TTextCase{"Empty", "", {}}, TTextCase{"OneLineNoBreak", "abc", {"abc"}},
        TTextCase{"CrLf", "a\r\nb", {"a", "b"}}, TTextCase{"LoneCr", "a\rb", {"a", "b"}},
        TTextCase{"LoneLf", "a\nb", {"a", "b"}},
        TTextCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        TTextCase{"TrailingCrLfAddsNoLine", "a\r\nb\r\n", {"a", "b"}},
        TTextCase{"TrailingLoneCr", "a\r", {"a"}}, TTextCase{"TrailingLoneLf", "a\n", {"a"}},
        TTextCase{"OnlyABreak", "\r\n", {""}}, TTextCase{"EmptyLinesKept", "\n\n", {"", ""}},
        TTextCase{"DoubleBreakAtEnd", "a\r\n\r\n", {"a", ""}},
        TTextCase{"NulEndsText", "ab\0cd\r\nef"s, {"ab"}},
        TTextCase{"NulAfterBreak", "ab\r\n\0cd"s, {"ab"}}, TTextCase{"NulFirst", "\0abc"s, {}},
        TTextCase{"MixedBreaks", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        TTextCase{"HighBytesKept", "\xe4\xff", {"\xe4\xff"}}),
    [](const auto& Info) { return Info.param.Name; });

TEST(Strings, TextEndsEveryLineWithCrLf) {
    TStringList List{"a", "", "b"};
    EXPECT_EQ(List.Text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(TStringList().Text(), "");
}

// A line may hold breaks and NULs, and Text does not escape them. Passing this result to SetText
// would give "x", "y" and "nul", not the two lines added.
TEST(Strings, TextKeepsBytesOfLinesAsTheyAre) {
    TStringList List;
    List.Add("x\ny");
    List.Add("nul\0in"s);
    EXPECT_EQ(List.Text(), "x\ny\r\nnul\0in\r\n"s);
}

TEST(Strings, AddReturnsIndexAndKeepsDuplicatesInOrder) {
    TStringList List;
    EXPECT_EQ(List.Add("b"), 0);
    EXPECT_EQ(List.Add("a"), 1);
    EXPECT_EQ(List.Add("b"), 2);
    EXPECT_THAT(Lines(List), ElementsAre("b", "a", "b"));
}

TEST(Strings, IndexOutOfBoundsRaisesListError) {
    TStringList List{"a", "b"};
    // With two lines the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int Index : {-1, 2, 5}) {
        try {
            (void)List[Index];
            ADD_FAILURE() << Index;
        } catch (const EListError& E) {
            EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Index) + ")");
        }
    }
    EXPECT_THROW(List.Delete(2), EListError);
    EXPECT_THROW(List.Insert(3, "x"), EListError);
    EXPECT_THROW((void)List.Strings(-1), EListError);
}

TEST(Strings, DeleteClearIndexOf) {
    TStringList List{"Alpha", "beta", "gamma"};
    List.Delete(1);
    EXPECT_THAT(Lines(List), ElementsAre("Alpha", "gamma"));
    // The search ignores case: "alpha" finds "Alpha".
    EXPECT_EQ(List.IndexOf("alpha"), 0);
    EXPECT_EQ(List.IndexOf("beta"), -1);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

TEST(Strings, AssignCopiesLinesAndRefusesOtherClasses) {
    TStringList Source{"1", "2"}, Target{"x"};
    Target.Assign(Source);
    EXPECT_THAT(Lines(Target), ElementsAre("1", "2"));
    // Assigning a list to itself must keep its lines; clearing the target before copying would
    // lose them.
    Target.Assign(Target);
    EXPECT_EQ(Target.Count(), 2);
    TPersistent Other;
    try {
        Target.Assign(Other);
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Cannot assign a TPersistent to a TStringList");
    }
}

} // namespace
