// Wide strings and wide characters: stored as the classic writer stores them, printed as UTF-8
// with codes for what does not print, and read back into the same code units; byte strings keep
// their bytes through the same text.
#include "StreamForms.h"
#include "Utf8.h"
#include "vesk/components/Reader.h"
#include "vesk/components/ValueType.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {
namespace {

// Title has no default and is stored even when empty. Mark and Caption have one, so an untouched
// object leaves them out of the stream, which keeps the expected texts short.
class TGreeting : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        // Built on the first call and shared from then on, so that ClassType and the registration
        // hand out the same class object.
        static const TClass Class = TClass::Of<TGreeting, TComponent>("TGreeting")
                                        .Property("Title", &TGreeting::Title)
                                        .Property("Mark", &TGreeting::Mark, u'*')
                                        .Property("Caption", &TGreeting::Caption, "");
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    std::u16string Title;
    char16_t Mark = u'*';
    std::string Caption;
};

class WideStringsTest : public testing::Test {
protected:
    // The readers find a class by the name in the stream, so it must be registered before a test
    // reads one. This runs before each test, so RegisterClass meets the same class repeatedly in
    // one process.
    void SetUp() override { RegisterClass<TGreeting>(); }
};

// Writes each unit low byte first whatever the machine's own order is: U+20AC becomes AC 20.
// Surrogates get no special treatment, so a lone one can be stored too.
std::string Utf16Bytes(std::u16string_view Units) {
    std::string Bytes;
    for (char16_t Unit : Units)
        Bytes += {static_cast<char>(Unit & 0xFF), static_cast<char>(Unit >> 8)};
    return Bytes;
}

// A four-byte count, low byte first: 300 becomes 2C 01 00 00. N has to fit in 32 bits.
std::string Length(size_t N) {
    return Bytes({int(N & 0xFF), int(N >> 8 & 0xFF), int(N >> 16 & 0xFF), int(N >> 24)});
}

// The length counts code units, not bytes, so "ab" is stored with length 2 and four bytes of
// content.
std::string WString(std::u16string_view Units) {
    return char(vaWString) + Length(Units.size()) + Utf16Bytes(Units);
}

std::string Utf8String(const std::string& Bytes) {
    return char(vaUTF8String) + Length(Bytes.size()) + Bytes;
}

struct TWideCase {
    const char* Name;
    std::u16string Value;
    std::string Stored; // the tagged value in the stream
    std::string Text;   // as the text form spells it
    // False where the spelling does not show that the string was wide, as with 'Hello' or #133.
    // Such a text compiles to different bytes, yet the property still reads back the same value.
    bool Exact;         // the text compiles back to the same bytes
};

TEST_F(WideStringsTest, WideStringsTakeTheShorterOfUtf8AndUtf16AndPrintAsUtf8) {
    const TWideCase Cases[] = {
        {"empty", u"", WString(u""), "''", false},
        {"ASCII", u"Hello", Utf8String("Hello"), "'Hello'", false},
        {"quote", u"It's", Utf8String("It's"), "'It''s'", false},
        {"control", u"a\tb", Utf8String("a\tb"), "'a'#9'b'", false},
        {"mostly ASCII", u"caf\u00E9", Utf8String("caf\u00E9"), "'caf\u00E9'", true},
        {"one Latin-1 letter", u"\u00E9", WString(u"\u00E9"), "'\u00E9'", true},
        {"CJK", u"\u65E5\u672C", WString(u"\u65E5\u672C"), "'\u65E5\u672C'", true},
        {"surrogate pair", u"\U0001F600", WString(u"\U0001F600"), "'\U0001F600'", true},
        {"C1 control", u"\u0085", WString(u"\u0085"), "#133", false},
        {"line separator", u"a\u2028", WString(u"a\u2028"), "'a'#8232", true},
        {"line separator in UTF-8", u"ab\u2028", Utf8String("ab\u2028"), "'ab'#8232", true},
        {"C1 control in UTF-8", u"abc\u0085", Utf8String("abc\u0085"), "'abc'#133", false},
        {"lone surrogate", u"\xD800x", WString(u"\xD800x"), "#55296'x'", true},
        {"NUL", std::u16string(1, u'\0'), Utf8String(std::string(1, '\0')), "#0", false},
    };
    for (const TWideCase& C : Cases) {
        TGreeting Greeting(nullptr);
        Greeting.Title = C.Value;
        std::string Binary = ToBinary(Greeting);
        EXPECT_NE(Binary.find(StoredProperty("Title", C.Stored)), std::string::npos) << C.Name;
        std::string Text = BinaryToText(Binary);
        // Comparing the whole text also shows that Mark and Caption were left out at their
        // defaults.
        EXPECT_EQ(Text, "object TGreeting\n  Title = " + C.Text + "\nend\n") << C.Name;
        // Comparing the two truth values makes the inexact cases count as well: if one began to
        // compile to identical bytes, this would fail.
        EXPECT_EQ(TextToBinary(Text) == Binary, C.Exact) << C.Name;
        EXPECT_EQ(ThroughText(Greeting)->Title, C.Value) << C.Name;
    }
}

