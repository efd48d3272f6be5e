// The palette: pages in order of first registration, classes in order on each; what a package
// registered goes when it is unloaded, what the host registered stays.
#include "vesk/components/Palette.h"
#include "TestComponents.h"
#include "vesk/components/Package.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vesk;
using testing::ElementsAre;

namespace {

// Another class that calls itself TKitchenSink.
class TImpostor : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TImpostor, TComponent>("TKitchenSink");
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
};

TEST(Palette, KeepsPagesAndClassesInTheOrderOfTheirFirstRegistration) {
    RegisterComponents("b", {&test::TRecorder::ClassInfo()});
    RegisterComponents("a", {&test::TKitchenSink::ClassInfo(), &test::TRecorder::ClassInfo()});
    // The page "B" is found as "b", whatever the case. TKitchenSink goes behind the TRecorder
    // already there and TRecorder is not listed twice, so two pages remain and "b" holds
    // TRecorder, then TKitchenSink.
    RegisterComponents("B", {&test::TKitchenSink::ClassInfo(), &test::TRecorder::ClassInfo()});
    ASSERT_EQ(Palette().size(), 2u);
    EXPECT_EQ(Palette()[0].Page, "b");
    EXPECT_THAT(Palette()[0].Classes,
                ElementsAre(&test::TRecorder::ClassInfo(), &test::TKitchenSink::ClassInfo()));
    EXPECT_EQ(Palette()[1].Page, "a");
}

TEST(Palette, KeepsWhatItPlacedBeforeAClassWhoseNameIsTaken) {
    RegisterClass<test::TKitchenSink>();
    // The list is worked through in order without rollback: TRecorder is placed, then TImpostor's
    // name clashes with the registered TKitchenSink and the call throws.
    EXPECT_THROW(RegisterComponents("p", {&test::TRecorder::ClassInfo(), &TImpostor::ClassInfo()}),
                 EFilerError);
    ASSERT_EQ(Palette().size(), 1u);
    EXPECT_THAT(Palette()[0].Classes, ElementsAre(&test::TRecorder::ClassInfo()));
    // The failed call leaves the name with the class that had it first.
    EXPECT_EQ(GetClass("TKitchenSink"), &test::TKitchenSink::ClassInfo());
}

TEST(Palette, KeepsWhatTheHostPlacedWhenAPackageOnTheSamePageIsUnloaded) {
    RegisterComponents("tests", {&test::TRecorder::ClassInfo()});
    auto Package = LoadPackage(TEST_PACKAGE_PATH);
    ASSERT_EQ(Palette().size(), 1u);
    // While the package is loaded, the host's TRecorder and one more class share a single page.
    EXPECT_EQ(Palette()[0].Classes.size(), 2u);
    UnloadPackage(std::move(Package));
    ASSERT_EQ(Palette().size(), 1u);
    // Unloading takes out the package's entry and leaves the page standing, since the host's class
    // is still on it.
    EXPECT_THAT(Palette()[0].Classes, ElementsAre(&test::TRecorder::ClassInfo()));
    EXPECT_EQ(GetClass("TRecorder"), &test::TRecorder::ClassInfo());
}

} // namespace
