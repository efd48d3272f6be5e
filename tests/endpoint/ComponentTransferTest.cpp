// Components sent from one endpoint arrive at another as new components of their class, owned
// by the receive branch unless the handler takes them over.
#include "Fixture.h"
#include "PercentCode.h"
#include "TestBoard.h"
#include "TestWidget.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::string_literals;

TEST(ComponentConversion, RoundTripsThePublishedProperties) {
    TVESKBase Endpoint(nullptr);
    TTestWidget Widget(nullptr);
    Widget.Caption = "a|b 'quoted'";
    Widget.Count = -7;
    Widget.Enabled = false;
    // With no component to fill, the call makes a new one, which the unique_ptr then owns.
    std::unique_ptr<TComponent> Copy(
        Endpoint.StringToComponent(Endpoint.ComponentToString(Widget), nullptr));
    auto* Rebuilt = dynamic_cast<TTestWidget*>(Copy.get());
    ASSERT_NE(Rebuilt, nullptr);
    EXPECT_EQ(Rebuilt->Caption, Widget.Caption);
    EXPECT_EQ(Rebuilt->Count, -7);
    EXPECT_FALSE(Rebuilt->Enabled);
    EXPECT_EQ(Rebuilt->Owner(), nullptr);

    // Given an existing component, the call fills that one and returns it, so there is no second
    // object to free.
    TTestWidget Into(nullptr);
    EXPECT_EQ(Endpoint.StringToComponent(Endpoint.ComponentToString(Widget), &Into), &Into);
    EXPECT_EQ(Into.Count, -7);
}

TEST(ComponentConversion, PassesTheFrameworksErrorsOn) {
    TVESKBase Endpoint(nullptr);
    // The first text is well formed but names a class that is not registered; the second is no
    // component text at all, and there any Exception will do.
    EXPECT_THROW(Endpoint.StringToComponent("object W: TNoSuchClass\nend\n", nullptr),
                 EClassNotFound);
    EXPECT_THROW(Endpoint.StringToComponent("not a component", nullptr), Exception);
}

// A sender in another process; the receiving endpoint here.
class ComponentFromPeer : public testing::Test {
protected:
    // Runs before the test's body, so a handler that a test assigns afterwards replaces the
    // recorder's.
    void SetUp() override { recorder.Attach(*receiver); }
    // The tests read what their handlers stored as soon as this returns, so the component has to
    // be received and handled before Run comes back.
    void SendWidget(const std::string& Caption, int Count) {
        peer.Run("widget to=" + std::to_string(receiver->Handle()) + " caption=" + Escape(Caption) +
                 " count=" + std::to_string(Count));
    }

    Peer peer;
    std::unique_ptr<TVESKBase> receiver = MakeEndpoint();
    EventRecorder recorder;
};

TEST_F(ComponentFromPeer, ArrivesAsANewComponentWithoutOwnerAndIsFreedAfterTheHandler) {
    // Starts at 0, so a handler that never ran fails the check for 1 below.
    int LiveInHandler = 0;
    receiver->OnComponent = [&](TObject* Sender, int32_t From, const std::string&, TComponent* C,
                                bool& CanDelete) {
        EXPECT_EQ(Sender, receiver.get());
        EXPECT_EQ(From, peer.Handle);
        // The flag comes in true: a handler that does nothing about it leaves the component to be
        // freed.
        EXPECT_TRUE(CanDelete);
        auto* Widget = dynamic_cast<TTestWidget*>(C);
        ASSERT_NE(Widget, nullptr);
        EXPECT_EQ(Widget->Caption, "a|b");
        EXPECT_EQ(Widget->Count, 42);
        EXPECT_FALSE(Widget->Enabled);
        EXPECT_EQ(Widget->Owner(), nullptr);
        LiveInHandler = TTestWidget::Live;
    };
    SendWidget("a|b", 42);
    EXPECT_EQ(LiveInHandler, 1);
    EXPECT_EQ(TTestWidget::Live, 0);
}

TEST_F(ComponentFromPeer, IsKeptWhenTheHandlerTakesItOver) {
    std::unique_ptr<TComponent> Kept;
    receiver->OnComponent = [&](TObject*, int32_t, const std::string&, TComponent* C,
                                bool& CanDelete) {
        // Without this the receive branch would free the component as well, and Kept would be left
        // with a dangling pointer.
        CanDelete = false;
        Kept.reset(C);
    };
    SendWidget("keep", 1);
    ASSERT_NE(Kept, nullptr);
    // The one widget alive is the one Kept holds.
    EXPECT_EQ(TTestWidget::Live, 1);
    EXPECT_EQ(static_cast<TTestWidget*>(Kept.get())->Caption, "keep");
}

