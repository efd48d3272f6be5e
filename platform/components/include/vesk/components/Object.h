#pragma once
// TObject, the root of every framework class, and TPersistent, the root of what can be streamed
// and assigned. Each class names its metaclass through ClassType (see Class.h).
#include "vesk/Export.h"
#include <string>

namespace vesk {

class TClass;
class TFiler;

class VESK_API TObject {
public:
    virtual ~TObject();
    // The metaclass of the most-derived class; every class with a table overrides it.
    virtual const TClass& ClassType() const;
    std::string ClassName() const;
    static const TClass& ClassInfo();
};

class VESK_API TPersistent : public TObject {
public:
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    // Copies Source's value; the base raises "Cannot assign a TFoo to a TBar".
    virtual void Assign(const TPersistent& Source);
    // Names the custom data that the streams store besides the published properties (Filer.h);
    // the base has none.
    virtual void DefineProperties(TFiler& Filer);
};

} // namespace vesk
