/*
 * Drives components through binary stream, text form and back, and checks both the exact output
 * and the errors that bad input raises. The small helpers each do one conversion, so a test chains
 * just the steps it needs. Most tests start from a TKitchenSink, either the filled one from
 * FullSink or a fresh one with a single property changed. Reading creates components by class
 * name, so the fixtures register the test classes first. The malformed cases start as text that
 * compiles and fail only when the binary is read.
 */
#include "TestComponents.h"

#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Exception.h"
#include "vesk/components/FormFile.h"
#include "vesk/components/TextForm.h"
#include "vesk/components/Writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

using namespace vesk;
using namespace vesk::test;
using testing::HasSubstr;

namespace {

// The binary form as a string, which lets tests compare, search and cut it. The size is passed
// along because the stream holds zero bytes, for instance in the Integer 00 00 00 80.
std::string ToBinary(const TComponent& Component) {
    TMemoryStream Stream;
    WriteComponent(Stream, Component);
    return std::string(Stream.Memory(), static_cast<size_t>(Stream.Size()));
}

std::string BinaryToText(const std::string& Binary) {
    TStringStream Input(Binary), Output;
    ObjectBinaryToText(Input, Output);
    return Output.DataString();
}

std::string TextToBinary(const std::string& Text) {
    TStringStream Input(Text), Output;
    ObjectTextToBinary(Input, Output);
    return Output.DataString();
}

// With nullptr in place of an instance, ReadComponent creates the root from the class name in the
// stream, and the caller owns the result. Errors pass through to the test.
std::unique_ptr<TComponent> FromBinary(const std::string& Binary) {
    TStringStream Stream(Binary);
    return std::unique_ptr<TComponent>(ReadComponent(Stream, nullptr));
}

class StreamingTest : public testing::Test {
protected:
    // Runs before each test, because the class registry is shared and UnregisteredClassIsNotFound
    // takes TKitchenSink out of it.
    void SetUp() override { RegisterTestClasses(); }