TEST_F(ComponentFromPeer, AHandlerThatRaisesHasItsComponentFreedBeforeTheErrorEvent) {
    receiver->OnComponent = [](TObject*, int32_t, const std::string&, TComponent*, bool&) {
        throw Exception("handler failed");
    };
    // Starts at -1 to tell an event that never came from one that found no widget alive.
    int LiveInErrorEvent = -1;
    std::string Text;
    receiver->OnComponentError = [&](TObject*, int32_t From, const std::string& Service,
                                     const std::string& ClassName, const std::string& Component,
                                     Exception& E) {
        LiveInErrorEvent = TTestWidget::Live;
        Text = Component;
        recorder.Add("ComponentError from=" + std::to_string(From) + " service=" + Service +
                     " class=" + ClassName + " error=" + E.Message());
    };
    SendWidget("x", 3);
    EXPECT_EQ(LiveInErrorEvent, 0);
    // A single element also shows that the error, once given to this event, is not reported a
    // second time as an Exception event. The peer's endpoint has no service name, hence the empty
    // field.
    EXPECT_THAT(recorder.Events, ElementsAre("ComponentError from=" + std::to_string(peer.Handle) +
                                             " service= class=TTestWidget error=handler failed"));
    // Made only after the send: a widget alive in this test during it would be counted in
    // LiveInErrorEvent.
    TTestWidget Sent(nullptr);
    Sent.Caption = "x";
    Sent.Count = 3;
    Sent.Enabled = false;
    EXPECT_EQ(Text, receiver->ComponentToString(Sent));
}

// A wide string, a collection whose item refers to a widget, a reference and custom bytes, all
// read in the peer's process and written again in this one.
TEST_F(ComponentFromPeer, ItemsReferencesWideStringsAndCustomDataArriveEqual) {
    std::string Text;
    receiver->OnComponent = [&](TObject*, int32_t, const std::string&, TComponent* C, bool&) {
        auto* Board = dynamic_cast<TTestBoard*>(C);
        ASSERT_NE(Board, nullptr);
        // U+1F600 takes two UTF-16 units, while \xD800 is half a pair on its own and has no valid
        // UTF-8 form, so the title arrives equal only if its units survive unchanged. The bar at
        // the end must not be taken for the payload's separator.
        EXPECT_EQ(Board->Title, u"Gr\u00FC\u00DFe \U0001F600 \xD800|");
        EXPECT_EQ(Board->Mark, u'\u20AC');
        ASSERT_EQ(Board->ComponentCount(), 2);
        auto* Ok = dynamic_cast<TTestWidget*>(Board->FindComponent("Ok"));
        auto* Cancel = dynamic_cast<TTestWidget*>(Board->FindComponent("Cancel"));
        ASSERT_NE(Ok, nullptr);
        ASSERT_NE(Cancel, nullptr);
        EXPECT_EQ(Ok->Caption, "OK");
        EXPECT_EQ(Cancel->Count, 2);
        ASSERT_EQ(Board->Rows.Count(), 2);
        EXPECT_EQ(Board->Rows.Items(0)->Caption, u"\u540D\u524D");
        EXPECT_EQ(Board->Rows.Items(0)->Width, 120);
        // Compares pointers, so the reference must lead to the widget inside this rebuilt board
        // and not just carry the right name.
        EXPECT_EQ(Board->Rows.Items(0)->Target, Ok);
        EXPECT_EQ(Board->Rows.Items(1)->Caption, u"Size");
        EXPECT_EQ(Board->Rows.Items(1)->Width, 50);
        EXPECT_EQ(Board->Rows.Items(1)->Target, nullptr);
        EXPECT_EQ(Board->Focus, Cancel);
        // The length is given because the first byte is NUL: without it the string would end there
        // and be empty.
        EXPECT_EQ(Board->Icon, std::string("\0\xFF|\x7F", 4));
        // Written while the board still exists, as it is freed once the handler returns. If an
        // ASSERT above leaves the handler early, Text stays empty and the comparison at the end
        // fails too.
        Text = receiver->ComponentToString(*Board);
    };
    peer.Run("board to=" + std::to_string(receiver->Handle()));
    // The board's two widgets have gone with it. This has to come before the sample is filled,
    // which brings widgets of its own.
    EXPECT_EQ(TTestWidget::Live, 0);
    TTestBoard Sent(nullptr);
    TTestBoard::FillSample(Sent);
    EXPECT_EQ(Text, receiver->ComponentToString(Sent));
}

// Payloads written by hand, sent from this process.
class ComponentPayload : public testing::Test {
protected:
    void SetUp() override {
        sender->Service = "svc";
        recorder.Attach(*receiver);
    }
    // The size is passed separately, so a NUL inside the payload is sent along with what follows
    // it.
    void Send(const std::string& Payload) {
        sender->SendIPCMessage(receiver->Handle(), Payload.data(), Payload.size(), "",
                               "*Component");
    }
    // The widget ends with this call, so it does not add to the Live count that the tests check
    // after a send.
    std::string WidgetText(const std::string& Caption) {
        TTestWidget Widget(nullptr);
        Widget.Caption = Caption;
        return sender->ComponentToString(Widget);
    }
    std::string From() const { return " from=" + std::to_string(sender->Handle()); }

