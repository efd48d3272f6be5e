#pragma once
// A streamable component of every compound kind for the transfer tests: a wide-string title, a
// collection of rows, references to the widgets it owns and a block of custom bytes.
#include "TestWidget.h"
#include "vesk/components/Collection.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/Filer.h"

#include <string>

namespace vesk::test {

class TTestRow : public TCollectionItem {
public:
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    std::u16string Caption;
    int32_t Width = 50;
    TComponentRef<TTestWidget> Target;
};

class TTestBoard : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    void DefineProperties(TFiler& Filer) override;

    std::u16string Title;
    char16_t Mark = u'-';
    TCollectionOf<TTestRow> Rows;
    TComponentRef<TTestWidget> Focus;
    std::string Icon; // custom data, stored as a binary block

    // Owns the widgets "Ok" and "Cancel", and refers to them from Focus and the first row.
    static void FillSample(TTestBoard& Board);
};

} // namespace vesk::test