    // A sink with every property away from its default, bound to its own published method.
    static std::unique_ptr<TKitchenSink> FullSink() {
        auto Sink = std::make_unique<TKitchenSink>(nullptr);
        Sink->Name = "Sink";
        Sink->Tag = 7;
        // The integers sit where a wrong width or sign would show: I8 at its lowest value, the
        // unsigned ones at their highest, I32 beyond 16 bits and I64 beyond 32.
        Sink->I8 = -128;
        Sink->I16 = -300;
        Sink->I32 = 70000;
        Sink->I64 = -5000000000;
        Sink->U8 = 255;
        Sink->U16 = 65535;
        Sink->U32 = 4294967295u;
        Sink->U64 = 18446744073709551615u;
        Sink->Flag = true;
        Sink->Shade = shDeep;
        Sink->Shades = {shLight, shDeep};
        Sink->Ratio = 2.5;
        // One string with all that the text form must treat specially: a quote to double, double
        // quotes to leave alone, a line break, a control byte and a byte above 127.
        Sink->Caption = "It's a \"test\"\r\n|\x01\xff";
        Sink->Lines.SetText("first\r\nsecond\r\n");
        Sink->Font.Name = "Mono";
        Sink->Font.Style = {shDark};
        Sink->Font.Families.Add("serif");
        Sink->SetLevel(-1);
        // Binds the event through the class description, with the sink's own Ping as the handler,
        // so that the writer can store it by its published name.
        Sink->ClassType().FindProperty("OnPing")->SetMethod(*Sink, *Sink,
                                                            *Sink->ClassType().FindMethod("Ping"));
        return Sink;
    }
};

// Pins the layout of the text form. Tag, inherited from TComponent, comes first, then the
// properties in the order in which ClassInfo declares them, with those of Font spelled as paths.
// Font.Size keeps its default of 10 and so has no line. U32 and U64 print as -1 because their
// highest values have every bit set.
TEST_F(StreamingTest, EveryKindInTheTextForm) {
    EXPECT_EQ(BinaryToText(ToBinary(*FullSink())), "object Sink: TKitchenSink\n"
                                                   "  Tag = 7\n"
                                                   "  I8 = -128\n"
                                                   "  I16 = -300\n"
                                                   "  I32 = 70000\n"
                                                   "  I64 = -5000000000\n"
                                                   "  U8 = 255\n"
                                                   "  U16 = 65535\n"
                                                   "  U32 = -1\n"
                                                   "  U64 = -1\n"
                                                   "  Flag = True\n"
                                                   "  Shade = shDeep\n"
                                                   "  Shades = [shLight, shDeep]\n"
                                                   "  Ratio = 2.5\n"
                                                   "  Caption = 'It''s a \"test\"'#13#10'|'#1#255\n"
                                                   "  Lines.Strings = (\n"
                                                   "    'first'\n"
                                                   "    'second')\n"
                                                   "  Font.Name = 'Mono'\n"
                                                   "  Font.Style = [shDark]\n"
                                                   "  Font.Families.Strings = (\n"
                                                   "    'serif')\n"
                                                   "  Level = -1\n"
                                                   "  OnPing = Ping\n"
                                                   "end\n");
}

// Compares bytes rather than values, so a changed tag or width fails even where the value would
// read back the same.
TEST_F(StreamingTest, BinaryToTextToBinaryIsExact) {
    std::string Binary = ToBinary(*FullSink());
    EXPECT_EQ(TextToBinary(BinaryToText(Binary)), Binary);
}

TEST_F(StreamingTest, TextToComponentToTextIsExact) {
    std::string Text = WriteForm(*FullSink());
    TKitchenSink Read(nullptr);
    ReadForm(Text, Read);
    EXPECT_EQ(WriteForm(Read), Text);
    // The text says -1 for U64, and reading must turn that back into the highest unsigned value.
    EXPECT_EQ(Read.U64, 18446744073709551615u);
    EXPECT_EQ(Read.Caption, FullSink()->Caption);
    // Shows that the method name was resolved against Read itself: the call raises its own Pings,
    // while the sink that wrote the text is already gone.
    Read.OnPing(&Read);
    EXPECT_EQ(Read.Pings, 1);
}

// Builds a byte string from numbers, zeros included. The parameter is int so that values such as
// 0xFF need no cast at the call.
std::string Bytes(std::initializer_list<int> Values) {
    std::string Result;
    for (int Value : Values) Result += static_cast<char>(Value);
    return Result;
}

// An unsigned 32-bit property goes as the Integer of its bits, in the smallest tag that holds it.
TEST_F(StreamingTest, UnsignedThirtyTwoBitsTravelAsTheIntegerOfTheirBits) {
    // The stored value is U32 - 4294967296 from 2147483648 up, low byte first. So 4294934528
    // becomes -32768, which fits 16 bits as 00 80, and 4294967295 becomes -1, a single FF.
    // 2147483647 stays positive and needs all four bytes.
    struct Case {
        uint32_t Value;
        std::string Stored;
    } Cases[] = {
        {2147483647u, Bytes({vaInt32, 0xFF, 0xFF, 0xFF, 0x7F})},
        {2147483648u, Bytes({vaInt32, 0x00, 0x00, 0x00, 0x80})},
        {4294934528u, Bytes({vaInt16, 0x00, 0x80})},
        {4294967295u, Bytes({vaInt8, 0xFF})},
    };
    for (const Case& C : Cases) {
        TKitchenSink Sink(nullptr);
        Sink.U32 = C.Value;
        std::string Binary = ToBinary(Sink);
        // The 3 is the length byte before the name. Searching for name and value together keeps
        // the stored bytes from matching elsewhere in the stream.
        EXPECT_NE(Binary.find(Bytes({3}) + "U32" + C.Stored), std::string::npos) << C.Value;
        auto Read = FromBinary(Binary);
        EXPECT_EQ(static_cast<TKitchenSink&>(*Read).U32, C.Value);
    }
}

// Streams written before the rule held the same values as positive 64-bit integers.
TEST_F(StreamingTest, UnsignedThirtyTwoBitsReadFromEitherSpelling) {
    // Both spellings of a value meet modulo 4294967296: -2147483648 + 4294967296 is 2147483648.
    // The cases take both ends of the upper half, and zero.
    struct Case {
        const char* Text;
        uint32_t Value;
    } Cases[] = {
        {"-1", 4294967295u},
        {"4294967295", 4294967295u},
        {"-2147483648", 2147483648u},
        {"2147483648", 2147483648u},
        {"0", 0},
    };
    for (const Case& C : Cases) {
        TKitchenSink Sink(nullptr);
        ReadForm(std::string("object TKitchenSink\n  U32 = ") + C.Text + "\nend\n", Sink);
        EXPECT_EQ(Sink.U32, C.Value) << C.Text;
    }
}

// A float property takes every number the text form spells, whatever tag the compiler gave it,
// and is written back as extended.
TEST_F(StreamingTest, FloatPropertiesReadEveryNumberTheTextFormSpells) {
    struct Case {
        const char* Text;
        double Value;
    } Cases[] = {
        {"1.5", 1.5},          {"1.5s", 1.5}, {"1.5d", 1.5},           {"1.5c", 1.5},
        {"-0.0001c", -0.0001}, {"0.1c", 0.1}, {"45000.25d", 45000.25}, {"-3", -3.0},
    };
    for (const Case& C : Cases) {
        TKitchenSink Sink(nullptr);
        ReadForm(std::string("object TKitchenSink\n  Ratio = ") + C.Text + "\nend\n", Sink);
        EXPECT_EQ(Sink.Ratio, C.Value) << C.Text;
        // A second sink gets the number directly. Equal binaries show that neither the suffix in
        // the text nor the integer spelling of -3 leaves a trace in what is written.
        TKitchenSink Same(nullptr);
        Same.Ratio = C.Value;
        EXPECT_EQ(ToBinary(Sink), ToBinary(Same)) << C.Text;
    }
}

TEST_F(StreamingTest, ReadComponentCreatesTheNamedClassWithoutOwner) {
    auto Read = FromBinary(ToBinary(*FullSink()));
    auto* Sink = dynamic_cast<TKitchenSink*>(Read.get());
    ASSERT_NE(Sink, nullptr);
    EXPECT_EQ(Sink->Owner(), nullptr);
    EXPECT_EQ(Sink->Name, "Sink");
    EXPECT_EQ(Sink->I16, -300);
    EXPECT_EQ(Sink->Font.Families.Text(), "serif\r\n");
    EXPECT_EQ(Sink->Level(), -1);
    // Loading and reading are states of the read alone; none may remain set once ReadComponent has
    // returned.
    EXPECT_TRUE(Sink->ComponentState().Empty());
}

// A property equal to its declared default is left out, which is why Level, at 5, has no line
// here. The header shows the class alone because the component has no name.
TEST_F(StreamingTest, DefaultsAreNotStoredAndUndeclaredDefaultsAlwaysAre) {
    TKitchenSink Sink(nullptr);
    // I8 and I16 declare no default; the string list is empty, the event unbound.
    EXPECT_EQ(BinaryToText(ToBinary(Sink)), "object TKitchenSink\n"
                                            "  I8 = 0\n"
                                            "  I16 = 0\n"
                                            "end\n");
}

TEST_F(StreamingTest, OwnedComponentsAreWrittenAndReadBack) {
    TRecorder Owner(nullptr);
    Owner.Name = "Owner";
    auto* Child = new TRecorder(&Owner);
    Child->Name = "Child";
    Child->Caption = "c";
    auto* Grandchild = new TKitchenSink(Child);
    Grandchild->Name = "Deep";
    auto Read = FromBinary(ToBinary(Owner));
    // Only Child belongs to the root. Deep has to be found through Child, which shows that
    // ownership is rebuilt level by level and not flattened.
    ASSERT_EQ(Read->ComponentCount(), 1);
    TComponent* ReadChild = Read->FindComponent("Child");
    ASSERT_NE(ReadChild, nullptr);
    EXPECT_EQ(static_cast<TRecorder*>(ReadChild)->Caption, "c");
    ASSERT_NE(ReadChild->FindComponent("Deep"), nullptr);
    EXPECT_EQ(ReadChild->FindComponent("Deep")->ClassName(), "TKitchenSink");
}

TEST_F(StreamingTest, UnregisteredClassIsNotFound) {
    TKitchenSink Sink(nullptr);
    // Written while the class is still registered, so that only the read meets the missing entry.
    // The next test's SetUp registers the class again.
    std::string Binary = ToBinary(Sink);
    UnRegisterClass(TKitchenSink::ClassInfo());
    try {
        FromBinary(Binary);
        ADD_FAILURE();
    } catch (const EClassNotFound& E) {
        EXPECT_EQ(E.Message(), "Class TKitchenSink not found");
    }
}

// One malformed input with the error it must raise. The message leaves out the offset, which the
// test checks only for its form, so a case need not count bytes.
struct TBadStream {
    const char* Name;
    std::string Text;    // the text form, compiled to binary and then spoiled by Spoil
    size_t Cut;          // keep this many bytes of the binary (0: all)
    std::string Message; // the error, up to its offset
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TBadStream. Failures then show the case's name.
void PrintTo(const TBadStream& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class MalformedStreamTest : public testing::TestWithParam<TBadStream> {
protected:
    // TStringList is registered as well so that NotAComponentClass gets past the class lookup and
    // fails for the reason it names.
    void SetUp() override {
        RegisterTestClasses();
        RegisterClass<TStringList>();
    }
};

TEST_P(MalformedStreamTest, RaisesReadErrorWithOffsetAndLeaksNothing) {
    // Stands outside the try block: the text must compile, and an error raised here would be a
    // mistake in the case itself.
    std::string Binary = TextToBinary(GetParam().Text);
    if (GetParam().Cut != 0) Binary.resize(GetParam().Cut);
    try {
        FromBinary(Binary);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
        EXPECT_THAT(E.Message(), testing::StartsWith(GetParam().Message));
        // The offset ends the message (not a regular expression: those of Windows' GoogleTest know
        // no character classes).
        size_t At = E.Message().rfind(" at offset ");
        // The last occurrence is taken, and all that follows it must be digits, so text after the
        // number fails too.
        ASSERT_NE(At, std::string::npos) << E.Message();
        std::string Offset = E.Message().substr(At + std::strlen(" at offset "));
        EXPECT_TRUE(!Offset.empty() && Offset.find_first_not_of("0123456789") == std::string::npos)
            << E.Message();
    }
}

// The range cases step just outside what fits: 256 for U8, and for U32 one above 4294967295 and
// one below -2147483648. The cuts count bytes. In Truncated, the signature takes 4, class and name
// 13 + 2 and the property name 8, so Caption's value starts at 27 and a cut at 30 falls inside it.
// In TruncatedInChildren, 30 is just after B's property list, so the end of B's children is
// missing. Changing a name or class in these two moves the cut.
INSTANTIATE_TEST_SUITE_P(
    Streaming, MalformedStreamTest,
    testing::Values(
        TBadStream{"UnknownProperty", "object A: TKitchenSink\n Colour = 1\nend", 0,
                   "Error reading A.Colour: Property Colour does not exist"},
        TBadStream{"UnknownNestedProperty", "object A: TKitchenSink\n Font.Weight = 1\nend", 0,
                   "Error reading A.Font.Weight: Property Font.Weight does not exist"},
        TBadStream{"ValueOfWrongKind", "object A: TKitchenSink\n I32 = 'x'\nend", 0,
                   "Error reading A.I32: Invalid property value"},
        TBadStream{"IntegerOutOfRange", "object A: TKitchenSink\n U8 = 256\nend", 0,
                   "Error reading A.U8: Value 256 out of range"},
        TBadStream{"UnsignedBeyondThirtyTwoBits", "object A: TKitchenSink\n U32 = 4294967296\nend",
                   0, "Error reading A.U32: Value 4294967296 out of range"},
        TBadStream{"UnsignedBelowTheSmallestInteger",
                   "object A: TKitchenSink\n U32 = -2147483649\nend", 0,
                   "Error reading A.U32: Value -2147483649 out of range"},
        TBadStream{"UnknownEnumValue", "object A: TKitchenSink\n Shade = shPale\nend", 0,
                   "Error reading A.Shade: Invalid property value"},
        TBadStream{"UnknownSetValue", "object A: TKitchenSink\n Shades = [shPale]\nend", 0,
                   "Error reading A.Shades: Invalid property value"},
        TBadStream{"StringForAFloat", "object A: TKitchenSink\n Ratio = '1.5'\nend", 0,
                   "Error reading A.Ratio: Invalid property value"},
        TBadStream{"ListForAString", "object A: TKitchenSink\n Caption = ('a')\nend", 0,
                   "Error reading A.Caption: Invalid property value"},
        TBadStream{"NumberInAStringList", "object A: TKitchenSink\n Lines.Strings = (1)\nend", 0,
                   "Error reading A.Lines.Strings: Invalid property value"},
        TBadStream{"ValueForANestedObject", "object A: TKitchenSink\n Font = 1\nend", 0,
                   "Error reading A.Font: Invalid property value"},
        TBadStream{"PathThroughAValue", "object A: TKitchenSink\n I8.X = 1\nend", 0,
                   "Error reading A.I8.X: I8 has no properties"},
        TBadStream{"MissingMethod", "object A: TKitchenSink\n OnPing = Pong\nend", 0,
                   "Error reading A.OnPing: Method Pong not found"},
        TBadStream{"DuplicateChildOfOtherClass",
                   "object A: TRecorder\n object B: TRecorder\n end\n object B: TKitchenSink\n "
                   "end\nend",
                   0, "A component named B already exists"},
        TBadStream{"NotAComponentClass", "object A: TStringList\nend", 0,
                   "TStringList is not a component class"},
        TBadStream{"Truncated", "object A: TKitchenSink\n Caption = 'abcdef'\nend", 30,
                   "Stream read error"},
        TBadStream{"TruncatedInChildren", "object A: TRecorder\n object B: TRecorder\n end\nend",
                   30, "Stream read error"}),
    [](const auto& Info) { return Info.param.Name; });

// Builds the stream with TWriter directly, to put a name with a leading digit and a space into the
// binary. Each component needs two list ends, one for its properties and one for its children,
// which is why three follow the child's header.
TEST_F(StreamingTest, InvalidComponentNameIsAReadError) {
    TStringStream Binary;
    TWriter Writer(Binary);
    Writer.WriteSignature();
    Writer.WriteComponentHeader("TRecorder", "Root");
    Writer.WriteListEnd();
    Writer.WriteComponentHeader("TRecorder", "1 B");
    Writer.WriteListEnd();
    Writer.WriteListEnd();
    Writer.WriteListEnd();
    try {
        FromBinary(Binary.DataString());
        ADD_FAILURE();
    } catch (const EReadError& E) {
        // Offset 20 is where the child's header starts: 4 bytes of signature, 10 for the class, 5
        // for "Root" and 1 for the end of the root's properties.
        EXPECT_EQ(E.Message(), "'1 B' is not a valid component name at offset 20");
    }
}

// Nesting is bounded, so that deep input ends in an exception and not in an exhausted stack. The
// test pins only that 70 levels are too many, not where the limit lies.
TEST_F(StreamingTest, DeepNestingIsRefused) {
    std::string Text;
    for (int I = 0; I < 70; ++I) Text += "object TRecorder\n";
    for (int I = 0; I < 70; ++I) Text += "end\n";
    EXPECT_THROW(ReadForm(Text, *std::make_unique<TRecorder>(nullptr)), Exception);
}

// Reads into an existing root whose second child fails on an unknown property. Good was complete
// by then and stays with Root, while Bad must be gone. The loading state must be cleared on the
// failure path too, or Root and Good would look unfinished for good.
TEST_F(StreamingTest, FailedReadIntoAnInstanceFreesOnlyTheHalfBuiltChild) {
    TRecorder Root(nullptr);
    TMemoryStream Stream;
    std::string Binary = TextToBinary("object R: TRecorder\n object Good: TRecorder\n end\n"
                                      " object Bad: TKitchenSink\n Colour = 1\n end\nend");
    TStringStream Input(Binary);
    EXPECT_THROW(ReadComponent(Input, &Root), EReadError);
    ASSERT_EQ(Root.ComponentCount(), 1);
    EXPECT_EQ(Root.Components(0)->Name, "Good");
    EXPECT_FALSE(Root.IsLoading());
    EXPECT_FALSE(Root.Components(0)->IsLoading());
}

} // namespace