    std::unique_ptr<TVESKBase> sender = MakeEndpoint();
    std::unique_ptr<TVESKBase> receiver = MakeEndpoint();
    EventRecorder recorder;
};

TEST_F(ComponentPayload, AnUnregisteredClassReachesTheErrorEventWithNameAndWholeText) {
    std::string Text = WidgetText("w");
    // 11 is the length of the class name being replaced. Only its first occurrence changes, and if
    // there were none, replace would throw instead of sending an unchanged text.
    Text.replace(Text.find("TTestWidget"), 11, "TUnknownOne");
    std::string Reported;
    bool ClassNotFound = false;
    receiver->OnComponentError = [&](TObject*, int32_t, const std::string& Service,
                                     const std::string& ClassName, const std::string& Component,
                                     Exception& E) {
        recorder.Add("ComponentError service=" + Service + " class=" + ClassName);
        Reported = Component;
        // The exception is looked at inside the event, through its dynamic type, and only the
        // answer is kept.
        ClassNotFound = dynamic_cast<EClassNotFound*>(&E) != nullptr;
    };
    Send("TUnknownOne|" + Text);
    EXPECT_THAT(recorder.Events, ElementsAre("ComponentError service=svc class=TUnknownOne"));
    EXPECT_EQ(Reported, Text);
    EXPECT_TRUE(ClassNotFound);
}

TEST_F(ComponentPayload, WithoutTheErrorEventTheGuardReportsItWithTheSender) {
    // Removes the recorder's handler for this event, so the failure goes on to the guard, which
    // the recorder notes as an Exception event.
    receiver->OnComponentError = nullptr;
    Send("TNoSuchClass|object W: TNoSuchClass\nend\n");
    ASSERT_EQ(recorder.Events.size(), 1u);
    // Only the beginning is compared, as the rest is the error's own wording.
    EXPECT_THAT(recorder.Events[0], testing::StartsWith("Exception" + From() + " error="));
}

struct PayloadCase {
    const char* Name;
    // A function, because the cases are built outside any fixture, while the widget's text needs
    // the fixture's sender.
    std::function<std::string(const std::string& WidgetText)> Payload;
    std::string Expected; // "" for no event at all
};
void PrintTo(const PayloadCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ComponentPayloadShape : public ComponentPayload,
                              public testing::WithParamInterface<PayloadCase> {};

TEST_P(ComponentPayloadShape, IsSplitAtTheFirstBarBeforeAnyNul) {
    // The caption's own bar puts a second bar into each payload that carries the text, so a split
    // at the last bar would cut the component in two.
    Send(GetParam().Payload(WidgetText("in|side")));
    if (GetParam().Expected.empty()) {
        EXPECT_THAT(recorder.Events, IsEmpty());
    } else {
        EXPECT_THAT(recorder.Events, ElementsAre("Component" + From() + " " + GetParam().Expected));
    }
    // Holds for both outcomes: a dropped payload leaves no widget behind, and a delivered one is
    // freed after its event.
    EXPECT_EQ(TTestWidget::Live, 0);
}

// NulBeforeTheBar needs the s suffix, as a plain literal would stop at the NUL and lose the bar.
// BeginsWithTheBar has nothing before its bar, yet its event says TTestWidget: on success the
// class comes from the component's text, not from the part in front.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ComponentPayloadShape,
    testing::Values(PayloadCase{"NoBar", [](const std::string&) { return "TTestWidget"s; }, ""},
                    PayloadCase{"NulBeforeTheBar",
                                [](const std::string& t) { return "TTest\0Widget|"s + t; }, ""},
                    PayloadCase{"BeginsWithTheBar", [](const std::string& t) { return "|" + t; },
                                "service=svc class=TTestWidget"},
                    PayloadCase{"BarInsideTheText",
                                [](const std::string& t) { return "TTestWidget|" + t; },
                                "service=svc class=TTestWidget"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ComponentPayload, ABarInsideTheTextStaysInTheRebuiltComponent) {
    std::string Caption;
    receiver->OnComponent = [&](TObject*, int32_t, const std::string&, TComponent* C, bool&) {
        // Copies the caption out, since the component does not outlive the handler.
        Caption = static_cast<TTestWidget*>(C)->Caption;
    };
    Send("TTestWidget|" + WidgetText("in|side"));
    EXPECT_EQ(Caption, "in|side");
}

// On failure the class reported is what stood before the bar, here nothing, even though the text
// itself names TNoSuchClass.
TEST_F(ComponentPayload, AFailureWithAnEmptyClassNameReportsItEmpty) {
    Send("|object W: TNoSuchClass\nend\n");
    ASSERT_EQ(recorder.Events.size(), 1u);
    EXPECT_THAT(recorder.Events[0],
                testing::StartsWith("ComponentError" + From() + " service=svc class= error="));
}

} // namespace
} // namespace vesk::test
