// Custom data: what a class writes itself through DefineProperties, stored by name after its
// published properties, a binary datum as one block.
#include "StreamForms.h"
#include "vesk/components/Filer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::test {
namespace {

// A nested object with custom data of its own. It is no component and has no name, so its data is
// stored under the path of the property that holds it, as Axis.Range.
class TAxis : public TPersistent {
public:
    static const TClass& ClassInfo() {
        static const TClass Class =
            TClass::Of<TAxis, TPersistent>("TAxis").Property("Title", &TAxis::Title, "");
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    void DefineProperties(TFiler& Filer) override {
        // Both callbacks are handed over whether the object is being read or written. The last
        // argument only decides whether there is anything to write: a Range of 0 is left out, and
        // a new object read from that stream keeps its initial 0.
        Filer.DefineProperty(
            "Range", [this](TReader& R) { Range = R.ReadInteger(); },
            [this](TWriter& W) { W.WriteInteger(Range); }, Range != 0);
    }
    std::string Title;
    int64_t Range = 0;
};

class TChart : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TChart, TComponent>("TChart")
                                        .Property("Caption", &TChart::Caption, "")
                                        .Property("Axis", &TChart::Axis);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    void DefineProperties(TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineProperty(
            "Points", [this](TReader& R) { ReadPoints(R); }, [this](TWriter& W) { WritePoints(W); },
            !Points.empty());
        // Unlike Points, the icon is handed over as a plain stream of bytes; the vaBinary mark and
        // the length are added by the filer.
        Filer.DefineBinaryProperty(
            "Icon", [this](TStream& S) { ReadIcon(S); },
            [this](TStream& S) { S.WriteBuffer(Icon.data(), Icon.size()); }, !Icon.empty());
    }

    std::string Caption;
    TAxis Axis;
    std::vector<int32_t> Points;
    std::string Icon;

private:
    // The list carries no count, so this reads up to the closing mark and must then consume that
    // mark too, or the value would not be read to its end.
    void ReadPoints(TReader& Reader) {
        Points.clear();
        Reader.ReadListBegin();
        while (!Reader.EndOfList()) Points.push_back(static_cast<int32_t>(Reader.ReadInteger()));
        Reader.ReadListEnd();
    }
    void WritePoints(TWriter& Writer) const {
        Writer.WriteListBegin();
        for (int32_t Point : Points) Writer.WriteInteger(Point);
        Writer.WriteListEnd();
    }
    void ReadIcon(TStream& Stream) {
        Icon.resize(static_cast<size_t>(Stream.Size()));
        Stream.ReadBuffer(Icon.data(), Icon.size());
    }
};

// Reads a list as its first element only, and writes two values for one.
class TSloppy : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TSloppy, TComponent>("TSloppy");
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    void DefineProperties(TFiler& Filer) override {
        Filer.DefineProperty(
            "Data",
            [](TReader& R) {
                // Takes the list's opening mark and one element, leaving the rest and the closing
                // mark unread.
                R.ReadListBegin();
                R.ReadInteger();
            },
            [](TWriter& W) {
                W.WriteInteger(1);
                W.WriteInteger(2);
            },
            WriteTwo);
    }
    // While false, Data is not written at all; it has no effect on reading.
    bool WriteTwo = false;
};

class DefinedPropertiesTest : public testing::Test {
protected:
    // FromBinary makes its component from the class name in the stream, so both classes must be
    // registered first.
    void SetUp() override {
        RegisterClass<TChart>();
        RegisterClass<TSloppy>();
    }
};

// Each case goes full circle: object to binary, binary to text, text back to the same binary, and
// binary to a new object. Numbers are stored low byte first in a type that fits them: 300 is
// vaInt16 with 0x2C 0x01, which is 0x012C, and -2 is vaInt8 with 0xFE.
TEST_F(DefinedPropertiesTest, CustomDataIsStoredByNameAfterThePublishedProperties) {
    struct Case {
        const char* Name;
        std::vector<int32_t> Points;
        std::string Icon;
        int64_t Range;
        // In the last case Axis.Range precedes Points, because the nested object is written as
        // part of the published properties and the chart's own custom data follows.
        std::string Stored; // the properties as the stream holds them
        std::string Text;
    } Cases[] = {
        {"none", {}, "", 0, "", ""},
        {"a list",
         {1, 300},
         "",
         0,
         StoredProperty("Points", Bytes({vaList, vaInt8, 1, vaInt16, 0x2C, 0x01, vaNull})),
         "  Points = (\n    1\n    300)\n"},
        {"a block",
         {},
         std::string("\0\xFF", 2),
         0,
         StoredProperty("Icon", Bytes({vaBinary, 2, 0, 0, 0, 0, 0xFF})),
         "  Icon = {\n    00FF}\n"},
        {"a nested object's",
         {},
         "",
         -2,
         StoredProperty("Axis.Range", Bytes({vaInt8, 0xFE})),
         "  Axis.Range = -2\n"},
        {"all",
         {7},
         "i",
         5,
         StoredProperty("Axis.Range", Bytes({vaInt8, 5})) +
             StoredProperty("Points", Bytes({vaList, vaInt8, 7, vaNull})) +
             StoredProperty("Icon", Bytes({vaBinary, 1, 0, 0, 0, 'i'})),
         "  Axis.Range = 5\n  Points = (\n    7)\n  Icon = {\n    69}\n"},
    };
    for (const Case& C : Cases) {
        TChart Chart(nullptr);
        Chart.Caption = "c";
        Chart.Points = C.Points;
        Chart.Icon = C.Icon;
        Chart.Axis.Range = C.Range;
        std::string Binary = ToBinary(Chart);
        // The class name has its length in front, and the 0 after it is an empty component name,
        // which is why the text below says object TChart with no colon.
        std::string Header = "TPF0" + Bytes({6}) + "TChart" + Bytes({0});
        // The two closing zeros end the property list and the empty list of children.
        EXPECT_EQ(Binary, Header + StoredProperty("Caption", Bytes({vaString, 1, 'c'})) + C.Stored +
                              Bytes({0, 0}))
            << C.Name;
        std::string Text = BinaryToText(Binary);
        EXPECT_EQ(Text, "object TChart\n  Caption = 'c'\n" + C.Text + "end\n") << C.Name;
        EXPECT_EQ(TextToBinary(Text), Binary) << C.Name;
        auto Read = FromBinary<TChart>(Binary);
        EXPECT_EQ(Read->Points, C.Points) << C.Name;
        EXPECT_EQ(Read->Icon, C.Icon) << C.Name;
        EXPECT_EQ(Read->Axis.Range, C.Range) << C.Name;
    }
}

