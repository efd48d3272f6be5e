// Which properties a stream holds: read-only ones never, those with a stored rule only when it
// answers true, those with a default only when they differ; a descendant that declares an
// inherited property again gives it a new default, or none.
#include "StreamForms.h"
#include "vesk/components/ValueType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace vesk::test {
namespace {

// The empty default for Face means that an untouched dial adds nothing to the stream.
class TDial : public TPersistent {
public:
    static const TClass& ClassInfo() {
        static const TClass Class =
            TClass::Of<TDial, TPersistent>("TDial").Property("Face", &TDial::Face, "");
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    std::string Face;
};

// One property for each rule. Level is declared by its getter alone and is therefore read-only.
// Label has both a default and a rule, and has to pass both to be written. The rule on Dial
// decides for everything inside it.
class TGauge : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class =
            TClass::Of<TGauge, TComponent>("TGauge")
                .Property("Level", &TGauge::Level)
                .Property("Cache", &TGauge::Cache, Stored(false))
                .Property("Label", &TGauge::Label, "", Stored(&TGauge::ShowsLabel))
                .Property("Width", &TGauge::Width, 10)
                .Property("Dial", &TGauge::Dial, Stored(&TGauge::ShowsLabel));
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }

    int32_t Level() const { return FLevel; }
    bool ShowsLabel() const { return ShowLabel; }
    std::string Cache;
    std::string Label;
    // Must equal the default declared for Width. A value at the default is left out of the stream,
    // so a reader relies on the new object already holding it.
    int32_t Width = 10;
    TDial Dial;
    bool ShowLabel = true;
    int32_t FLevel = 3;
};

// Declares two inherited properties again without adding fields: Width loses its default of 10,
// and Tag gets the default 5 while a new object still starts with Tag 0.
class TWideGauge : public TGauge {
public:
    using TGauge::TGauge;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TWideGauge, TGauge>("TWideGauge")
                                        .Property("Width", &TWideGauge::Width)
                                        .Property("Tag", &TWideGauge::Tag, 5);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
};

class StoredRulesTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterClass<TGauge>();
        RegisterClass<TWideGauge>();
    }
};

std::vector<std::string> PropertyNames(const TClass& Class) {
    std::vector<std::string> Names;
    for (const TPropInfo& Prop : Class.Properties()) Names.push_back(Prop.Name());
    return Names;
}

// Inherited properties come first, then the class's own in the order declared. Declaring one again
// replaces it where it stands, so TWideGauge lists the same six names in the same order.
TEST_F(StoredRulesTest, EveryPropertyIsPublishedInItsPlace) {
    EXPECT_THAT(PropertyNames(TGauge::ClassInfo()),
                testing::ElementsAre("Tag", "Level", "Cache", "Label", "Width", "Dial"));
    EXPECT_EQ(PropertyNames(TWideGauge::ClassInfo()), PropertyNames(TGauge::ClassInfo()));
    const TPropInfo& Level = *TGauge::ClassInfo().FindProperty("Level");
    TGauge Gauge(nullptr);
    EXPECT_TRUE(Level.IsReadOnly());
    EXPECT_EQ(Level.GetInteger(Gauge), 3);
    EXPECT_FALSE(TGauge::ClassInfo().FindProperty("Cache")->IsReadOnly());
}

// The value and the rule are set separately: Label = "L" is written while ShowLabel is true and
// dropped when it is false, and an empty Label is dropped even though its rule says yes.
TEST_F(StoredRulesTest, StreamsHoldWhatTheRulesStore) {
    struct Case {
        const char* Name;
        std::function<void(TGauge&)> Set;
        std::string Stored;
    } Cases[] = {
        {"defaults", [](TGauge&) {}, ""},
        {"read-only with another value", [](TGauge& G) { G.FLevel = 9; }, ""},
        {"stored false", [](TGauge& G) { G.Cache = "c"; }, ""},
        {"stored function true", [](TGauge& G) { G.Label = "L"; }, "  Label = 'L'\n"},
        {"stored function true, at the default", [](TGauge& G) { G.Label = ""; }, ""},
        {"stored function false",
         [](TGauge& G) {
             G.Label = "L";
             G.ShowLabel = false;
         },
         ""},
        {"default", [](TGauge& G) { G.Width = 11; }, "  Width = 11\n"},
        {"nested object stored", [](TGauge& G) { G.Dial.Face = "f"; }, "  Dial.Face = 'f'\n"},
        {"nested object not stored",
         [](TGauge& G) {
             // Face differs from its own default, but the rule on the enclosing Dial answers false
             // and keeps it out.
             G.Dial.Face = "f";
             G.ShowLabel = false;
         },
         ""},
    };
    for (const Case& C : Cases) {
        TGauge Gauge(nullptr);
        C.Set(Gauge);
        EXPECT_EQ(WriteForm(Gauge), "object TGauge\n" + C.Stored + "end\n") << C.Name;
    }
}

TEST_F(StoredRulesTest, DeclaredAgainAPropertyTakesTheNewDefaultOrNone) {
    TWideGauge Gauge(nullptr);
    // A new TWideGauge has Tag 0, which differs from the default 5 and is written; Width is 10 but
    // has no default left to match. With Tag set to 5, only Width remains.
    EXPECT_EQ(WriteForm(Gauge), "object TWideGauge\n  Tag = 0\n  Width = 10\nend\n");
    Gauge.Tag = 5;
    EXPECT_EQ(WriteForm(Gauge), "object TWideGauge\n  Width = 10\nend\n");
    TGauge Plain(nullptr);
    Plain.Tag = 5;
    // The base class keeps its own default for Tag, so the value that TWideGauge leaves out is
    // written here.
    EXPECT_EQ(WriteForm(Plain), "object TGauge\n  Tag = 5\nend\n");
}

// Stored(false) holds back writing alone; a stream that names Cache still sets it.
TEST_F(StoredRulesTest, APropertyThatIsNotStoredIsStillRead) {
    TGauge Gauge(nullptr);
    ReadForm("object G: TGauge\n  Cache = 'c'\n  Dial.Face = 'f'\nend\n", Gauge);
    EXPECT_EQ(Gauge.Cache, "c");
    EXPECT_EQ(Gauge.Dial.Face, "f");
}

TEST_F(StoredRulesTest, AStreamThatSetsAReadOnlyPropertyFailsNamingIt) {
    TGauge Gauge(nullptr);
    EXPECT_EQ(
        ErrorOf([&] { ReadForm("object G: TGauge\n  Width = 1\n  Level = 4\nend\n", Gauge); }),
        "Error reading G.Level: Property Level is read-only on line 3");
    // The refused assignment leaves the value as it was.
    EXPECT_EQ(Gauge.Level(), 3);
    // The closing zeros end the property list and the list of children. The property name begins
    // at offset 13: 4 bytes of signature, 7 for the class name with its length and 2 for "G",
    // which is where the error below points.
    std::string Binary = "TPF0" + Bytes({6}) + "TGauge" + Bytes({1}) + "G" +
                         StoredProperty("Level", Bytes({vaInt8, 4})) + Bytes({0, 0});
    EXPECT_EQ(ErrorOf([&] { FromBinary(Binary); }),
              "Error reading G.Level: Property Level is read-only at offset 13");
}

} // namespace
} // namespace vesk::test
