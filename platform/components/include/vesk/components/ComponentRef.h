#pragma once
// TComponentRef<T>, a reference to a component that becomes null when the component is freed,
// wherever the reference lives. A class publishes one as a data member and the streams store
// it by the component's name ("Link = Panel1.Button2", the path of names from the outermost
// component of the stream, or "Owner" for that component itself), resolved when the whole
// stream has been read.
#include "vesk/Export.h"
#include "vesk/components/Component.h"

#include <string_view>
#include <type_traits>

namespace vesk {

// How a stream names its outermost component in a reference, unless that owns one of the name.
inline constexpr std::string_view RootReference = "Owner";

namespace detail {

// The untyped half: known to its target, which clears it when it is freed.
class VESK_API TComponentLink {
public:
    TComponentLink() = default;
    explicit TComponentLink(TComponent* Target) { Attach(Target); }
    TComponentLink(const TComponentLink& Other) { Attach(Other.FTarget); }
    TComponentLink& operator=(const TComponentLink& Other) {
        Reset(Other.FTarget);
        return *this;
    }
    ~TComponentLink() { Detach(); }

    TComponent* Target() const { return FTarget; }
    void Reset(TComponent* Target) {
        if (Target == FTarget) return;
        Detach();
        Attach(Target);
    }

private:
    friend class vesk::TComponent;
    void Attach(TComponent* Target);
    void Detach();

    TComponent* FTarget = nullptr;
};

} // namespace detail

// T may be incomplete where the reference is declared, so that a class can refer to its own.
template <class T>
class TComponentRef : public detail::TComponentLink {
public:
    using TTarget = T;
    TComponentRef() = default;
    TComponentRef(T* Target) : TComponentLink(Target) {}
    TComponentRef& operator=(T* Target) {
        Reset(Target);
        return *this;
    }

    T* get() const {
        static_assert(std::is_base_of_v<TComponent, T>, "a TComponentRef refers to a component");
        return static_cast<T*>(Target());
    }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
};

} // namespace vesk
