// References to components: stored by the path of names from the outermost component ("Owner"
// for that one itself), set once the whole stream is read, and cleared when the component they
// refer to is freed.
#include "StreamForms.h"
#include "vesk/components/Collection.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/ValueType.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk::test {
namespace {

// Declared ahead because TAction and TRoute hold references to TLinkButton, while TLinkButton
// holds both of them by value.
class TLinkButton;

// An object nested in a component. Its property is streamed under a dotted name, Action.Target,
// and an error message shows the same path.
class TAction : public TPersistent {
public:
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    TComponentRef<TLinkButton> Target;
};

// The same reference inside a collection item, which has no name of its own; errors call it by
// index, as in Routes[0].Target.
class TRoute : public TCollectionItem {
public:
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    TComponentRef<TLinkButton> Target;
};

// Holds a reference in each place a stream can reach: directly, in a nested object and in
// collection items. The properties are written in the order they are declared here.
class TLinkButton : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TLinkButton, TComponent>("TLinkButton")
                                        .Property("Link", &TLinkButton::Link)
                                        .Property("Action", &TLinkButton::Action)
                                        .Property("Routes", &TLinkButton::Routes);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    TComponentRef<TLinkButton> Link;
    TAction Action;
    TCollectionOf<TRoute> Routes;
};

// Defined below TLinkButton, so that the property for Target is declared where the referenced
// class is complete. The same goes for TRoute.
const TClass& TAction::ClassInfo() {
    static const TClass Class =
        TClass::Of<TAction, TPersistent>("TAction").Property("Target", &TAction::Target);
    return Class;
}

const TClass& TRoute::ClassInfo() {
    static const TClass Class =
        TClass::Of<TRoute, TCollectionItem>("TRoute").Property("Target", &TRoute::Target);
    return Class;
}

// Shares no class with TLinkButton below TComponent, so a Link that names one can be found but not
// assigned.
class TPlainLabel : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TPlainLabel, TComponent>("TPlainLabel");
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
};

class ReferencesTest : public testing::Test {
protected:
    // The reader creates components from the class names in a stream, so both component classes
    // have to be registered first. TAction and TRoute need no registration here: they come with
    // the button and its collection.
    void SetUp() override {
        RegisterClass<TLinkButton>();
        RegisterClass<TPlainLabel>();
    }
};

TLinkButton* Button(TComponent* Owner, const char* Name) {
    auto* Made = new TLinkButton(Owner);
    Made->SetName(Name);
    return Made;
}

// Follows a dotted path one owner at a time. For "Panel.Inner" the first dot is at 5, so Panel is
// looked up and Begin moves to 6; no further dot is found, Dot becomes the length 11, Inner is
// looked up and Begin, now 12, ends the loop. Each name but the last must exist, because the next
// lookup goes through its result.
TLinkButton* Child(const TComponent& Owner, std::string_view Path) {
    const TComponent* Step = &Owner;
    for (size_t Begin = 0; Begin <= Path.size();) {
        size_t Dot = std::min(Path.find('.', Begin), Path.size());
        Step = Step->FindComponent(Path.substr(Begin, Dot - Begin));
        Begin = Dot + 1;
    }
    // Gives null if the last name is not found or belongs to another class, so a test can compare
    // the result directly.
    return const_cast<TLinkButton*>(dynamic_cast<const TLinkButton*>(Step));
}

