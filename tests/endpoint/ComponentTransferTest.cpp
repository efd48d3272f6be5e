// Components sent from one endpoint arrive at another as new components of their class, owned
// by the receive branch unless the handler takes them over.
#include "Fixture.h"
#include "PercentCode.h"
#include "TestWidget.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::string_literals;

TEST(ComponentConversion, RoundTripsThePublishedProperties) {
    TVESKBase endpoint(nullptr);
    TTestWidget widget(nullptr);
    widget.Caption = "a|b 'quoted'";
    widget.Count = -7;
    widget.Enabled = false;
    std::unique_ptr<TComponent> copy(
        endpoint.StringToComponent(endpoint.ComponentToString(widget), nullptr));
    auto* rebuilt = dynamic_cast<TTestWidget*>(copy.get());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->Caption, widget.Caption);
    EXPECT_EQ(rebuilt->Count, -7);
    EXPECT_FALSE(rebuilt->Enabled);
    EXPECT_EQ(rebuilt->Owner(), nullptr);

    TTestWidget into(nullptr);
    EXPECT_EQ(endpoint.StringToComponent(endpoint.ComponentToString(widget), &into), &into);
    EXPECT_EQ(into.Count, -7);
}

TEST(ComponentConversion, PassesTheFrameworksErrorsOn) {
    TVESKBase endpoint(nullptr);
    EXPECT_THROW(endpoint.StringToComponent("object W: TNoSuchClass\nend\n", nullptr),
                 EClassNotFound);
    EXPECT_THROW(endpoint.StringToComponent("not a component", nullptr), Exception);
}

// A sender in another process; the receiving endpoint here.
class ComponentFromPeer : public testing::Test {
protected:
    void SetUp() override { recorder.Attach(*receiver); }
    void SendWidget(const std::string& Caption, int Count) {
        peer.Run("widget to=" + std::to_string(receiver->Handle()) + " caption=" + Escape(Caption) +
                 " count=" + std::to_string(Count));
    }

    Peer peer;
    std::unique_ptr<TVESKBase> receiver = MakeEndpoint();
    EventRecorder recorder;
};

TEST_F(ComponentFromPeer, ArrivesAsANewComponentWithoutOwnerAndIsFreedAfterTheHandler) {
    int liveInHandler = 0;
    receiver->OnComponent = [&](TObject* sender, int32_t from, const std::string&, TComponent* c,
                                bool& canDelete) {
        EXPECT_EQ(sender, receiver.get());
        EXPECT_EQ(from, peer.Handle);
        EXPECT_TRUE(canDelete);
        auto* widget = dynamic_cast<TTestWidget*>(c);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->Caption, "a|b");
        EXPECT_EQ(widget->Count, 42);
        EXPECT_FALSE(widget->Enabled);
        EXPECT_EQ(widget->Owner(), nullptr);
        liveInHandler = TTestWidget::Live;
    };
    SendWidget("a|b", 42);
    EXPECT_EQ(liveInHandler, 1);
    EXPECT_EQ(TTestWidget::Live, 0);
}

