// A form file that holds every compound kind at once: wide strings, collections whose items refer
// to components, references to siblings and to the root, custom data and properties a stream
// must not set, read from a file and written back as it was.
#include "Platform.h"
#include "StreamForms.h"
#include "vesk/components/Collection.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/Filer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vesk::test {
namespace {

// Rows refer to planners and planners hold rows, so one has to be declared ahead. For the same
// reason TPlanRow::ClassInfo is defined only after TPlanner is complete.
class TPlanner;

class TPlanRow : public TCollectionItem {
public:
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    std::u16string Caption;
    TComponentRef<TPlanner> Target;
};

class TPlanner : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        // Title and Mark have a default and are left out while they equal it. Rows has none and is
        // written even when empty, as <>. Cache can be read but is not stored, and Size, which has
        // only a getter, is read-only.
        static const TClass Class = TClass::Of<TPlanner, TComponent>("TPlanner")
                                        .Property("Title", &TPlanner::Title, u"")
                                        .Property("Mark", &TPlanner::Mark, u'*')
                                        .Property("Rows", &TPlanner::Rows)
                                        .Property("Link", &TPlanner::Link)
                                        .Property("Cache", &TPlanner::Cache, Stored(false))
                                        .Property("Size", &TPlanner::Size);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    // The icon is custom data, so it is written after the published properties, and only when
    // there is one.
    void DefineProperties(TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineBinaryProperty(
            "Icon",
            [this](TStream& S) {
                Icon.resize(static_cast<size_t>(S.Size()));
                S.ReadBuffer(Icon.data(), Icon.size());
            },
            [this](TStream& S) { S.WriteBuffer(Icon.data(), Icon.size()); }, !Icon.empty());
    }
    int32_t Size() const { return ComponentCount(); }

    std::u16string Title;
    // Has to match the default given in ClassInfo, or a planner left as created would be written
    // with a Mark line.
    char16_t Mark = u'*';
    TCollectionOf<TPlanRow> Rows;
    TComponentRef<TPlanner> Link;
    std::string Cache;
    std::string Icon;
};

const TClass& TPlanRow::ClassInfo() {
    static const TClass Class = TClass::Of<TPlanRow, TCollectionItem>("TPlanRow")
                                    .Property("Caption", &TPlanRow::Caption, u"")
                                    .Property("Target", &TPlanRow::Target);
    return Class;
}

class FormKindsTest : public testing::Test {
protected:
    void SetUp() override { RegisterClass<TPlanner>(); }
    // Binary mode keeps the line ends as given. The temporary stream closes with its statement, so
    // the file is complete on return, and a second call replaces it.
    std::filesystem::path Write(const std::string& Text) {
        auto Path = test::ScratchDirectory() / "planner.vfm";
        std::ofstream(Path, std::ios::binary) << Text;
        return Path;
    }
};

// #8232 is U+2028, the line separator, written by its number, while the other characters stand as
// themselves. Rows and Link refer to Monday before Monday is read, so such references can only be
// resolved later. A component below a child is named by its path, as in Monday.Task, and Owner is
// the root even inside Task, which lies under Monday.
const std::string PlannerForm = "object Plan: TPlanner\n"
                                "  Title = 'Wochenpl\u00E4ne '#8232'\U0001F4C5'\n"
                                "  Rows = <\n"
                                "    item\n"
                                "      Caption = '\u6708'\n"
                                "      Target = Monday\n"
                                "    end\n"
                                "    item\n"
                                "      Target = Owner\n"
                                "    end>\n"
                                "  Link = Monday.Task\n"
                                "  Icon = {\n"
                                "    00FF}\n"
                                "  object Monday: TPlanner\n"
                                "    Mark = '\u20AC'\n"
                                "    Rows = <>\n"
                                "    Link = Tuesday\n"
                                "    object Task: TPlanner\n"
                                "      Rows = <>\n"
                                "      Link = Owner\n"
                                "    end\n"
                                "  end\n"
                                "  object Tuesday: TPlanner\n"
                                "    Rows = <>\n"
                                "  end\n"
                                "end\n";

