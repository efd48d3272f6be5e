#pragma once
// Published methods and published component fields of a class: what a form file names when it
// binds an event ("OnClick = ButtonClick") or when a root wants its children by name.
#include "vesk/Export.h"
#include "vesk/components/Object.h"

#include <memory>
#include <string>
#include <utility>

namespace vesk {

namespace detail {

class VESK_API TMethodAccess {
public:
    explicit TMethodAccess(std::string Name) : Name(std::move(Name)) {}
    virtual ~TMethodAccess();
    const std::string Name;
};

// Methods are told apart by signature only, so an event can bind any class's method of its type.
template <class R, class... A>
class TMethodOf : public TMethodAccess {
public:
    using TMethodAccess::TMethodAccess;
    virtual R Invoke(TObject& Root, A... Args) const = 0;
};

template <class C, class R, class... A>
class TMethodOfClass final : public TMethodOf<R, A...> {
public:
    TMethodOfClass(std::string Name, R (C::*Method)(A...))
        : TMethodOf<R, A...>(std::move(Name)), FMethod(Method) {}
    R Invoke(TObject& Root, A... Args) const override {
        return (static_cast<C&>(Root).*FMethod)(std::forward<A>(Args)...);
    }

private:
    R (C::*FMethod)(A...);
};

// What an event holds once bound to a published method; it remembers the method's name so that
// the event can be written back out.
template <class R, class... A>
struct TBoundMethod {
    TObject* Root;
    std::shared_ptr<const TMethodOf<R, A...>> Method;
    R operator()(A... Args) const { return Method->Invoke(*Root, std::forward<A>(Args)...); }
};

class VESK_API TFieldAccess {
public:
    virtual ~TFieldAccess();
    virtual bool Set(TObject& Owner, TObject* Component) const = 0;
    virtual TObject* Get(const TObject& Owner) const = 0;
};

template <class C, class F>
class TFieldOfClass final : public TFieldAccess {
public:
    explicit TFieldOfClass(F* C::*Field) : FField(Field) {}
    bool Set(TObject& Owner, TObject* Component) const override {
        F* Typed = dynamic_cast<F*>(Component);
        if (Component != nullptr && Typed == nullptr) return false;
        static_cast<C&>(Owner).*FField = Typed;
        return true;
    }
    TObject* Get(const TObject& Owner) const override {
        return static_cast<const C&>(Owner).*FField;
    }

private:
    F* C::*FField;
};

} // namespace detail

class VESK_API TMethodInfo {
public:
    explicit TMethodInfo(std::shared_ptr<const detail::TMethodAccess> Access)
        : FAccess(std::move(Access)) {}
    const std::string& Name() const { return FAccess->Name; }
    const std::shared_ptr<const detail::TMethodAccess>& Access() const { return FAccess; }

private:
    std::shared_ptr<const detail::TMethodAccess> FAccess;
};

class VESK_API TFieldInfo {
public:
    TFieldInfo(std::string Name, std::shared_ptr<const detail::TFieldAccess> Access)
        : FName(std::move(Name)), FAccess(std::move(Access)) {}
    const std::string& Name() const { return FName; }
    // False, nothing changed, when Component is not of the field's class; null always fits.
    bool Set(TObject& Owner, TObject* Component) const { return FAccess->Set(Owner, Component); }
    TObject* Get(const TObject& Owner) const { return FAccess->Get(Owner); }

private:
    std::string FName;
    std::shared_ptr<const detail::TFieldAccess> FAccess;
};

} // namespace vesk