TEST_F(DefinedPropertiesTest, FormFilesHoldCustomData) {
    TChart Chart(nullptr);
    // Custom data is found by name, so the file may give it in a different order than the writer
    // and lay it out freely, with a blank inside the block and the list on one line.
    ReadForm("object Chart: TChart\n"
             "  Axis.Title = 't'\n"
             "  Icon = {0102 03}\n"
             "  Points = (4 5)\n"
             "  Axis.Range = 9\n"
             "end\n",
             Chart);
    EXPECT_EQ(Chart.Icon, "\x01\x02\x03");
    EXPECT_EQ(Chart.Points, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(Chart.Axis.Range, 9);
    EXPECT_EQ(WriteForm(Chart), "object Chart: TChart\n"
                                "  Axis.Title = 't'\n"
                                "  Axis.Range = 9\n"
                                "  Points = (\n"
                                "    4\n"
                                "    5)\n"
                                "  Icon = {\n"
                                "    010203}\n"
                                "end\n");
}

// A TChart "C" whose properties are the given bytes; the first lies at offset 13.
std::string ChartStream(const std::string& Properties) {
    // The mark takes 4 bytes, the class name 1 + 6 and the component name 1 + 1, which makes 13.
    return "TPF0" + Bytes({6}) + "TChart" + Bytes({1}) + "C" + Properties + Bytes({0, 0});
}

// In the first case the property name takes 1 + 4 bytes from offset 13, so vaBinary lies at 18 and
// its length at 19. A false length or a stream that ends early is reported without the property's
// path, the other errors with it.
TEST_F(DefinedPropertiesTest, MalformedCustomDataNamesItsPlace) {
    struct Case {
        const char* Name;
        std::string Binary;
        std::string Message;
    } Cases[] = {
        {"a block whose length lies",
         ChartStream(StoredProperty("Icon", Bytes({vaBinary, 100, 0, 0, 0, 1, 2}))),
         "Invalid length 100 at offset 19"},
        {"a block that is a string", ChartStream(StoredProperty("Icon", Bytes({vaString, 0}))),
         "Error reading C.Icon: Invalid property value at offset 18"},
        {"a list that is a number", ChartStream(StoredProperty("Points", Bytes({vaInt8, 1}))),
         "Error reading C.Points: List expected at offset 20"},
        {"a list of the wrong values",
         ChartStream(StoredProperty("Points", Bytes({vaList, vaInt8, 1, vaString, 0, vaNull}))),
         "Error reading C.Points: Integer expected at offset 23"},
        {"a list cut short",
         ChartStream(StoredProperty("Points", Bytes({vaList, vaInt8}))).substr(0, 22),
         "Stream read error at offset 22"},
        {"a name nobody defines", ChartStream(StoredProperty("Dots", Bytes({vaInt8, 1}))),
         "Error reading C.Dots: Property Dots does not exist at offset 13"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ErrorOf([&] { FromBinary(C.Binary); }), C.Message) << C.Name;
}

TEST_F(DefinedPropertiesTest, AFormWithCustomDataOfTheWrongKindNamesTheLine) {
    TChart Chart(nullptr);
    EXPECT_EQ(ErrorOf([&] {
                  ReadForm(
                      "object C: TChart\n  Caption = 'c'\n  Points = (\n    1\n    'x')\nend\n",
                      Chart);
              }),
              "Error reading C.Points: Integer expected on line 5");
}

TEST_F(DefinedPropertiesTest, AReaderOrWriterThatMissesItsValueIsAnError) {
    // The header takes 14 bytes and the property name 5, so the list begins at 19. The error
    // points at the start of the value and not at the element left unread at 22.
    std::string Binary = "TPF0" + Bytes({7}) + "TSloppy" + Bytes({1}) + "S" +
                         StoredProperty("Data", Bytes({vaList, vaInt8, 1, vaInt8, 2, vaNull})) +
                         Bytes({0, 0});
    EXPECT_EQ(ErrorOf([&] { FromBinary(Binary); }),
              "Error reading S.Data: Invalid property value at offset 19");
    TSloppy Sloppy(nullptr);
    Sloppy.WriteTwo = true;
    EXPECT_EQ(ErrorOf([&] { ToBinary(Sloppy); }), "Property Data must write one value");
}

} // namespace
} // namespace vesk::test