TEST_F(FormKindsTest, AFileHoldsThemAllAndWritesBackAsItWas) {
    TPlanner Plan(nullptr);
    ReadFormFile(Write(PlannerForm), Plan);
    auto* Monday = static_cast<TPlanner*>(Plan.FindComponent("Monday"));
    auto* Tuesday = static_cast<TPlanner*>(Plan.FindComponent("Tuesday"));
    ASSERT_NE(Monday, nullptr);
    ASSERT_NE(Tuesday, nullptr);
    auto* Task = static_cast<TPlanner*>(Monday->FindComponent("Task"));
    ASSERT_NE(Task, nullptr);
    // The last character lies beyond U+FFFF and takes two char16_t units.
    EXPECT_EQ(Plan.Title, u"Wochenpl\u00E4ne \u2028\U0001F4C5");
    ASSERT_EQ(Plan.Rows.Count(), 2);
    EXPECT_EQ(Plan.Rows.Items(0)->Caption, u"\u6708");
    EXPECT_EQ(Plan.Rows.Items(0)->Target, Monday);
    EXPECT_EQ(Plan.Rows.Items(1)->Target, &Plan);
    EXPECT_EQ(Plan.Link, Task);
    EXPECT_EQ(Plan.Icon, std::string("\0\xFF", 2));
    EXPECT_EQ(Monday->Mark, u'\u20AC');
    EXPECT_EQ(Monday->Link, Tuesday);
    EXPECT_EQ(Task->Link, &Plan);
    // The text must come out the same both straight from the objects and by way of the binary
    // stream.
    EXPECT_EQ(WriteForm(Plan), PlannerForm);
    EXPECT_EQ(BinaryToText(ToBinary(Plan)), PlannerForm);

    // Task goes with Monday, its owner, so Plan.Link, which leads to Task, must be cleared as well
    // as the row's direct reference to Monday.
    delete Monday;
    EXPECT_EQ(Plan.Rows.Items(0)->Target, nullptr);
    EXPECT_EQ(Plan.Link, nullptr);
}

TEST_F(FormKindsTest, AFileThatSetsWhatItMustNotNamesTheLine) {
    struct Case {
        const char* Name;
        std::string Line; // the third line of the form
        std::string Message;
    } Cases[] = {
        {"a read-only property", "    Size = 2\n",
         "Error reading Monday.Size: Property Size is read-only on line 3"},
        {"a reference to a name that is not there", "    Link = Wednesday\n",
         "Error reading Monday.Link: Component Wednesday not found on line 3"},
        {"an item of another class", "    Rows = <item Mark = 'x' end>\n",
         "Error reading Monday.Rows[0].Mark: Property Mark does not exist on line 3"},
        {"a wide string cut in half", "    Title = 'Wochenpl\u00E4\n",
         "Unterminated string on line 3"},
    };
    for (const Case& C : Cases) {
        // A new root for each case keeps what a failed read left from reaching the next.
        TPlanner Plan(nullptr);
        auto Path =
            Write("object Plan: TPlanner\n  object Monday: TPlanner\n" + C.Line + "  end\nend\n");
        EXPECT_EQ(ErrorOf([&] { ReadFormFile(Path, Plan); }), C.Message) << C.Name;
    }
}

TEST_F(FormKindsTest, AFormMayStillSetWhatItDoesNotStore) {
    TPlanner Plan(nullptr);
    ReadFormFile(Write("object Plan: TPlanner\n  Cache = 'kept'\nend\n"), Plan);
    EXPECT_EQ(Plan.Cache, "kept");
    // Cache is left out because of Stored(false), though the read did set it; the empty Rows is
    // written, having no default.
    EXPECT_EQ(WriteForm(Plan), "object Plan: TPlanner\n  Rows = <>\nend\n");
}

} // namespace
} // namespace vesk::test
