/*
 * Checks the runtime class descriptions that streaming relies on: names and ancestry, the registry
 * that creates objects by name, and access to properties and events through their descriptors.
 * Each class has one TClass object, and the tests compare these by address. The registry is shared
 * by the whole process, so a test that removes a class has to put it back.
 */
#include "TestComponents.h"

#include "vesk/components/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using namespace vesk::test;
using testing::ElementsAre;

namespace {

std::vector<std::string> PropertyNames(const TClass& Class) {
    std::vector<std::string> Names;
    for (const TPropInfo& Prop : Class.Properties()) Names.push_back(Prop.Name());
    return Names;
}

TEST(Class, ClassNameIsTheMostDerived) {
    TChatForm Form(nullptr);
    // Asked through the base type, so the name has to come from the object and not from the type
    // of the reference.
    const TObject& AsObject = Form;
    EXPECT_EQ(AsObject.ClassName(), "TChatForm");
    EXPECT_EQ(TStringList().ClassName(), "TStringList");
    EXPECT_EQ(TObject().ClassName(), "TObject");
}

TEST(Class, PropertiesInDeclaredOrderInheritedFirst) {
    EXPECT_THAT(PropertyNames(TRecorder::ClassInfo()),
                ElementsAre("Tag", "Caption", "Note", "OnClick"));
    // TChatForm publishes no property beyond those of TRecorder, so both lists are equal. It does
    // add methods, which are found without regard to case.
    EXPECT_THAT(PropertyNames(TChatForm::ClassInfo()),
                ElementsAre("Tag", "Caption", "Note", "OnClick"));
    EXPECT_EQ(TChatForm::ClassInfo().FindMethod("sendclick")->Name(), "SendClick");
}

TEST(Class, InheritsFromWalksTheParents) {
    const TClass& Form = TChatForm::ClassInfo();
    EXPECT_EQ(Form.Parent(), &TRecorder::ClassInfo());
    EXPECT_TRUE(Form.InheritsFrom(TComponent::ClassInfo()));
    EXPECT_TRUE(Form.InheritsFrom(TObject::ClassInfo()));
    // A class counts as inheriting from itself.
    EXPECT_TRUE(Form.InheritsFrom(Form));
    EXPECT_FALSE(TRecorder::ClassInfo().InheritsFrom(Form));
}

TEST(Class, CreatesByRegisteredNameWithTheOwner) {
    RegisterTestClasses();
    TComponent Owner(nullptr);
    // The lookup ignores case, but the object carries the registered spelling. Made belongs to
    // Owner, so the test does not delete it.
    TPersistent* Made = FindClass("tkitchensink").Create(&Owner);
    ASSERT_EQ(Made->ClassName(), "TKitchenSink");
    EXPECT_EQ(Owner.Components(0), Made);
    // GetClass returns null for an unknown name, where FindClass raises EClassNotFound.
    EXPECT_EQ(GetClass("TNoSuch"), nullptr);
}

TEST(Class, UnknownNameRaisesClassNotFound) {
    try {
        FindClass("TFoo");
        ADD_FAILURE();
    } catch (const EClassNotFound& E) {
        EXPECT_EQ(E.Message(), "Class TFoo not found");
    }
}

TEST(Class, SecondClassUnderATakenNameIsRefused) {
    RegisterTestClasses();
    // Registering the same class again is accepted; only a different TClass under a taken name is
    // refused, and the first one then stays registered.
    RegisterTestClasses();
    static const TClass Impostor = TClass::Of<TRecorder, TComponent>("TRecorder");
    EXPECT_THROW(RegisterClass(Impostor), EFilerError);
    EXPECT_EQ(&FindClass("TRecorder"), &TRecorder::ClassInfo());
    UnRegisterClass(TRecorder::ClassInfo());
    EXPECT_EQ(GetClass("TRecorder"), nullptr);
    // Restores what the line before last took away, for tests that run later in this process.
    RegisterClass<TRecorder>();
}

TEST(Class, AbstractClassCannotBeCreated) {
    try {
        TStrings::ClassInfo().Create(nullptr);
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Cannot create an instance of TStrings");
    }
    // Made without an owner, so the unique_ptr has to free it.
    std::unique_ptr<TPersistent> List(TStringList::ClassInfo().Create(nullptr));
    EXPECT_EQ(List->ClassName(), "TStringList");
}

TEST(Class, PropertyAccessByKind) {
    TKitchenSink Sink(nullptr);
    const TClass& Class = Sink.ClassType();
    Class.FindProperty("I8")->SetInteger(Sink, -5);
    // A set travels as a bit mask with one bit per ordinal: 0b101 has bits 0 and 2, which are
    // shLight and shDeep.
    Class.FindProperty("Shades")->SetInteger(Sink, 0b101);
    Class.FindProperty("Level")->SetInteger(Sink, 9);
    EXPECT_EQ(Sink.I8, -5);
    EXPECT_EQ(Sink.Shades, (TSet<TShade>{shLight, shDeep}));
    EXPECT_EQ(Sink.Level(), 9);
    // The limits follow from the type of the field: 65535 for 16 unsigned bits, -128 for 8 signed
    // ones, and 2 for an enumeration of three values.
    EXPECT_EQ(Class.FindProperty("U16")->MaxValue(), 65535);
    EXPECT_EQ(Class.FindProperty("I8")->MinValue(), -128);
    EXPECT_EQ(Class.FindProperty("Shade")->MaxValue(), 2);
    EXPECT_EQ(Class.FindProperty("Font")->Kind(), TPropKind::Object);
    EXPECT_EQ(Class.FindProperty("OnPing")->Kind(), TPropKind::Event);
}

TEST(Class, EventBindsToAMethodOfTheSameSignatureOnly) {
    TChatForm Form(nullptr);
    TRecorder Button(&Form);
    const TPropInfo& OnClick = *Button.ClassType().FindProperty("OnClick");
    // A method with another signature is turned down by the return value, not by an exception, and
    // the event stays unassigned.
    EXPECT_FALSE(OnClick.SetMethod(Button, Form, *Form.ClassType().FindMethod("Unrelated")));
    EXPECT_FALSE(Button.OnClick);
    ASSERT_TRUE(OnClick.SetMethod(Button, Form, *Form.ClassType().FindMethod("SendClick")));
    EXPECT_EQ(OnClick.GetMethodName(Button), "SendClick");
    Button.OnClick(&Button);
    EXPECT_THAT(Form.Clicks, ElementsAre(&Button));
    // A plain lambda has no published name, so the event reports an empty one.
    Button.OnClick = [](TObject*) {};
    EXPECT_EQ(OnClick.GetMethodName(Button), "");
}

TEST(Set, IncludeExcludeContains) {
    TSet<TShade> Set{shDark};
    EXPECT_TRUE(Set.Contains(shDark));
    Set.Include(shDeep);
    Set.Exclude(shDark);
    EXPECT_EQ(Set.Bits(), 0b100u);
    EXPECT_FALSE(Set.Empty());
    // Ordinal 9 lies outside the three values of TShade and is ignored, so the mask stays 0b100.
    // FromBits likewise cuts 64 set bits down to 0b111.
    Set.Include(static_cast<TShade>(9));
    EXPECT_EQ(Set.Bits(), 0b100u);
    EXPECT_EQ(TSet<TShade>::FromBits(~uint64_t{0}).Bits(), 0b111u);
}

} // namespace
