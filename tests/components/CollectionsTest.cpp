// Collections: items of the collection's class, stored as "Columns = < item ... end >" with each
// item's published properties, read back as new items in place of those there were.
#include "StreamForms.h"
#include "vesk/components/Collection.h"
#include "vesk/components/ValueType.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::test {
namespace {

enum TAlign : uint8_t { alLeft, alRight };
// The position in the array is the ordinal, so the order must follow the enumeration. Streams hold
// the name: alRight is stored as an identifier of 7 characters.
constexpr std::array<std::string_view, 2> EnumNames(TAlign) {
    return {"alLeft", "alRight"};
}

// Holds a collection of its own class, so bands can nest to any depth; the test for too deep
// nesting builds on this.
class TBand : public TCollectionItem {
public:
    static const TClass& ClassInfo() {
        // The last argument is the default. A property that equals it is not written, so an item
        // with nothing changed is stored without properties.
        static const TClass Class = TClass::Of<TBand, TCollectionItem>("TBand")
                                        .Property("Height", &TBand::Height, 0)
                                        .Property("Bands", &TBand::Bands, Stored(&TBand::HasBands));
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    // Decides whether Bands is stored at all: an empty nested collection leaves no trace in the
    // stream.
    bool HasBands() const { return Bands.Count() > 0; }
    int32_t Height = 0;
    TCollectionOf<TBand> Bands;
};

class TColumn : public TCollectionItem {
public:
    static const TClass& ClassInfo() {
        static const TClass Class =
            TClass::Of<TColumn, TCollectionItem>("TColumn")
                .Property("Title", &TColumn::Title, "")
                .Property("Width", &TColumn::Width, 50)
                .Property("Align", &TColumn::Align, alLeft)
                .Property("Bands", &TColumn::Bands, Stored(&TColumn::HasBands));
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    bool HasBands() const { return Bands.Count() > 0; }
    std::string Title;
    // Must agree with the default declared for Width above. That value is not written, so a reader
    // ends up with whatever a new item starts with.
    int32_t Width = 50;
    TAlign Align = alLeft;
    TCollectionOf<TBand> Bands;
};

// The component that carries the collection through the streams. Its Columns has no Stored
// condition, so unlike Bands it is written even when empty, as "Columns = <>".
class TGrid : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TGrid, TComponent>("TGrid")
                                        .Property("Caption", &TGrid::Caption, "")
                                        .Property("Columns", &TGrid::Columns);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    std::string Caption;
    TCollectionOf<TColumn> Columns;
};

class CollectionsTest : public testing::Test {
protected:
    // Only the component is looked up by name when a stream is read. The collections create their
    // items from their own item class, so TColumn and TBand are not registered here.
    void SetUp() override { RegisterClass<TGrid>(); }
};

TEST(Collection, OwnsItemsOfItsClass) {
    TCollectionOf<TColumn> Columns;
    EXPECT_EQ(&Columns.ItemClass(), &TColumn::ClassInfo());
    TColumn* A = Columns.Add();
    TColumn* B = Columns.Add();
    TColumn* C = Columns.Add();
    EXPECT_EQ(A->Collection(), &Columns);
    EXPECT_EQ(Columns.Items(1), B);
    EXPECT_EQ(C->Index(), 2);
    // An item deleted directly takes itself out of its collection, and those behind it move up:
    // the index of C falls from 2 to 1.
    delete B;
    EXPECT_EQ(Columns.Count(), 2);
    EXPECT_EQ(C->Index(), 1);
    // Removes A, which leaves C alone at index 0, so index 1 is now out of range.
    Columns.Delete(0);
    EXPECT_EQ(Columns.Items(0), C);
    EXPECT_THROW(Columns.Items(1), EListError);
    EXPECT_THROW(Columns.Delete(-1), EListError);
    Columns.Clear();
    EXPECT_EQ(Columns.Count(), 0);
}

// Builds the stored form of a collection from the property bytes of its items: a tag, then each
// item between vaList and vaNull, then a closing vaNull. Collection({""}) gives vaCollection,
// vaList, vaNull, vaNull: one item without properties.
std::string Collection(std::initializer_list<std::string> Items) {
    std::string Bytes(1, static_cast<char>(vaCollection));
    for (const std::string& Item : Items) Bytes += char(vaList) + Item + char(vaNull);
    return Bytes + char(vaNull);
}

// Takes each case from object to binary, to text, back to binary and into a new object, so that a
// fault in one direction cannot hide behind the other.
TEST_F(CollectionsTest, CollectionsTravelAsTheirItemsProperties) {
    struct Case {
        const char* Name;
        std::function<void(TGrid&)> Fill;
        std::string Stored;
        std::string Text;
    } Cases[] = {
        {"empty", [](TGrid&) {}, Collection({}), "  Columns = <>\n"},
        {"one item at its defaults", [](TGrid& G) { G.Columns.Add(); }, Collection({""}),
         "  Columns = <\n    item\n    end>\n"},
        {"items with properties",
         [](TGrid& G) {
             G.Columns.Add()->Title = "Name";
             TColumn* Size = G.Columns.Add();
             // 300 is 0x012C, too large for vaInt8, so it is stored as vaInt16 with the low byte
             // first: 2C 01.
             Size->Width = 300;
             Size->Align = alRight;
         },
         Collection({StoredProperty("Title", Bytes({vaString, 4}) + "Name"),
                     StoredProperty("Width", Bytes({vaInt16, 0x2C, 0x01})) +
                         StoredProperty("Align", Bytes({vaIdent, 7}) + "alRight")}),
         "  Columns = <\n"
         "    item\n"
         "      Title = 'Name'\n"
         "    end\n"
         "    item\n"
         "      Width = 300\n"
         "      Align = alRight\n"
         "    end>\n"},
        {"a collection in an item", [](TGrid& G) { G.Columns.Add()->Bands.Add()->Height = 7; },
         Collection(
             {StoredProperty("Bands", Collection({StoredProperty("Height", Bytes({vaInt8, 7}))}))}),
         "  Columns = <\n"
         "    item\n"
         "      Bands = <\n"
         "        item\n"
         "          Height = 7\n"
         "        end>\n"
         "    end>\n"},
    };
    for (const Case& C : Cases) {
        TGrid Grid(nullptr);
        Grid.Caption = "g";
        C.Fill(Grid);
        std::string Binary = ToBinary(Grid);
        // After the signature come the class name with its length, an empty component name (0),
        // and the properties in declared order. Of the two closing zeros, one ends the properties
        // and the other the list of child components.
        EXPECT_EQ(Binary, "TPF0" + Bytes({5}) + "TGrid" + Bytes({0}) +
                              StoredProperty("Caption", Bytes({vaString, 1, 'g'})) +
                              StoredProperty("Columns", C.Stored) + Bytes({0, 0}))
            << C.Name;
        std::string Text = BinaryToText(Binary);
        EXPECT_EQ(Text, "object TGrid\n  Caption = 'g'\n" + C.Text + "end\n") << C.Name;
        EXPECT_EQ(TextToBinary(Text), Binary) << C.Name;
        auto Read = FromBinary<TGrid>(Binary);
        // Equal bytes cover only what is stored. The checks below compare the items themselves,
        // including values left out as defaults.
        EXPECT_EQ(ToBinary(*Read), Binary) << C.Name;
        // An ASSERT, because the loop below indexes both collections by the same count.
        ASSERT_EQ(Read->Columns.Count(), Grid.Columns.Count()) << C.Name;
        for (int I = 0; I < Grid.Columns.Count(); ++I) {
            EXPECT_EQ(Read->Columns.Items(I)->Title, Grid.Columns.Items(I)->Title) << C.Name;
            EXPECT_EQ(Read->Columns.Items(I)->Width, Grid.Columns.Items(I)->Width) << C.Name;
            EXPECT_EQ(Read->Columns.Items(I)->Bands.Count(), Grid.Columns.Items(I)->Bands.Count());
        }
    }
}

TEST_F(CollectionsTest, AFormReplacesTheItemsThereWereAndPassesOverOrderNumbers) {
    TGrid Grid(nullptr);
    Grid.Columns.Add()->Title = "old";
    Grid.Columns.Add();
    // Read into a grid that already has two items, and only the one from the form remains. Its
    // order number [3] does not place it: it lands at index 0. The nested items share one line, so
    // line breaks carry no meaning, and "item end" counts as an item.
    ReadForm("object Grid: TGrid\n"
             "  Columns = <\n"
             "    item [3]\n"
             "      Title = 'new'\n"
             "      Bands = <item Height = 2 end item end>\n"
             "    end>\n"
             "end\n",
             Grid);
    ASSERT_EQ(Grid.Columns.Count(), 1);
    EXPECT_EQ(Grid.Columns.Items(0)->Title, "new");
    ASSERT_EQ(Grid.Columns.Items(0)->Bands.Count(), 2);
    EXPECT_EQ(Grid.Columns.Items(0)->Bands.Items(0)->Height, 2);
}

TEST_F(CollectionsTest, MalformedFormsNameTheItemAndTheLine) {
    struct Case {
        const char* Name;
        std::string Properties;
        std::string Message;
    } Cases[] = {
        {"an item of the wrong class",
         "  Columns = <\n    item\n      Title = 'a'\n    end\n    item\n      Height = 3\n"
         "    end>\n",
         "Error reading G.Columns[1].Height: Property Height does not exist on line 7"},
        {"a wrong value in a nested item",
         "  Columns = <\n    item\n      Bands = <\n        item\n          Height = 'x'\n"
         "        end>\n    end>\n",
         "Error reading G.Columns[0].Bands[0].Height: Invalid property value on line 6"},
        {"a value for a collection", "  Columns = ('a')\n",
         "Error reading G.Columns: Invalid property value on line 2"},
        {"a collection for a string", "  Caption = <>\n",
         "Error reading G.Caption: Invalid property value on line 2"},
        {"a path into a collection", "  Columns.Count = 1\n",
         "Error reading G.Columns.Count: Columns has no properties on line 2"},
    };
    for (const Case& C : Cases) {
        TGrid Grid(nullptr);
        EXPECT_EQ(ErrorOf([&] { ReadForm("object G: TGrid\n" + C.Properties + "end\n", Grid); }),
                  C.Message)
            << C.Name;
    }
}

// A TGrid "G" whose Columns are the given bytes; they start at offset 20.
std::string GridStream(const std::string& Columns) {
    // The offset adds up as 4 bytes of signature, 6 for the class name, 2 for "G" and 8 for the
    // property name, each name with its length byte: 20.
    return "TPF0" + Bytes({5}) + "TGrid" + Bytes({1}) + "G" + StoredProperty("Columns", Columns) +
           Bytes({0, 0});
}

// The offsets count on from 20, where the vaCollection tag stands. In the first case the integer
// at 21 and 22 passes as an order number, so the missing list is reported at 23. In the second,
// vaList is at 21 and the unknown property starts at 22. The third stream ends right after vaList,
// so the next read fails at 22.
TEST_F(CollectionsTest, MalformedStreamsNameTheirOffset) {
    std::string Deep = StoredProperty("Height", Bytes({vaInt8, 1}));
    // Wraps the value from the inside out, 70 levels deep. This must not be fewer than
    // MaxNestingDepth, or the limit is never reached and the last case gets no error.
    for (int I = 0; I < 70; ++I) Deep = StoredProperty("Bands", Collection({Deep}));
    struct Case {
        const char* Name;
        std::string Binary;
        std::string Message;
    } Cases[] = {
        {"an item that is no list", GridStream(Bytes({vaCollection, vaInt8, 1, vaString, 0})),
         "List expected at offset 23"},
        {"an item of the wrong class",
         GridStream(Collection({StoredProperty("Height", Bytes({vaInt8, 1}))})),
         "Error reading G.Columns[0].Height: Property Height does not exist at offset 22"},
        {"a collection cut short", GridStream(Collection({""})).substr(0, 22),
         "Stream read error at offset 22"},
        {"collections nested too deeply", GridStream(Collection({Deep})),
         // each level: a name of 6 bytes, the collection's tag, the item's list
         "Values nested too deeply at offset " + std::to_string(20 + 8 * MaxNestingDepth)},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ErrorOf([&] { FromBinary(C.Binary); }), C.Message) << C.Name;
}

} // namespace
} // namespace vesk::test
