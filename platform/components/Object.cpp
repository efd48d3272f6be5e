/*
 * Supplies the metaclasses of the two root classes and the defaults their descendants inherit.
 * Each metaclass is a function-local static, so it exists from its first use, whatever order
 * static initialization takes.
 */
#include "vesk/components/Object.h"

#include "vesk/components/Class.h"
#include "vesk/components/Exception.h"

namespace vesk {

TObject::~TObject() = default;

const TClass& TObject::ClassType() const {
    return ClassInfo();
}

std::string TObject::ClassName() const {
    return ClassType().Name();
}

const TClass& TObject::ClassInfo() {
    static const TClass Class("TObject", nullptr, nullptr);
    return Class;
}

const TClass& TPersistent::ClassInfo() {
    static const TClass Class = TClass::Of<TPersistent, TObject>("TPersistent");
    return Class;
}

// The default knows no way to copy, so it refuses and names both classes.
void TPersistent::Assign(const TPersistent& Source) {
    throw Exception("Cannot assign a " + Source.ClassName() + " to a " + ClassName());
}

void TPersistent::DefineProperties(TFiler&) {}

} // namespace vesk