// Each case goes round the full circle: components to binary, to text, back to binary, and into
// new components that are written once more. A reference that is not set is left out, whereas
// Routes has no default and appears even when empty, as vaCollection, vaNull.
TEST_F(ReferencesTest, ReferencesTravelAsPathsOfNames) {
    struct Case {
        const char* Name;
        std::function<void(TLinkButton& Box)> Link; // with children A, B and Panel.Inner
        std::string Stored;                         // A's properties in the stream
        std::string Text;                           // A's properties in the text
        std::function<void(const TLinkButton& Box)> Check;
    } Cases[] = {
        {"none", [](TLinkButton&) {}, StoredProperty("Routes", Bytes({vaCollection, vaNull})),
         "    Routes = <>\n",
         [](const TLinkButton& Box) { EXPECT_EQ(Child(Box, "A")->Link, nullptr); }},
        {"a later sibling", [](TLinkButton& Box) { Child(Box, "A")->Link = Child(Box, "B"); },
         StoredProperty("Link", Bytes({vaIdent, 1, 'B'})) +
             StoredProperty("Routes", Bytes({vaCollection, vaNull})),
         "    Link = B\n    Routes = <>\n",
         [](const TLinkButton& Box) { EXPECT_EQ(Child(Box, "A")->Link, Child(Box, "B")); }},
        {"a component owned deeper",
         [](TLinkButton& Box) { Child(Box, "A")->Action.Target = Child(Box, "Panel.Inner"); },
         StoredProperty("Action.Target", Bytes({vaIdent, 11}) + "Panel.Inner") +
             StoredProperty("Routes", Bytes({vaCollection, vaNull})),
         "    Action.Target = Panel.Inner\n    Routes = <>\n",
         [](const TLinkButton& Box) {
             // Both sides are looked up in the Box that was read, so the reference has to point at
             // the new Inner and not at the one it was written from.
             EXPECT_EQ(Child(Box, "A")->Action.Target, Child(Box, "Panel.Inner"));
         }},
        {"the root, as Owner", [](TLinkButton& Box) { Child(Box, "A")->Link = &Box; },
         StoredProperty("Link", Bytes({vaIdent, 5}) + "Owner") +
             StoredProperty("Routes", Bytes({vaCollection, vaNull})),
         "    Link = Owner\n    Routes = <>\n",
         [](const TLinkButton& Box) { EXPECT_EQ(Child(Box, "A")->Link, &Box); }},
        {"from collection items",
         [](TLinkButton& Box) {
             Child(Box, "A")->Routes.Add()->Target = Child(Box, "A");
             // An item without a target is stored as an empty list, vaList, vaNull. The vaNull
             // after it closes the collection.
             Child(Box, "A")->Routes.Add();
         },
         StoredProperty("Routes", Bytes({vaCollection, vaList}) +
                                      StoredProperty("Target", Bytes({vaIdent, 1, 'A'})) +
                                      Bytes({vaNull, vaList, vaNull, vaNull})),
         "    Routes = <\n      item\n        Target = A\n      end\n      item\n      end>\n",
         [](const TLinkButton& Box) {
             TLinkButton* A = Child(Box, "A");
             ASSERT_EQ(A->Routes.Count(), 2);
             EXPECT_EQ(A->Routes.Items(0)->Target, A);
             EXPECT_EQ(A->Routes.Items(1)->Target, nullptr);
         }},
    };
    for (const Case& C : Cases) {
        TLinkButton Box(nullptr);
        Box.Name = "Box";
        Button(&Box, "A");
        Button(&Box, "B");
        // Panel is made first and then owns Inner, so Inner can be reached from Box only through
        // the path Panel.Inner.
        Button(Button(&Box, "Panel"), "Inner");
        C.Link(Box);
        std::string Binary = ToBinary(Box);
        // Looks for A's whole record: the length-prefixed class and component names, the expected
        // properties, and the zero that ends the property list. An extra property, or one out of
        // order, breaks the match.
        EXPECT_NE(
            Binary.find(Bytes({11}) + "TLinkButton" + Bytes({1}) + "A" + C.Stored + Bytes({0})),
            std::string::npos)
            << C.Name;
        std::string Text = BinaryToText(Binary);
        EXPECT_NE(Text.find("  object A: TLinkButton\n" + C.Text + "  end\n"), std::string::npos)
            << C.Name << "\n"
            << Text;
        EXPECT_EQ(TextToBinary(Text), Binary) << C.Name;
        auto Read = FromBinary<TLinkButton>(Binary);
        C.Check(*Read);
        // Writing the copy again must give the same bytes, which catches anything lost in reading
        // that Check does not look at.
        EXPECT_EQ(ToBinary(*Read), Binary) << C.Name;
    }
}

// The references sit in a property, a nested object, a collection item and two local variables,
// and one delete has to reach them all.
TEST_F(ReferencesTest, AFreedComponentClearsEveryReferenceToIt) {
    TLinkButton Box(nullptr);
    TLinkButton* A = Button(&Box, "A");
    TLinkButton* B = Button(&Box, "B");
    A->Link = B;
    A->Action.Target = B;
    A->Routes.Add()->Target = B;
    // A copied reference must be tracked in its own right: B has to know about Copy as well as
    // about A->Link.
    TComponentRef<TLinkButton> Copy = A->Link;
    TComponentRef<TLinkButton> Other = A;
    // Pointing Other from A to B has to move its tracking too, or deleting B would leave it
    // dangling.
    Other = B;
    delete B;
    EXPECT_EQ(A->Link, nullptr);
    EXPECT_EQ(A->Action.Target, nullptr);
    EXPECT_EQ(A->Routes.Items(0)->Target, nullptr);
    EXPECT_EQ(Copy, nullptr);
    EXPECT_EQ(Other, nullptr);
    // A reference that goes first leaves nothing behind in its target.
    { TComponentRef<TLinkButton> Brief = A; }
    // The item's Target was cleared along with B, so the item goes away holding an empty
    // reference.
    A->Routes.Clear();
}