TEST_F(WideStringsTest, WideCharactersAreOneUnitStrings) {
    const TWideCase Cases[] = {
        {"ASCII", u"A", Utf8String("A"), "'A'", false},
        {"NUL", std::u16string(1, u'\0'), Utf8String(std::string(1, '\0')), "#0", false},
        {"quote", u"'", Utf8String("'"), "''''", false},
        {"Latin-1", u"\u00E9", WString(u"\u00E9"), "'\u00E9'", true},
        {"euro", u"\u20AC", WString(u"\u20AC"), "'\u20AC'", true},
        {"lone surrogate", u"\xDC00", WString(u"\xDC00"), "#56320", true},
    };
    for (const TWideCase& C : Cases) {
        TGreeting Greeting(nullptr);
        Greeting.Mark = C.Value[0];
        std::string Binary = ToBinary(Greeting);
        EXPECT_NE(Binary.find(StoredProperty("Mark", C.Stored)), std::string::npos) << C.Name;
        std::string Text = BinaryToText(Binary);
        // Searches for the line instead of comparing the whole text, because the empty Title is
        // stored and printed too.
        EXPECT_NE(Text.find("\n  Mark = " + C.Text + "\n"), std::string::npos) << C.Name << Text;
        // Only Mark's bytes are looked for. The empty Title does not compile back to its own
        // bytes, so comparing whole streams would give false in each case.
        bool Exact = TextToBinary(Text).find(StoredProperty("Mark", C.Stored)) != std::string::npos;
        EXPECT_EQ(Exact, C.Exact) << C.Name;
        EXPECT_EQ(ThroughText(Greeting)->Mark, C.Value[0]) << C.Name;
    }
}

// Byte strings print their bytes; those that are UTF-8 come back as wide strings, which a byte
// string property takes as the same UTF-8.
TEST_F(WideStringsTest, ByteStringsKeepTheirBytesThroughTheText) {
    struct Case {
        const char* Name;
        std::string Value;
    } Cases[] = {
        {"UTF-8", "caf\u00E9"},
        {"one UTF-8 letter", "\u00E9"},
        {"Latin-1", "caf\xE9"},
        {"UTF-8 and Latin-1", "\u00E9\x01\xE9"},
        {"UTF-8 split over lines", "a" + std::string(40, 'x') +
                                       [] {
                                           // With 41 single-byte letters in front, 11 two-byte
                                           // letters reach byte 63, so a break after 64 bytes
                                           // would cut the next letter in two.
                                           std::string S;
                                           for (int I = 0; I < 40; ++I) S += "\u00E9";
                                           return S;
                                       }()},
        {"code above 255 spelt in UTF-8", "\u20AC"},
    };
    for (const Case& C : Cases) {
        TGreeting Greeting(nullptr);
        Greeting.Caption = C.Value;
        EXPECT_EQ(ThroughText(Greeting)->Caption, C.Value) << C.Name;
    }
}

