/*
 * Keeps Live in step with the widgets that exist and registers both widget classes by name during
 * static initialisation. The gadget adds no properties, only a class name of its own.
 */
#include "TestWidget.h"

namespace vesk::test {

TTestWidget::TTestWidget(TComponent* AOwner) : TComponent(AOwner) {
    ++Live;
}

TTestWidget::~TTestWidget() {
    // Called here, while the widget's own fields still exist, and not left to the base destructor.
    Destroying();
    --Live;
}

const TClass& TTestWidget::ClassInfo() {
    static const TClass Info = TClass::Of<TTestWidget, TComponent>("TTestWidget")
                                   .Property("Caption", &TTestWidget::Caption, "")
                                   .Property("Count", &TTestWidget::Count, 0)
                                   .Property("Enabled", &TTestWidget::Enabled, true);
    return Info;
}

const TClass& TTestGadget::ClassInfo() {
    static const TClass Info = TClass::Of<TTestGadget, TTestWidget>("TTestGadget");
    return Info;
}

static const bool Registered = (RegisterClass<TTestWidget>(), RegisterClass<TTestGadget>(), true);

} // namespace vesk::test
