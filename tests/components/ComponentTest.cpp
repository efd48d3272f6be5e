/*
 * Exercises the ownership tree of TComponent: who frees what and in which order, which name a
 * child may take, and how state passes from owner to child. The recorders write to one log shared
 * by all of them, so the fixture empties it before each test. Owners live mostly on the stack and
 * children on the heap, where the owner's destructor frees them; a child that has lost its owner
 * must be deleted by the test.
 */
#include "TestComponents.h"

#include "vesk/components/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using testing::ElementsAre;

namespace {

class ComponentTest : public testing::Test {
protected:
    void SetUp() override { TRecorder::Log().clear(); }
    // The owner frees the result. The name is set after construction, and that is when it is
    // checked against the siblings.
    static TRecorder* Named(TComponent* Owner, const char* Name) {
        auto* Component = new TRecorder(Owner);
        Component->SetName(Name);
        return Component;
    }
};

TEST_F(ComponentTest, OwnerFreesWhatItOwnsLatestFirst) {
    {
        TRecorder Owner(nullptr);
        Owner.Name = "Owner";
        Named(&Owner, "A");
        TRecorder* B = Named(&Owner, "B");
        // B1 belongs to B, not to Owner, so it goes right after B's own destructor body and before
        // A.
        Named(B, "B1");
        Named(&Owner, "C");
        // Drops the entries the constructors made, leaving only those of the destructors.
        TRecorder::Log().clear();
    }
    // A destructor body runs before the base frees the owned components.
    EXPECT_THAT(TRecorder::Log(),
                ElementsAre("Owner:destroy", "C:destroy", "B:destroy", "B1:destroy", "A:destroy"));
}

TEST_F(ComponentTest, DestroyedComponentLeavesItsOwnersList) {
    TComponent Owner(nullptr);
    TRecorder* A = Named(&Owner, "A");
    TRecorder* B = Named(&Owner, "B");
    delete A;
    ASSERT_EQ(Owner.ComponentCount(), 1);
    EXPECT_EQ(Owner.Components(0), B);
    EXPECT_EQ(Owner.FindComponent("A"), nullptr);
    EXPECT_THROW(Owner.Components(1), EListError);
}

TEST_F(ComponentTest, DestroyingIsSetBeforeDerivedDestructorsFinish) {
    struct TProbe : TComponent {
        using TComponent::TComponent;
        bool* Seen;
        ~TProbe() override {
            Destroying();
            // A repeated call has to be harmless.
            Destroying();
            *Seen = IsDestroying();
        }
    };
    bool Seen = false;
    auto* Probe = new TProbe(nullptr);
    // Has to be set before the delete, since the destructor writes through it.
    Probe->Seen = &Seen;
    EXPECT_FALSE(Probe->IsDestroying());
    delete Probe;
    EXPECT_TRUE(Seen);
}

TEST_F(ComponentTest, DesigningIsTakenFromTheOwnerInTheConstructor) {
    struct TProbe : TComponent {
        explicit TProbe(TComponent* AOwner) : TComponent(AOwner), DesigningInBody(IsDesigning()) {}
        bool DesigningInBody;
    };
    TComponent Designer(nullptr);
    Designer.SetDesigning(true);
    TProbe Plain(nullptr);
    auto* Child = new TProbe(&Designer);
    EXPECT_TRUE(Child->DesigningInBody);
    EXPECT_FALSE(Plain.DesigningInBody);
    auto* GrandChild = new TProbe(Child);
    EXPECT_TRUE(GrandChild->DesigningInBody);
    // The change has to travel two levels down, from Designer through Child to GrandChild.
    Designer.SetDesigning(false);
    EXPECT_FALSE(GrandChild->IsDesigning());
}

TEST_F(ComponentTest, InsertTakesOverFromTheFormerOwner) {
    TComponent First(nullptr), Second(nullptr);
    TRecorder* A = Named(&First, "A");
    Second.InsertComponent(A);
    EXPECT_EQ(A->Owner(), &Second);
    EXPECT_EQ(First.ComponentCount(), 0);
    Second.RemoveComponent(A);
    EXPECT_EQ(A->Owner(), nullptr);
    delete A;
}

TEST_F(ComponentTest, NamesAreCheckedAndUniqueAmongSiblings) {
    TComponent Owner(nullptr);
    Named(&Owner, "Button1");
    TRecorder* Other = Named(&Owner, "Button2");
    // Names are compared without regard to case, and a refused name leaves the old one in place.
    EXPECT_THROW(Other->SetName("button1"), EComponentError);
    EXPECT_EQ(Other->Name, "Button2");
    try {
        Other->SetName("9lives");
        ADD_FAILURE();
    } catch (const EComponentError& E) {
        EXPECT_EQ(E.Message(), "'9lives' is not a valid component name");
    }
    // Only the case changes; a component must not clash with itself.
    Other->SetName("BUTTON2");
    EXPECT_EQ(Owner.FindComponent("button2"), Other);
    EXPECT_EQ(Owner.FindComponent(""), nullptr);
}

TEST_F(ComponentTest, PublishedFieldFollowsTheNamedComponent) {
    TChatForm Form(nullptr);
    TRecorder* Button = Named(&Form, "SendButton");
    EXPECT_EQ(Form.SendButton, Button);
    Button->SetName("Other");
    EXPECT_EQ(Form.SendButton, nullptr);
    Button->SetName("SendButton");
    delete Button;
    EXPECT_EQ(Form.SendButton, nullptr);
    // A plain TComponent is no TRecorder, so the field stays null and no error is raised.
    auto* WrongClass = new TComponent(&Form);
    WrongClass->SetName("Status");
    EXPECT_EQ(Form.Status, nullptr);
}

TEST_F(ComponentTest, LoadedClearsLoading) {
    TComponent Component(nullptr);
    Component.SetLoading(true);
    EXPECT_TRUE(Component.ComponentState().Contains(csLoading));
    Component.Loaded();
    EXPECT_TRUE(Component.ComponentState().Empty());
}

} // namespace