// A printed text is what it prints again, and gives back the value it was printed from: the
// reading of a string's spelling (UTF-8 when every quoted part is) decides how each string prints.
TEST_F(WideStringsTest, APrintedTextPrintsItselfAgain) {
    // A case fills either Caption or Title, so bytes and code units are tried apart. The values
    // mix characters that print as codes with ones that print as themselves, since one part can
    // change how the rest of the string is read.
    struct Case {
        const char* Name;
        std::string Caption;
        std::u16string Title;
    } Cases[] = {
        {"DEL beside UTF-8", "F\x7F\xEF\xBB\xBF", u""},
        {"DEL alone", "a\x7F", u""},
        {"a C1 control in UTF-8", "\xC2\x80", u""},
        {"a C1 control beside a letter in UTF-8", "\u00E9\xC2\x85", u""},
        {"a line separator in UTF-8", "a\u2028\u00E9", u""},
        {"UTF-8 then a lone continuation", "\u00E9\x80", u""},
        {"Latin-1", "caf\xE9", u""},
        {"Latin-1 with a C1 byte", "\xE9\x80", u""},
        {"a wide C1 control", "", u"\u0080"},
        {"a wide DEL", "", u"a\x7F"},
    };
    for (const Case& C : Cases) {
        TGreeting Greeting(nullptr);
        Greeting.Caption = C.Caption;
        Greeting.Title = C.Title;
        std::string Text = BinaryToText(ToBinary(Greeting));
        EXPECT_EQ(BinaryToText(TextToBinary(Text)), Text) << C.Name;
        // The text as a whole must be well-formed UTF-8 even when Caption is not; a stray byte has
        // to appear as a code and not in quotes.
        EXPECT_TRUE(FromUtf8(Text).has_value()) << C.Name;
        auto Read = ThroughText(Greeting);
        EXPECT_EQ(Read->Caption, C.Caption) << C.Name;
        EXPECT_EQ(Read->Title, C.Title) << C.Name;
    }
}

TEST_F(WideStringsTest, LongWideStringsSplitBetweenCharacters) {
    // The single "a" shifts the surrogate pairs to odd positions: 31 pairs reach unit 63, so a
    // break after 64 units would separate the halves of the next pair.
    std::u16string Value = u"a";
    for (int I = 0; I < 100; ++I) Value += u"\U0001F600";
    TGreeting Greeting(nullptr);
    Greeting.Title = Value;
    std::string Text = BinaryToText(ToBinary(Greeting));
    EXPECT_NE(Text.find("' +\n    '"), std::string::npos);
    EXPECT_TRUE(FromUtf8(Text).has_value());
    EXPECT_EQ(FromBinary<TGreeting>(TextToBinary(Text))->Title, Value);
}

TEST_F(WideStringsTest, FormFilesHoldThem) {
    TGreeting Greeting(nullptr);
    // The codes D83D and DE00 are the two halves of U+1F600 and must join into one character. They
    // follow the quoted part directly, so quotes and codes form one string.
    ReadForm("object G: TGreeting\n"
             "  Title = 'Gr\u00FC\u00DFe '#$D83D#$DE00\n"
             "  Mark = #8364\n"
             "end\n",
             Greeting);
    EXPECT_EQ(Greeting.Title, u"Gr\u00FC\u00DFe \U0001F600");
    EXPECT_EQ(Greeting.Mark, u'\u20AC');
    // Writing gives the canonical spelling: the pair comes out as one character inside the quotes
    // and #8364 as the euro sign.
    EXPECT_EQ(WriteForm(Greeting), "object G: TGreeting\n"
                                   "  Title = 'Gr\u00FC\u00DFe \U0001F600'\n"
                                   "  Mark = '\u20AC'\n"
                                   "end\n");
}

// Each string tag read as bytes and as code units.
TEST(WideStringReading, EachTagAsBytesAndAsUnits) {
    // Read as units, a byte string maps each byte to the code unit of the same number, and content
    // tagged as UTF-8 that is malformed is read the same way, so a cut-off C3 becomes U+00C3. Read
    // as bytes, UTF-16 turns into UTF-8, with "?" for a lone surrogate.
    struct Case {
        const char* Name;
        std::string Stored;
        std::string AsBytes;
        std::u16string AsUnits;
    } Cases[] = {
        {"byte string", Bytes({vaString, 4}) + "caf\xE9", "caf\xE9", u"caf\u00E9"},
        {"UTF-8", Utf8String("caf\u00E9"), "caf\u00E9", u"caf\u00E9"},
        {"UTF-8 that is not", Utf8String("caf\xE9"), "caf\xE9", u"caf\u00E9"},
        {"UTF-8 cut inside a character", Utf8String("caf\xC3"), "caf\xC3", u"caf\u00C3"},
        {"UTF-16", WString(u"caf\u00E9"), "caf\u00E9", u"caf\u00E9"},
        {"UTF-16 with a lone surrogate", WString(u"a\xD800"), "a?", u"a\xD800"},
    };
    for (const Case& C : Cases) {
        // Reading uses up the value, so each of the two calls gets a stream of its own.
        TStringStream AsBytes(C.Stored), AsUnits(C.Stored);
        EXPECT_EQ(TReader(AsBytes).ReadString(), C.AsBytes) << C.Name;
        EXPECT_EQ(TReader(AsUnits).ReadWideString(), C.AsUnits) << C.Name;
    }
}

