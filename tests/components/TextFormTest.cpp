/*
 * Checks the conversion between an object's text form and its binary stream, in both directions.
 * Small helpers wrap the two stream conversions as functions on strings, and others build the
 * input: Form for text, OneProperty through a TWriter, RawProperty byte by byte for streams that
 * have to hold chosen tags or faults. Many checks compare a whole output or a whole error message,
 * so spacing, line numbers and byte offsets all count. The table of canonical forms feeds the
 * round trip and both truncation tests, so a case added there goes through all three.
 */
#include "vesk/components/TextForm.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace vesk {
namespace {

// An EParserError from the conversion passes through to the caller, which ParserError and the
// truncation test depend on. Both streams are new on each call, so the result holds the bytes of
// this conversion alone.
std::string ToBinary(const std::string& Text) {
    TStringStream Input(Text), Output;
    ObjectTextToBinary(Input, Output);
    return Output.DataString();
}

std::string ToText(const std::string& Binary) {
    TStringStream Input(Binary), Output;
    ObjectBinaryToText(Input, Output);
    return Output.DataString();
}

// Folds the outcome into one comparable string: the message of an EParserError, or "no error" when
// the text compiles. An exception of an unrelated type is not caught and fails the test on its
// own, so a matching message also vouches for the exception type.
std::string ParserError(const std::string& Text) {
    try {
        ToBinary(Text);
    } catch (const EParserError& Error) {
        return Error.Message();
    }
    return "no error";
}

// Works like ParserError for the binary direction, where EReadError is the type that counts. An
// EParserError raised here would escape instead of being compared.
std::string ReadError(const std::string& Binary) {
    try {
        ToText(Binary);
    } catch (const EReadError& Error) {
        return Error.Message();
    }
    return "no error";
}

std::string Stream(const std::function<void(TWriter&)>& Write) {
    TMemoryStream Output;
    TWriter Writer(Output);
    Write(Writer);
    // The size has to be passed explicitly: list ends and integers put zero bytes in the stream,
    // and a string made from the pointer alone would stop at the first of them.
    return {Output.Memory(), static_cast<size_t>(Output.Size())};
}

// A one-object stream whose single property is what Value writes.
std::string OneProperty(const std::function<void(TWriter&)>& Value, const std::string& Name = "P") {
    // The first list end closes A's properties and the second its empty list of children. Value
    // therefore has to write exactly one complete value, or the two ends would be read as
    // something else.
    return Stream([&](TWriter& W) {
        W.WriteSignature();
        W.WriteComponentHeader("TA", "A");
        W.WritePropName(Name);
        Value(W);
        W.WriteListEnd();
        W.WriteListEnd();
    });
}

std::string Form(const std::string& Properties) {
    return "object A: TA\n" + Properties + "end\n";
}

// Covers From up to but not including To, with two upper-case digits for each byte, so Hex(10, 12)
// gives "0A0B". Values have to stay between 0 and 255, because the high half indexes the sixteen
// digits.
std::string Hex(int From, int To) {
    std::string Digits;
    for (int Byte = From; Byte < To; ++Byte)
        Digits += "0123456789ABCDEF"[Byte >> 4], Digits += "0123456789ABCDEF"[Byte & 15];
    return Digits;
}

struct TFormCase {
    const char* Name;
    std::string Text;
};

// Each text must be spelt exactly as the printer spells it and must finish with "end" and a line
// break, which the truncation test for texts counts on. Long strings break after 64 characters of
// value, not of source: in Mixed, 60 letters, the codes #13#10 and "ee" make 64, so the last
// #13#10 moves to a line of its own. Binary data likewise breaks after 32 bytes, which Hex(0, 32)
// fills exactly.
const TFormCase CanonicalForms[] = {
    {"scalars", Form("  Small = -128\n"
                     "  Medium = 40000\n"
                     "  Big = -9223372036854775808\n"
                     "  Huge = 9223372036854775807\n"
                     "  Ratio = 0.1\n"
                     "  Whole = 100.0\n"
                     "  Tiny = 1e-300\n"
                     "  Smallest = 5e-324\n"
                     "  Largest = 1.7976931348623157e+308\n"
                     "  Negative = -2.5\n"
                     "  NegativeZero = -0.0\n"
                     "  Single = 0.1s\n"
                     "  SingleTiny = 1e-45s\n"
                     "  Money = -922337203685477.5808c\n"
                     "  Cents = 0.05c\n"
                     "  When = 45000.25d\n"
                     "  Visible = True\n"
                     "  Enabled = False\n"
                     "  Link = nil\n"
                     "  Value = Null\n"
                     "  Align = alClient\n"
                     "  Target = Form2.Button1\n"
                     "  Anchors = [akLeft, akTop]\n"
                     "  NoAnchors = []\n")},
    {"strings", Form("  Empty = ''\n"
                     "  Quote = 'It''s'\n"
                     "  OnlyQuote = ''''\n"
                     "  Lines = 'one'#13#10'two'#13#10\n"
                     "  Control = #0#1#31\n"
                     "  Tab = 'a'#9'b'\n"
                     "  High = 'caf'#233\n"
                     "  Wide = 'x\u20ACy'\n"
                     "  WideCodes = #8232'\u00E9'#1#55296\n"
                     "  Pipe = 'a|b'\n")},
    {"long strings", Form("  Long =\n"
                          "    '" +
                          std::string(64, 'a') +
                          "' +\n"
                          "    '" +
                          std::string(64, 'b') +
                          "' +\n"
                          "    'cc'\n"
                          "  Mixed =\n"
                          "    '" +
                          std::string(60, 'd') +
                          "'#13#10'ee' +\n"
                          "    #13#10\n"
                          "  Items = (\n"
                          "    '" +
                          std::string(64, 'f') +
                          "' +\n"
                          "      'g')\n")},
    {"lists", Form("  Items.Strings = (\n"
                   "    'a'\n"
                   "    ''\n"
                   "    'b')\n"
                   "  Mixed = (\n"
                   "    1\n"
                   "    'two'\n"
                   "    (\n"
                   "      3)\n"
                   "    [x]\n"
                   "    nil)\n"
                   "  None = ()\n")},
    {"collections", Form("  Columns = <\n"
                         "    item\n"
                         "      Width = 3\n"
                         "      Title.Caption = 'x'\n"
                         "    end\n"
                         "    item [2]\n"
                         "    end\n"
                         "    item\n"
                         "      Nested = <\n"
                         "        item\n"
                         "          Tag = 1\n"
                         "        end>\n"
                         "    end>\n"
                         "  NoColumns = <>\n")},
    {"binary", Form("  Data = {\n"
                    "    " +
                    Hex(0, 32) +
                    "\n"
                    "    " +
                    Hex(32, 40) +
                    "}\n"
                    "  Nothing = {}\n")},
    {"nested objects", "object Form1: TForm1\n"
                       "  Caption = 'x'\n"
                       "  object Panel1: TPanel\n"
                       "    object Button1: TButton\n"
                       "      Left = 1\n"
                       "    end\n"
                       "  end\n"
                       "  inherited Frame1: TFrame1 [2]\n"
                       "  end\n"
                       "  inline TLabel [-1]\n"
                       "  end\n"
                       "  object Empty: TPanel\n"
                       "  end\n"
                       "end\n"},
};

TEST(TextForm, CanonicalFormsRoundTripExactlyBothWays) {
    for (const TFormCase& C : CanonicalForms) {
        // Catching inside the loop turns a throwing case into a failure that carries its name, and
        // the cases after it still run.
        try {
            std::string Binary = ToBinary(C.Text);
            EXPECT_EQ(ToText(Binary), C.Text) << C.Name;
            // Compiling the printed text again is checked separately, so that when the spelling
            // above differs, the result still shows whether the bytes survived.
            EXPECT_EQ(ToBinary(ToText(Binary)), Binary) << C.Name;
        } catch (const Exception& Error) {
            ADD_FAILURE() << C.Name << ": " << Error.Message();
        }
    }
}

TEST(TextForm, CompilesToTheClassicBinaryLayout) {
    std::string Text = "object Form1: TForm1\n"
                       "  Tag = 300\n"
                       "  object B: TButton\n"
                       "  end\n"
                       "end\n";
    // The expected stream comes from TWriter and is then held against both a literal and the
    // compiled text. That ties the writer and the text compiler to one layout, so neither can
    // drift unnoticed.
    std::string Expected = Stream([](TWriter& W) {
        W.WriteSignature();
        W.WriteComponentHeader("TForm1", "Form1");
        W.WritePropName("Tag");
        W.WriteInteger(300);
        // Ends the properties of Form1. Its children follow, so B's header has to come after this
        // end and not before it.
        W.WriteListEnd();
        W.WriteComponentHeader("TButton", "B");
        // Three ends in a row close B's properties, B's children and then the children of Form1.
        W.WriteListEnd();
        W.WriteListEnd();
        W.WriteListEnd();
    });
    // The literal is split before "Form1" and "B" because F and B are hex digits and would
    // otherwise be taken into the escape in front of them. The value 300 is 0x012C, stored low
    // byte first as 2C 01 behind its tag.
    const char Layout[] = "TPF0\x06TForm1\x05"
                          "Form1\x03Tag\x03\x2C\x01\0\x07TButton\x01"
                          "B\0\0\0";
    // Subtracting one drops only the terminator the compiler adds; the zero bytes inside the
    // literal are part of the layout and are kept.
    EXPECT_EQ(Expected, std::string(Layout, sizeof Layout - 1));
    EXPECT_EQ(ToBinary(Text), Expected);
}

TEST(TextForm, LongStringsRejoinToTheBytesTheyHeld) {
    std::string Value;
    // Mixes quotes, line feeds and letters so that breaks meet all three. Index 7 gives a quote,
    // 11 a line feed and 12 the letter m; 77 divides by both 7 and 11 and gives a quote, as that
    // test comes first. The 300 bytes are also more than a one-byte length can count.
    for (int I = 0; I < 300; ++I)
        Value += static_cast<char>(I % 7 == 0 ? '\'' : I % 11 == 0 ? 10 : 'a' + I % 26);
    std::string Binary = OneProperty([&](TWriter& W) { W.WriteString(Value); });
    std::string Text = ToText(Binary);
    // Both searches must stop at the same position, which means the first "P =" is followed at
    // once by a line break and the value starts on the next line.
    EXPECT_EQ(Text.find("  P =\n    '"), Text.find("  P ="));
    EXPECT_NE(Text.find("' +\n    "), std::string::npos);
    EXPECT_EQ(ToBinary(Text), Binary);
}

TEST(TextForm, NonCanonicalTextReadsAndPrintsCanonically) {
    // Printed is the whole form expected after compiling Text and printing the result.
    // $FFFFFFFFFFFFFFFF fills all 64 bits and so prints as -1. A code above 255 makes the whole
    // string wide, which is why #233 prints as a letter beside #8364, while the single byte E9 in
    // quotes prints as #233.
    struct Case {
        const char* Name;
        std::string Text;
        std::string Printed;
    } Cases[] = {
        {"keywords in any case", "OBJECT A: TA\n  V = TRUE\n  W = NIL\nEnd",
         Form("  V = True\n  W = nil\n")},
        {"hex integers", Form("  X = $FF\n  Y = $FFFFFFFFFFFFFFFF\n"),
         Form("  X = 255\n  Y = -1\n")},
        {"string parts and codes", Form("  S = 'a'#65#$42'b' + 'c' +\n 'd'\n"),
         Form("  S = 'aABbcd'\n")},
        {"printable wide codes", Form("  S = 'x'#8364'y'#233\n"), Form("  S = 'x\u20ACy\u00E9'\n")},
        {"Latin-1 in quotes", Form("  S = 'caf\xE9'\n"), Form("  S = 'caf'#233\n")},
        {"bytes and codes that spell UTF-8", Form("  S = 'caf\xC3'#$A9\n"),
         Form("  S = 'caf\u00E9'\n")},
        {"exponents", Form("  F = 1E2\n  G = 2.50e-1\n  H = 3S\n"),
         Form("  F = 100.0\n  G = 0.25\n  H = 3s\n")},
        {"spacing and CR LF",
         "object   A :TA\r\n\tP=1\r\n  Q = ( 'x' 'y' )\r\n  R = [ a ,b ]\r\nend\r\n",
         Form("  P = 1\n  Q = (\n    'x'\n    'y')\n  R = [a, b]\n")},
        {"binary with spaces", Form("  B = { 0a 0B\n 0C }\n"), Form("  B = {\n    0A0B0C}\n")},
        {"unnamed object", "object TA\nend\n", "object TA\nend\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + Form("  P = 1\n"), Form("  P = 1\n")},
        {"bare points", Form("  F = 5.\n  G = -5.e2\n  H = 5.s\n  C = 5.c\n  D = 5.d\n"),
         Form("  F = 5.0\n  G = -500.0\n  H = 5s\n  C = 5c\n  D = 5d\n")},
    };
    for (const Case& C : Cases) EXPECT_EQ(ToText(ToBinary(C.Text)), C.Printed) << C.Name;
}

// Takes int values so that tags and bytes above 127, such as 0xF8, can be listed without a
// narrowing error; each one is cut to a single byte.
std::string Bytes(std::initializer_list<int> Values) {
    std::string Result;
    for (int Value : Values) Result += static_cast<char>(Value);
    return Result;
}

// A one-object stream whose single property holds the raw Value bytes.
std::string RawProperty(const std::string& Value, const std::string& Name = "P") {
    // The offsets in the expected messages follow from this layout: signature at 0, class name at
    // 4, object name at 7, property name at 9. With the one-letter default name the value's tag
    // stands at 11 and its content at 12. Name must be shorter than 256 bytes, because its length
    // is stored in one byte.
    return "TPF0" + Bytes({2}) + "TA" + Bytes({1}) + "A" + static_cast<char>(Name.size()) + Name +
           Value + Bytes({0, 0});
}

TEST(TextForm, OtherTagsPrintAsTheValueTheyHold) {
    // Value is a tagged value in a form that the printed text does not reveal. The double is
    // stored low byte first, so its last bytes F8 3F are the top of 0x3FF8000000000000, which is
    // 1.5.
    struct Case {
        const char* Name;
        std::string Value;
        std::string Printed;
    } Cases[] = {
        {"int32 holding a small value", Bytes({vaInt32, 5, 0, 0, 0}), "5"},
        {"UTF-8 string", Bytes({vaUTF8String, 2, 0, 0, 0, 'h', 'i'}), "'hi'"},
        {"narrow wide string", Bytes({vaWString, 1, 0, 0, 0, 'h', 0}), "'h'"},
        {"short long string", Bytes({vaLString, 1, 0, 0, 0, 'x'}), "'x'"},
        {"double", Bytes({vaDouble, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), "1.5"},
    };
    for (const Case& C : Cases) {
        std::string Printed = Form("  P = " + C.Printed + "\n");
        EXPECT_EQ(ToText(RawProperty(C.Value)), Printed) << C.Name;
        // Compiling the printed text may choose a different tag, so the printed forms are compared
        // here and not the bytes.
        EXPECT_EQ(ToText(ToBinary(Printed)), Printed) << C.Name;
    }
}

TEST(TextForm, MalformedTextNamesItsLine) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Message;
    } Cases[] = {
        {"empty text", "", "'object' expected on line 1"},
        {"not an object", "thing A: TA\nend\n", "'object' expected on line 1"},
        {"unterminated string", Form("  S = 'abc\n"), "Unterminated string on line 2"},
        {"string at the end of the text", "object A: TA\n  S = 'abc",
         "Unterminated string on line 2"},
        {"missing end", "object A: TA\n  X = 1\n", "'end' expected on line 3"},
        {"missing end of a child", "object A: TA\n  object B: TB\nend\n",
         "'end' expected on line 4"},
        {"bad character", Form("  X = @\n"), "Invalid character #64 on line 2"},
        {"missing equals", Form("  X 1\n"), "'=' expected on line 2"},
        {"missing value", "object A: TA\n  X =", "Invalid property value on line 2"},
        {"bad value", Form("  X = )\n"), "Invalid property value on line 2"},
        {"unterminated list", "object A: TA\n  L = (\n    1\n", "')' expected on line 4"},
        {"set without comma", Form("  S = [a b]\n"), "',' expected on line 2"},
        {"set of numbers", Form("  S = [1]\n"), "Identifier expected on line 2"},
        {"odd hex digits", Form("  B = {\n    ABC}\n"), "Invalid binary value on line 3"},
        {"not hex", Form("  B = {AG}\n"), "Invalid binary value on line 2"},
        {"unterminated binary", "object A: TA\n  B = {AB\n", "'}' expected on line 3"},
        {"character code too big", Form("  S = #65536\n"), "Invalid character code on line 2"},
        {"character code missing", Form("  S = 'a'#\n"), "Invalid character code on line 2"},
        {"integer too big", Form("  I = 9223372036854775808\n"),
         "Invalid number 9223372036854775808 on line 2"},
        {"hex too big", Form("  I = $10000000000000000\n"),
         "Invalid number $10000000000000000 on line 2"},
        {"float too big", Form("  F = 1e99999\n"), "Invalid number 1e99999 on line 2"},
        {"currency too precise", Form("  C = 1.23456c\n"), "Invalid number 1.23456c on line 2"},
        {"currency too big", Form("  C = 922337203685477.5808c\n"),
         "Invalid number 922337203685477.5808c on line 2"},
        {"number run into letters", Form("  I = 12abc\n"), "Invalid number on line 2"},
        {"exponent without digits", Form("  F = 1e\n"), "Invalid number 1e on line 2"},
        {"two points", Form("  F = 1.2.3\n"), "Invalid number 1.2.3 on line 2"},
        {"sign inside a number", Form("  F = 1-2\n"), "Invalid number 1-2 on line 2"},
        {"byte-order mark after the start", "\n\xEF\xBB\xBF" + Form(""),
         "Invalid character #239 on line 2"},
        {"part of a byte-order mark", "\xEF\xBB" + Form(""), "Invalid character #239 on line 1"},
        {"plus without a string", Form("  S = 'a' +\n    1\n"), "String expected on line 3"},
        {"null in a list", Form("  L = (\n    Null)\n"), "Null is not allowed in a list on line 3"},
        {"collection without item", Form("  C = <\n    thing\n  >\n"), "'item' expected on line 3"},
        {"item without end", Form("  C = <\n    item\n      X = 1\n  >\n"),
         "'end' expected on line 5"},
        {"child position not an integer", "object A: TA [x]\nend\n", "Integer expected on line 1"},
        {"child position out of range", "object A: TA [2147483648]\nend\n",
         "Integer expected on line 1"},
        {"name too long", Form("  " + std::string(256, 'n') + " = 1\n"), "Name too long on line 2"},
        {"class name too long", "object A: T" + std::string(239, 'n') + "\nend\n",
         "Name too long on line 1"},
        {"text after the object", Form("") + "object B: TB\nend\n",
         "End of text expected on line 3"},
    };
    // A malformed text that compiles after all shows up as "no error" against the expected
    // message.
    for (const Case& C : Cases) EXPECT_EQ(ParserError(C.Text), C.Message) << C.Name;
}

TEST(TextForm, MalformedBinaryNamesItsOffset) {
    // A valid stream to damage: substr(4) drops the signature, and substr(7) also drops the class
    // name with its length byte, so each case can put its own bytes in front.
    std::string Good = ToBinary(Form("  P = 1\n"));
    // Bad names are reported at their length byte, 4 or 9. Bad identifiers, set elements and tags
    // are reported at the value's tag, 11, and bad floats and lengths at the content, 12. In the
    // nested case the first list tag is at depth 1 and offset 11, so the tag at depth
    // MaxNestingDepth, the first one refused, is at 11 + MaxNestingDepth - 1.
    struct Case {
        const char* Name;
        std::string Binary;
        std::string Message;
    } Cases[] = {
        {"no signature", "TPF", "Stream read error at offset 0"},
        {"wrong signature", "TPF1" + Good.substr(4), "Invalid stream format at offset 0"},
        {"property name no identifier", RawProperty(Bytes({vaInt8, 1}), "a b"),
         "Invalid name at offset 9"},
        {"property named end", RawProperty(Bytes({vaInt8, 1}), "End"), "Invalid name at offset 9"},
        {"class name no identifier", "TPF0" + Bytes({2}) + "T\n" + Good.substr(7),
         "Invalid name at offset 4"},
        {"identifier value no identifier", RawProperty(Bytes({vaIdent, 3}) + "a'b"),
         "Invalid identifier at offset 11"},
        {"identifier spelt like a tag", RawProperty(Bytes({vaIdent, 4}) + "null"),
         "Invalid identifier at offset 11"},
        {"single not finite", RawProperty(Bytes({vaSingle, 0, 0, 0xC0, 0x7F})),
         "Invalid float at offset 12"},
        {"set element no identifier", RawProperty(Bytes({vaSet, 2}) + "1a" + Bytes({0})),
         "Invalid set element at offset 11"},
        {"unknown tag", RawProperty(Bytes({40})), "Invalid value type 40 at offset 11"},
        {"absurd string length", RawProperty(Bytes({vaLString, 0, 0, 0, 0x40})),
         "Invalid length 1073741824 at offset 12"},
        {"not finite", RawProperty(Bytes({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F})),
         "Invalid float at offset 12"},
        {"list nested too deeply", RawProperty(std::string(100, vaList)),
         "Values nested too deeply at offset " + std::to_string(11 + MaxNestingDepth - 1)},
    };
    for (const Case& C : Cases) EXPECT_EQ(ReadError(C.Binary), C.Message) << C.Name;
}

TEST(TextForm, EveryTruncationOfAStreamIsAReadError) {
    for (const TFormCase& C : CanonicalForms) {
        std::string Binary = ToBinary(C.Text);
        // Runs from the empty stream to the one that lacks just its last byte, the end of the
        // root's children. The complete stream is left out because it is valid.
        for (size_t Length = 0; Length < Binary.size(); ++Length)
            EXPECT_THROW(ToText(Binary.substr(0, Length)), EReadError) << C.Name << " " << Length;
    }
}

TEST(TextForm, EveryTruncationOfATextIsAParserError) {
    for (const TFormCase& C : CanonicalForms) {
        // Cuts inside the last "end" could leave a valid form ("en" is no keyword, "end" is one).
        for (size_t Length = 0; Length + 4 < C.Text.size(); ++Length)
            EXPECT_THROW(ToBinary(C.Text.substr(0, Length)), EParserError)
                << C.Name << " " << Length;
    }
}

std::string NestedObjects(int Count) {
    std::string Text;
    for (int I = 0; I < Count; ++I) Text += "object O" + std::to_string(I) + ": TO\n";
    for (int I = 0; I < Count; ++I) Text += "end\n";
    return Text;
}

std::string NestedLists(int Count) {
    return Form("  P = " + std::string(Count, '(') + std::string(Count, ')') + "\n");
}

TEST(TextForm, NestingIsBoundedTheSameWayInBothForms) {
    // The root sits at depth 0 and a property's value at depth 1, each object or list one deeper.
    std::string DeepestObjects = NestedObjects(MaxNestingDepth + 1);
    // The outermost list is at depth 1, so this many lists reach depth MaxNestingDepth - 1, while
    // the objects above reach MaxNestingDepth itself. Both are the deepest forms still accepted.
    std::string DeepestLists = NestedLists(MaxNestingDepth - 1);
    for (const std::string& Text : {DeepestObjects, DeepestLists}) {
        std::string Binary = ToBinary(Text);
        EXPECT_NO_THROW(ToText(Binary));
    }
    // The extra object would be at depth MaxNestingDepth + 1, and with one object to a line it
    // opens on line MaxNestingDepth + 2.
    EXPECT_EQ(ParserError(NestedObjects(MaxNestingDepth + 2)),
              "Values nested too deeply on line " + std::to_string(MaxNestingDepth + 2));
    EXPECT_EQ(ParserError(NestedLists(MaxNestingDepth)), "Values nested too deeply on line 2");

    // The text compiler refuses a form this deep, so the binary reader's own limit is tested by
    // adding a child to the deepest accepted stream by hand.
    std::string TooDeep = ToBinary(DeepestObjects);
    std::string Child = Bytes({2}) + "TO" + Bytes({1}) + "X" + Bytes({0, 0});
    // The stream finishes with one zero for the deepest object's properties and then one for the
    // children of each of the MaxNestingDepth + 1 objects. Inserting in front of those last zeros
    // places the child inside the deepest object.
    TooDeep.insert(TooDeep.size() - (MaxNestingDepth + 1), Child);
    EXPECT_NE(ReadError(TooDeep).find("Values nested too deeply"), std::string::npos);
}

TEST(TextForm, ReadsFromThePositionAndAppendsAtThePosition) {
    std::string Text = Form("  P = 1\n");
    TStringStream Input("junk" + Text), Binary("head");
    // Skips the four bytes of "junk", which would fail to parse as an object. The seek on the
    // output puts the new bytes behind "head" instead of over it.
    Input.SetPosition(4);
    Binary.Seek(0, soEnd);
    ObjectTextToBinary(Input, Binary);
    EXPECT_EQ(Binary.DataString(), "head" + ToBinary(Text));

    TStringStream Output("keep");
    Output.Seek(0, soEnd);
    // Goes back to the first byte after "head", where the signature stands; the conversion before
    // left the position behind the bytes it wrote.
    Binary.SetPosition(4);
    ObjectBinaryToText(Binary, Output);
    EXPECT_EQ(Output.DataString(), "keep" + Text);
}

TEST(TextForm, AFailedConversionWritesNothing) {
    // P is valid and comes before the bad Q, so an output written while parsing would already hold
    // bytes when the error is raised.
    TStringStream Input(Form("  P = 1\n  Q = @\n")), Output;
    EXPECT_THROW(ObjectTextToBinary(Input, Output), EParserError);
    EXPECT_EQ(Output.Size(), 0);

    std::string Binary = ToBinary(Form("  P = 1\n  Q = 2\n"));
    // The missing byte is the very last list end. Both properties can be read by then, so this
    // catches text that is written out before the stream has been read to its end.
    TStringStream Truncated(Binary.substr(0, Binary.size() - 1)), Text;
    EXPECT_THROW(ObjectBinaryToText(Truncated, Text), EReadError);
    EXPECT_EQ(Text.Size(), 0);
}

} // namespace
} // namespace vesk