TEST_F(ComponentFromPeer, IsKeptWhenTheHandlerTakesItOver) {
    std::unique_ptr<TComponent> kept;
    receiver->OnComponent = [&](TObject*, int32_t, const std::string&, TComponent* c,
                                bool& canDelete) {
        canDelete = false;
        kept.reset(c);
    };
    SendWidget("keep", 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(TTestWidget::Live, 1);
    EXPECT_EQ(static_cast<TTestWidget*>(kept.get())->Caption, "keep");
}

TEST_F(ComponentFromPeer, AHandlerThatRaisesHasItsComponentFreedBeforeTheErrorEvent) {
    receiver->OnComponent = [](TObject*, int32_t, const std::string&, TComponent*, bool&) {
        throw Exception("handler failed");
    };
    int liveInErrorEvent = -1;
    std::string text;
    receiver->OnComponentError = [&](TObject*, int32_t from, const std::string& service,
                                     const std::string& className, const std::string& component,
                                     Exception& e) {
        liveInErrorEvent = TTestWidget::Live;
        text = component;
        recorder.Add("ComponentError from=" + std::to_string(from) + " service=" + service +
                     " class=" + className + " error=" + e.Message());
    };
    SendWidget("x", 3);
    EXPECT_EQ(liveInErrorEvent, 0);
    EXPECT_THAT(recorder.Events, ElementsAre("ComponentError from=" + std::to_string(peer.Handle) +
                                             " service= class=TTestWidget error=handler failed"));
    TTestWidget sent(nullptr);
    sent.Caption = "x";
    sent.Count = 3;
    sent.Enabled = false;
    EXPECT_EQ(text, receiver->ComponentToString(sent));
}

// Payloads written by hand, sent from this process.
class ComponentPayload : public testing::Test {
protected:
    void SetUp() override {
        sender->Service = "svc";
        recorder.Attach(*receiver);
    }
    void Send(const std::string& Payload) {
        sender->SendIPCMessage(receiver->Handle(), Payload.data(), Payload.size(), "",
                               "*Component");
    }
    std::string WidgetText(const std::string& Caption) {
        TTestWidget widget(nullptr);
        widget.Caption = Caption;
        return sender->ComponentToString(widget);
    }
    std::string From() const { return " from=" + std::to_string(sender->Handle()); }

    std::unique_ptr<TVESKBase> sender = MakeEndpoint();
    std::unique_ptr<TVESKBase> receiver = MakeEndpoint();
    EventRecorder recorder;
};

TEST_F(ComponentPayload, AnUnregisteredClassReachesTheErrorEventWithNameAndWholeText) {
    std::string text = WidgetText("w");
    text.replace(text.find("TTestWidget"), 11, "TUnknownOne");
    std::string reported;
    bool classNotFound = false;
    receiver->OnComponentError = [&](TObject*, int32_t, const std::string& service,
                                     const std::string& className, const std::string& component,
                                     Exception& e) {
        recorder.Add("ComponentError service=" + service + " class=" + className);
        reported = component;
        classNotFound = dynamic_cast<EClassNotFound*>(&e) != nullptr;
    };
    Send("TUnknownOne|" + text);
    EXPECT_THAT(recorder.Events, ElementsAre("ComponentError service=svc class=TUnknownOne"));
    EXPECT_EQ(reported, text);
    EXPECT_TRUE(classNotFound);
}

TEST_F(ComponentPayload, WithoutTheErrorEventTheGuardReportsItWithTheSender) {
    receiver->OnComponentError = nullptr;
    Send("TNoSuchClass|object W: TNoSuchClass\nend\n");
    ASSERT_EQ(recorder.Events.size(), 1u);
    EXPECT_THAT(recorder.Events[0], testing::StartsWith("Exception" + From() + " error="));
}

struct PayloadCase {
    const char* Name;
    std::function<std::string(const std::string& WidgetText)> Payload;
    std::string Expected; // "" for no event at all
};
void PrintTo(const PayloadCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ComponentPayloadShape : public ComponentPayload,
                              public testing::WithParamInterface<PayloadCase> {};

TEST_P(ComponentPayloadShape, IsSplitAtTheFirstBarBeforeAnyNul) {
    Send(GetParam().Payload(WidgetText("in|side")));
    if (GetParam().Expected.empty()) {
        EXPECT_THAT(recorder.Events, IsEmpty());
    } else {
        EXPECT_THAT(recorder.Events, ElementsAre("Component" + From() + " " + GetParam().Expected));
    }
    EXPECT_EQ(TTestWidget::Live, 0);
}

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
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ComponentPayload, ABarInsideTheTextStaysInTheRebuiltComponent) {
    std::string caption;
    receiver->OnComponent = [&](TObject*, int32_t, const std::string&, TComponent* c, bool&) {
        caption = static_cast<TTestWidget*>(c)->Caption;
    };
    Send("TTestWidget|" + WidgetText("in|side"));
    EXPECT_EQ(caption, "in|side");
}

TEST_F(ComponentPayload, AFailureWithAnEmptyClassNameReportsItEmpty) {
    Send("|object W: TNoSuchClass\nend\n");
    ASSERT_EQ(recorder.Events.size(), 1u);
    EXPECT_THAT(recorder.Events[0],
                testing::StartsWith("ComponentError" + From() + " service=svc class= error="));
}

} // namespace
} // namespace vesk::test