TEST(Utf8, OnlyWellFormedUtf8Decodes) {
    // An empty optional stands for refused input. The refused sequences include ED A0 80, which
    // would spell the surrogate U+D800, and F4 90 80 80, which would be U+110000, one past the
    // highest code point. The literal for C3 followed by "a" is split because the letter is a hex
    // digit and would join the escape.
    struct Case {
        const char* Name;
        std::string Bytes;
        std::optional<std::u16string> Units;
    } Cases[] = {
        {"ASCII", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"overlong", "\xC0\x80", std::nullopt},
        {"overlong three bytes", "\xE0\x80\x80", std::nullopt},
        {"surrogate", "\xED\xA0\x80", std::nullopt},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"cut", "a\xE2\x82", std::nullopt},
        {"lone continuation", "\x80", std::nullopt},
        {"continuation missing",
         "\xC3"
         "a",
         std::nullopt},
        {"five bytes", "\xF8\x88\x80\x80\x80", std::nullopt},
    };
    for (const Case& C : Cases) EXPECT_EQ(FromUtf8(C.Bytes), C.Units) << C.Name;
}

// A TGreeting "G" whose properties are the given bytes.
std::string GreetingStream(const std::string& Properties) {
    // The header takes 16 bytes, so the first property's name starts at 16. For Title the tag is
    // then at 22 and the length at 23; for Mark, one letter shorter, the tag is at 21.
    return "TPF0" + Bytes({9}) + "TGreeting" + Bytes({1}) + "G" + Properties + Bytes({0, 0});
}

TEST_F(WideStringsTest, MalformedValuesNameTheirPlace) {
    // The cuts leave less content than the length promises. The first keeps 12 bytes of the
    // property, which is name, tag, length and one content byte, so with the two closing zeros 3
    // bytes remain where 8 are needed. Values of the wrong type are complete, and their errors
    // name the property and the offset of its tag.
    struct Case {
        const char* Name;
        std::string Binary;
        std::string Message;
    } Cases[] = {
        {"wide string cut in half",
         GreetingStream(StoredProperty("Title", WString(u"abcd")).substr(0, 12)),
         "Invalid length 4 at offset 23"},
        {"wide string of an odd byte count",
         GreetingStream(StoredProperty("Title", Bytes({vaWString, 2, 0, 0, 0, 'a', 0, 'b'})))
             .substr(0, 30),
         "Invalid length 2 at offset 23"},
        {"UTF-8 string longer than the stream",
         GreetingStream(StoredProperty("Title", Utf8String("ab"))).substr(0, 28),
         "Invalid length 2 at offset 23"},
        {"wide string of a number", GreetingStream(StoredProperty("Title", Bytes({vaInt8, 1}))),
         "Error reading G.Title: Invalid property value at offset 22"},
        {"wide character of two", GreetingStream(StoredProperty("Mark", WString(u"ab"))),
         "Error reading G.Mark: Invalid property value at offset 21"},
        {"wide character of none", GreetingStream(StoredProperty("Mark", Utf8String(""))),
         "Error reading G.Mark: Invalid property value at offset 21"},
        {"wide character of a number", GreetingStream(StoredProperty("Mark", Bytes({vaInt8, 65}))),
         "Error reading G.Mark: Invalid property value at offset 21"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ErrorOf([&] { FromBinary(C.Binary); }), C.Message) << C.Name;
    // Converting to text meets the same bad length and reports it in the same words, although no
    // object is being filled.
    EXPECT_EQ(ErrorOf([&] { BinaryToText(Cases[0].Binary); }), Cases[0].Message);
}

TEST_F(WideStringsTest, MalformedFormsNameTheirLine) {
    struct Case {
        const char* Name;
        std::string Properties;
        std::string Message;
    } Cases[] = {
        {"wide string cut off", "  Title = 'Gr\u00FC", "Unterminated string on line 2"},
        {"wide character of two", "  Mark = 'ab'\n",
         "Error reading G.Mark: Invalid property value on line 2"},
        {"wide string of a set", "  Caption = ''\n  Title = []\n",
         "Error reading G.Title: Invalid property value on line 3"},
    };
    for (const Case& C : Cases) {
        // A new object for each case keeps whatever a failed read has already set away from the
        // next one.
        TGreeting Greeting(nullptr);
        EXPECT_EQ(
            ErrorOf([&] { ReadForm("object G: TGreeting\n" + C.Properties + "end\n", Greeting); }),
            C.Message)
            << C.Name;
    }
}

} // namespace
} // namespace vesk::test