// A reference that has no path from the root makes writing fail, with a message naming the
// property, instead of being dropped silently.
TEST_F(ReferencesTest, AReferenceTheStreamCouldNotFindAgainIsNotWritten) {
    TLinkButton Box(nullptr);
    Box.Name = "Box";
    TLinkButton* A = Button(&Box, "A");
    TLinkButton Outside(nullptr);
    Outside.Name = "Outside";
    // Box owns this one, so it is the lack of a name alone that leaves it without a path.
    TLinkButton* Unnamed = new TLinkButton(&Box);
    struct Case {
        const char* Name;
        TLinkButton* Target;
        std::string Message;
    } Cases[] = {
        {"outside the root", &Outside, "Cannot store Link: Outside is not owned by Box"},
        {"without a name", Unnamed, "Cannot store Link: it refers to a component without a name"},
    };
    for (const Case& C : Cases) {
        // Replaces the target of the case before, so just one bad reference exists at a time.
        A->Link = C.Target;
        EXPECT_EQ(ErrorOf([&] { ToBinary(Box); }), C.Message) << C.Name;
    }
    // "Owner" would read back as the component of that name.
    A->Link = &Box;
    // Until now the link to Box could be stored as "Owner". With a child of that name the word
    // would lead to the child, so the writer refuses.
    Button(&Box, "Owner");
    EXPECT_EQ(ErrorOf([&] { ToBinary(Box); }),
              "Cannot store Link: Box owns a component named Owner");
}

// References are resolved after the last line, so earlier values must be forgotten by then: "Link
// = nil" cancels the waiting B. The second Routes replaces the first, and the Target = B waiting
// for the discarded item must not be applied to an item that is gone.
TEST_F(ReferencesTest, TheLastValueOfAReferenceInAStreamHolds) {
    TLinkButton Box(nullptr);
    ReadForm("object Box: TLinkButton\n"
             "  object A: TLinkButton\n"
             "    Link = B\n"
             "    Link = nil\n"
             "    Routes = <item Target = B end>\n"
             "    Routes = <item end>\n"
             "    Action.Target = A\n"
             "    Action.Target = B\n"
             "  end\n"
             "  object B: TLinkButton\n"
             "  end\n"
             "end\n",
             Box);
    TLinkButton* A = Child(Box, "A");
    EXPECT_EQ(A->Link, nullptr);
    // One item, not two: a repeated collection starts afresh instead of adding to the old one.
    ASSERT_EQ(A->Routes.Count(), 1);
    EXPECT_EQ(A->Routes.Items(0)->Target, nullptr);
    EXPECT_EQ(A->Action.Target, Child(Box, "B"));
}

TEST_F(ReferencesTest, OwnerNamesTheRootUnlessAComponentBearsTheName) {
    TLinkButton Box(nullptr);
    ReadForm("object Box: TLinkButton\n"
             "  object A: TLinkButton\n"
             "    Link = owner\n"
             "    Action.Target = Owner.A\n"
             "  end\n"
             "end\n",
             Box);
    // The word is matched whatever its case, and it can also begin a path: Owner.A starts at Box
    // and leads to A.
    EXPECT_EQ(Child(Box, "A")->Link, &Box);
    EXPECT_EQ(Child(Box, "A")->Action.Target, Child(Box, "A"));
    TLinkButton Other(nullptr);
    ReadForm("object Other: TLinkButton\n"
             "  object A: TLinkButton\n"
             "    Link = Owner\n"
             "  end\n"
             "  object Owner: TLinkButton\n"
             "  end\n"
             "end\n",
             Other);
    // The component named Owner stands after A in the form, yet it wins over the root, because
    // names are looked up once the whole form is read.
    EXPECT_EQ(Child(Other, "A")->Link, Child(Other, "Owner"));
}

TEST_F(ReferencesTest, ADanglingReferenceIsAReadErrorThatNamesIt) {
    struct Case {
        const char* Name;
        std::string Properties;
        std::string Message;
    } Cases[] = {
        {"a name that is not there", "    Link = Missing\n",
         "Error reading A.Link: Component Missing not found on line 3"},
        {"a path that leads nowhere", "    Action.Target = Panel.Missing\n",
         "Error reading A.Action.Target: Component Panel.Missing not found on line 3"},
        {"from an item", "    Routes = <\n      item\n        Target = Nowhere\n      end>\n",
         "Error reading A.Routes[0].Target: Component Nowhere not found on line 5"},
        {"a component of another class", "    Link = Label\n",
         "Error reading A.Link: Label is not a TLinkButton on line 3"},
        {"a value of another kind", "    Link = 'B'\n",
         "Error reading A.Link: Invalid property value on line 3"},
    };
    for (const Case& C : Cases) {
        TLinkButton Box(nullptr);
        // Label comes after A, so its class can be checked only when the reference is resolved.
        std::string Form = "object Box: TLinkButton\n  object A: TLinkButton\n" + C.Properties +
                           "  end\n  object Label: TPlainLabel\n  end\nend\n";
        EXPECT_EQ(ErrorOf([&] { ReadForm(Form, Box); }), C.Message) << C.Name;
        // A binary stream has offsets where the text has line numbers, so both messages are
        // compared up to " on line".
        EXPECT_EQ(
            ErrorOf([&] { FromBinary(TextToBinary(Form)); }).substr(0, C.Message.find(" on line")),
            C.Message.substr(0, C.Message.find(" on line")))
            << C.Name;
    }
}

} // namespace
} // namespace vesk::test
