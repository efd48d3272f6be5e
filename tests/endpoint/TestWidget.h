#pragma once
// A small streamable component for the transfer tests; it counts its live instances.
#include "vesk/components/Class.h"
#include "vesk/components/Component.h"

#include <string>

namespace vesk::test {

class TTestWidget : public TComponent {
public:
    explicit TTestWidget(TComponent* AOwner);
    ~TTestWidget() override;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    std::string Caption;
    int32_t Count = 0;
    bool Enabled = true;

    static inline int Live = 0;
};

// Derived, so a test can tell the most-derived class name from the base's.
class TTestGadget : public TTestWidget {
public:
    using TTestWidget::TTestWidget;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
};

} // namespace vesk::test
