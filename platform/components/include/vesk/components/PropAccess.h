/*
 * Turns a pointer to a data member, or to a getter with or without a setter, into a TPropInfo that
 * reads and writes the member through the virtual calls of TPropAccess. The Make functions are the
 * way in: they run KindOf on the member's type and wrap the pointer in the access class for that
 * kind. Plain values share TValueAccess, which reaches the instance through TFieldRef,
 * TAccessorRef or TGetterRef; nested objects, component references and events work on data members
 * alone. An access object holds no instance: it is handed one and casts it to C unchecked, so it
 * fits instances of C only.
 */
#pragma once
// How a member type becomes a published property: the kind of each supported type and the typed
// access behind a TPropInfo. The class tables build these; an unsupported type fails to compile.
#include "vesk/components/Enumeration.h"
#include "vesk/components/MethodInfo.h"
#include "vesk/components/PropInfo.h"
#include "vesk/components/Set.h"

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vesk {

// Declarations are enough for the is_base_of tests, where only the derived type must be complete.
// TReferenceAccess casts from TComponent, so the full class is needed where a reference property
// is instantiated.
class TComponent;
class TCollection;
template <class T>
class TComponentRef;

namespace detail {

template <class T>
struct TSetTraits : std::false_type {};
// Matches exactly TSet<E>, not a class derived from it. Element leads to the enumeration that
// supplies the value names.
template <class E>
struct TSetTraits<TSet<E>> : std::true_type {
    using Element = E;
};

template <class T>
struct TReferenceTraits : std::false_type {};
template <class T>
struct TReferenceTraits<TComponentRef<T>> : std::true_type {};

template <class T>
struct TEventTraits : std::false_type {};
// Only a std::function member counts as an event; a raw function pointer ends in KindOf's last
// branch and fails to compile.
template <class R, class... A>
struct TEventTraits<std::function<R(A...)>> : std::true_type {};

// The order of the tests matters. bool and char16_t are integral types too, so they come before
// is_integral, and TStrings and TCollection come before TPersistent so that the more specific kind
// wins.
template <class V>
constexpr TPropKind KindOf() {
    static_assert(!std::is_base_of_v<TComponent, V>,
                  "a component is published with Field(), not as a property");
    static_assert(!std::is_base_of_v<TComponent, std::remove_pointer_t<V>>,
                  "a reference to a component is published as a TComponentRef<T>");
    if constexpr (std::is_same_v<V, bool>)
        return TPropKind::Boolean;
    else if constexpr (std::is_same_v<V, char16_t>)
        return TPropKind::WideChar;
    else if constexpr (std::is_integral_v<V>) {
        // GetInteger and SetInteger carry the value in an int64_t, so a wider type would lose
        // bits.
        static_assert(sizeof(V) <= 8, "integer properties have at most 64 bits");
        return TPropKind::Integer;
    } else if constexpr (std::is_enum_v<V>) {
        // MaxValue and ValueNames read the name table, so an enumeration without one is stopped
        // here with a readable message.
        static_assert(TNamedEnum<V>, "an enumeration property needs an EnumNames function");
        return TPropKind::Enumeration;
    } else if constexpr (TSetTraits<V>::value)
        return TPropKind::Set;
    else if constexpr (std::is_same_v<V, double>)
        return TPropKind::Float;
    else if constexpr (std::is_same_v<V, std::string>)
        return TPropKind::String;
    else if constexpr (std::is_same_v<V, std::u16string>)
        return TPropKind::WideString;
    else if constexpr (std::is_base_of_v<TStrings, V>)
        return TPropKind::Strings;
    else if constexpr (std::is_base_of_v<TCollection, V>)
        return TPropKind::Collection;
    else if constexpr (std::is_base_of_v<TPersistent, V>)
        return TPropKind::Object;
    else if constexpr (TReferenceTraits<V>::value)
        return TPropKind::Component;
    else if constexpr (TEventTraits<V>::value)
        return TPropKind::Event;
    else {
        // The condition depends on V, so it fires only when this branch is instantiated; a plain
        // false could be rejected for supported types as well.
        static_assert(sizeof(V) == 0, "unsupported property type: use an integer, bool, named "
                                      "enumeration, TSet, double, std::string, std::u16string, "
                                      "char16_t, TStrings, TCollection, TPersistent, "
                                      "TComponentRef or std::function member");
        return TPropKind::Integer;
    }
}

template <class V>
constexpr bool IsObjectKind = KindOf<V>() == TPropKind::Strings
                              || KindOf<V>() == TPropKind::Collection
                              || KindOf<V>() == TPropKind::Object;
// The kinds that TValueAccess can copy in and out: ordinals, floats and both string types.
template <class V>
constexpr bool IsValueKind =
    !IsObjectKind<V> && KindOf<V>() != TPropKind::Component && KindOf<V>() != TPropKind::Event;

// A data member.
template <class C, class V>
struct TFieldRef {
    V C::*Field;
    // Returns a reference to the member itself, not a copy; TObjectAccess passes it on to its
    // callers.
    const V& Get(const TPersistent& Instance) const {
        return static_cast<const C&>(Instance).*Field;
    }
    V& Ref(TPersistent& Instance) const { return static_cast<C&>(Instance).*Field; }
    void Set(TPersistent& Instance, V Value) const { Ref(Instance) = std::move(Value); }
};

// A getter and a setter.
template <class C, class V, class G, class S>
struct TAccessorRef {
    // G and S may be references while V is the bare type: a getter returning const std::string&
    // gives V = std::string, and Get then returns a copy.
    G (C::*Getter)() const;
    void (C::*Setter)(S);
    V Get(const TPersistent& Instance) const { return (static_cast<const C&>(Instance).*Getter)(); }
    // Goes through the setter, so its checks and side effects run on every write. The moved value
    // binds to a parameter of type V, const V& or V&&, but not V&.
    void Set(TPersistent& Instance, V Value) const {
        (static_cast<C&>(Instance).*Setter)(std::move(Value));
    }
};

// A getter alone. The streams never write or read such a property, so setting it is a bug.
template <class C, class V, class G>
struct TGetterRef {
    G (C::*Getter)() const;
    V Get(const TPersistent& Instance) const { return (static_cast<const C&>(Instance).*Getter)(); }
    // Must exist because TValueAccess overrides the virtual setters for any Ref. std::logic_error
    // does not descend from Exception, so guards that catch only Exception let it through.
    [[noreturn]] void Set(TPersistent&, V) const {
        throw std::logic_error("a read-only property has no setter");
    }
};

// What a class table says of a property besides its access: its default, if any, and when it
// is stored.
template <class V>
struct TPropertyOptions {
    // Left empty, the value never counts as default, not even zero or an empty string. Only
    // TValueAccess uses it; the other access classes decide for themselves.
    std::optional<V> Default;
    TPropInfo::TStoredFunction Stored;
};

// Integers, Booleans, enumerations, sets, wide characters, floats and strings. A 32- or 64-bit
// unsigned value travels as the signed number of the same bits, as the classic stream holds it;
// a 32-bit one also takes its positive spelling, which older streams hold.
template <class Ref, class V>
class TValueAccess final : public TPropAccess {
    static constexpr TPropKind Kind = KindOf<V>();
    // The kinds that travel as an int64_t. For floats and strings, GetInteger and SetInteger fall
    // back to TPropAccess.
    static constexpr bool IsOrdinal = Kind == TPropKind::Integer || Kind == TPropKind::Boolean ||
                                      Kind == TPropKind::Enumeration || Kind == TPropKind::Set ||
                                      Kind == TPropKind::WideChar;
    static constexpr bool IsUnsigned32 =
        Kind == TPropKind::Integer && std::is_unsigned_v<V> && sizeof(V) == 4;

public:
    TValueAccess(Ref Access, std::optional<V> Default)
        : FRef(std::move(Access)), FDefault(std::move(Default)) {}

    // Compares with ==, so a float must match its default exactly.
    bool IsDefault(const TPersistent& Instance) const override {
        return FDefault && FRef.Get(Instance) == *FDefault;
    }

    // For uint32_t the range runs from -2147483648 to 4294967295, which lets in both spellings of
    // a large value: -1 and 4294967295 mean the same bits. Sets and uint64_t take the whole
    // int64_t range, since any bit pattern may occur. Narrower unsigned types start at 0.
    int64_t MinValue() const override {
        if constexpr (Kind == TPropKind::Integer && std::is_signed_v<V>)
            return std::numeric_limits<V>::min();
        else if constexpr (Kind == TPropKind::Set || std::is_same_v<V, uint64_t>)
            return std::numeric_limits<int64_t>::min();
        else if constexpr (IsUnsigned32)
            return std::numeric_limits<int32_t>::min();
        else
            return 0;
    }
    // An enumeration's ordinals are taken to run from 0 without gaps, so two names give a maximum
    // of 1.
    int64_t MaxValue() const override {
        if constexpr (Kind == TPropKind::Boolean)
            return 1;
        else if constexpr (Kind == TPropKind::Enumeration)
            return static_cast<int64_t>(EnumNamesOf<V>().size()) - 1;
        else if constexpr (Kind == TPropKind::Set || std::is_same_v<V, uint64_t>)
            return std::numeric_limits<int64_t>::max();
        else if constexpr (Kind == TPropKind::Integer || Kind == TPropKind::WideChar)
            return static_cast<int64_t>(std::numeric_limits<V>::max());
        else
            return 0;
    }
    // The inner cast to int32_t makes a large uint32_t negative: 4000000000 comes out as
    // -294967296. A uint64_t with all bits set comes out as -1.
    int64_t GetInteger(const TPersistent& Instance) const override {
        if constexpr (Kind == TPropKind::Set)
            return static_cast<int64_t>(FRef.Get(Instance).Bits());
        else if constexpr (IsUnsigned32)
            return static_cast<int32_t>(FRef.Get(Instance));
        else if constexpr (IsOrdinal)
            return static_cast<int64_t>(FRef.Get(Instance));
        else
            return TPropAccess::GetInteger(Instance);
    }
    // Makes no range check: 300 would become 44 in a uint8_t, so the value must already lie
    // between MinValue and MaxValue. For uint32_t the cast undoes GetInteger, and -1 and
    // 4294967295 both store 4294967295.
    void SetInteger(TPersistent& Instance, int64_t Value) const override {
        if constexpr (Kind == TPropKind::Set)
            FRef.Set(Instance, V::FromBits(static_cast<uint64_t>(Value)));
        else if constexpr (Kind == TPropKind::Boolean)
            FRef.Set(Instance, Value != 0);
        else if constexpr (IsOrdinal)
            FRef.Set(Instance, static_cast<V>(Value));
        else
            TPropAccess::SetInteger(Instance, Value);
    }
    // A set has no names of its own, so it answers with those of its element type.
    std::span<const std::string_view> ValueNames() const override {
        if constexpr (Kind == TPropKind::Enumeration)
            return EnumNamesOf<V>();
        else if constexpr (Kind == TPropKind::Set)
            return EnumNamesOf<typename TSetTraits<V>::Element>();
        else
            return TPropAccess::ValueNames();
    }
    // All these virtual overrides are compiled for every V. if constexpr drops the branch that
    // would not compile, such as returning a std::string as a double.
    double GetFloat(const TPersistent& Instance) const override {
        if constexpr (Kind == TPropKind::Float)
            return FRef.Get(Instance);
        else
            return TPropAccess::GetFloat(Instance);
    }
    void SetFloat(TPersistent& Instance, double Value) const override {
        if constexpr (Kind == TPropKind::Float)
            FRef.Set(Instance, Value);
        else
            TPropAccess::SetFloat(Instance, Value);
    }
    std::string GetString(const TPersistent& Instance) const override {
        if constexpr (Kind == TPropKind::String)
            return FRef.Get(Instance);
        else
            return TPropAccess::GetString(Instance);
    }
    void SetString(TPersistent& Instance, std::string Value) const override {
        if constexpr (Kind == TPropKind::String)
            FRef.Set(Instance, std::move(Value));
        else
            TPropAccess::SetString(Instance, std::move(Value));
    }
    std::u16string GetWideString(const TPersistent& Instance) const override {
        if constexpr (Kind == TPropKind::WideString)
            return FRef.Get(Instance);
        else
            return TPropAccess::GetWideString(Instance);
    }
    void SetWideString(TPersistent& Instance, std::u16string Value) const override {
        if constexpr (Kind == TPropKind::WideString)
            FRef.Set(Instance, std::move(Value));
        else
            TPropAccess::SetWideString(Instance, std::move(Value));
    }

private:
    Ref FRef;
    std::optional<V> FDefault;
};

// A nested persistent object, a string list or a collection, streamed in place.
template <class C, class V>
class TObjectAccess final : public TPropAccess {
public:
    explicit TObjectAccess(V C::*Field) : FRef{Field} {}
    // An empty string list has nothing to store. A collection or nested object never counts as
    // default, even when empty.
    bool IsDefault(const TPersistent& Instance) const override {
        if constexpr (KindOf<V>() == TPropKind::Strings)
            return FRef.Get(Instance).Count() == 0;
        else
            return false;
    }
    const TPersistent& GetObject(const TPersistent& Instance) const override {
        return FRef.Get(Instance);
    }
    // Hands out the live member: changes made through it land in the instance at once, with no
    // setter called.
    TPersistent& GetObject(TPersistent& Instance) const override { return FRef.Ref(Instance); }

private:
    TFieldRef<C, V> FRef;
};

// A reference to a component, stored by name; stored only when it refers to one.
template <class C, class V>
class TReferenceAccess final : public TPropAccess {
    using TTarget = typename V::TTarget;

public:
    explicit TReferenceAccess(V C::*Field) : FRef{Field} {}
    bool IsDefault(const TPersistent& Instance) const override {
        return FRef.Get(Instance).Target() == nullptr;
    }
    TComponent* GetComponent(const TPersistent& Instance) const override {
        return FRef.Get(Instance).Target();
    }
    // Null passes and clears the reference. A component of another class gives false and leaves
    // the old reference in place; the test comes first because a failed dynamic_cast also yields
    // null.
    bool SetComponent(TPersistent& Instance, TComponent* Value) const override {
        auto* Typed = dynamic_cast<TTarget*>(Value);
        if (Value != nullptr && Typed == nullptr) return false;
        FRef.Ref(Instance) = Typed;
        return true;
    }
    // The declared target class, not that of the current component, so it can be asked without an
    // instance.
    const TClass& ComponentClass() const override { return TTarget::ClassInfo(); }

private:
    TFieldRef<C, V> FRef;
};

// Only declared, so that the specialization below can take R and A apart from the std::function
// type.
template <class C, class E>
class TEventAccess;

template <class C, class R, class... A>
class TEventAccess<C, std::function<R(A...)>> final : public TPropAccess {
    using TEvent = std::function<R(A...)>;
    using TBound = TBoundMethod<R, A...>;

public:
    explicit TEventAccess(TEvent C::*Field) : FRef{Field} {}
    // True for an empty event and also for one holding a lambda or other callable set in code,
    // since neither has a method name to write.
    bool IsDefault(const TPersistent& Instance) const override {
        return GetMethodName(Instance).empty();
    }
    std::string GetMethodName(const TPersistent& Instance) const override {
        const TBound* Bound = FRef.Get(Instance).template target<TBound>();
        return Bound ? Bound->Method->Name : std::string();
    }
    // The cast succeeds only if the signature matches exactly: an event of void(int) refuses a
    // method of void(long) and stays as it was. The event shares ownership of the method access
    // but keeps a bare pointer to Root, so Root must outlive any call of the event.
    bool SetMethod(TPersistent& Instance, TObject& Root, const TMethodInfo& Method) const override {
        auto Typed = std::dynamic_pointer_cast<const TMethodOf<R, A...>>(Method.Access());
        if (!Typed) return false;
        FRef.Set(Instance, TBound{&Root, std::move(Typed)});
        return true;
    }
    void ClearMethod(TPersistent& Instance) const override { FRef.Set(Instance, nullptr); }

private:
    TFieldRef<C, TEvent> FRef;
};

// C is deduced from the member pointer, so for an inherited member it is the base class that
// declares it.
template <class C, class V>
TPropInfo MakeFieldProperty(std::string Name, V C::*Field, const TPropertyOptions<V>& Options) {
    static_assert(std::is_base_of_v<TPersistent, C>, "properties belong to TPersistent classes");
    constexpr TPropKind Kind = KindOf<V>();
    std::shared_ptr<const TPropAccess> Access;
    // Options.Default reaches only the last branch, while Options.Stored is passed on for every
    // kind.
    if constexpr (IsObjectKind<V>)
        Access = std::make_shared<TObjectAccess<C, V>>(Field);
    else if constexpr (Kind == TPropKind::Component)
        Access = std::make_shared<TReferenceAccess<C, V>>(Field);
    else if constexpr (Kind == TPropKind::Event)
        Access = std::make_shared<TEventAccess<C, V>>(Field);
    else
        Access = std::make_shared<TValueAccess<TFieldRef<C, V>, V>>(TFieldRef<C, V>{Field},
                                                                    Options.Default);
    return TPropInfo(std::move(Name), Kind, std::move(Access), Options.Stored);
}

template <class V, class S>
constexpr void CheckAccessorTypes() {
    // References and const are stripped first: a getter returning const std::string& goes with a
    // setter taking std::string, but int does not go with long.
    static_assert(std::is_same_v<V, std::remove_cvref_t<S>>,
                  "a property's getter and setter must take the same type");
    // The object, reference and event classes need a pointer to a data member, which a getter
    // cannot supply.
    static_assert(IsValueKind<V>, "string lists, collections, nested objects, references and "
                                  "events are published as data members");
}

template <class C, class G, class S>
TPropInfo MakeAccessorProperty(std::string Name, G (C::*Getter)() const, void (C::*Setter)(S),
                               const TPropertyOptions<std::remove_cvref_t<G>>& Options) {
    using V = std::remove_cvref_t<G>;
    static_assert(std::is_base_of_v<TPersistent, C>, "properties belong to TPersistent classes");
    CheckAccessorTypes<V, S>();
    using TRef = TAccessorRef<C, V, G, S>;
    return TPropInfo(std::move(Name), KindOf<V>(),
                     std::make_shared<TValueAccess<TRef, V>>(TRef{Getter, Setter}, Options.Default),
                     Options.Stored);
}

template <class C, class G>
TPropInfo MakeGetterProperty(std::string Name, G (C::*Getter)() const) {
    using V = std::remove_cvref_t<G>;
    static_assert(std::is_base_of_v<TPersistent, C>, "properties belong to TPersistent classes");
    // With no setter to compare, V is passed twice and only the value-kind check has effect.
    CheckAccessorTypes<V, V>();
    using TRef = TGetterRef<C, V, G>;
    // Carries no default and an empty stored function; the ReadOnly mark tells this property apart
    // from those whose Set works.
    return TPropInfo(std::move(Name), KindOf<V>(),
                     std::make_shared<TValueAccess<TRef, V>>(TRef{Getter}, std::nullopt),
                     TPropInfo::TStoredFunction(), TPropInfo::ReadOnly);
}

} // namespace detail
} // namespace vesk
