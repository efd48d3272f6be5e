#pragma once
// TClass, the metaclass: a class's name, parent, factory and published table (properties in
// declared order with the parent's first, methods that events bind to by name, and component
// fields set by name when a form is read); and the registry that finds classes by name.
//
// One table per class, built once next to it:
//   const TClass& TChatMessage::ClassInfo() {
//       static const TClass Class = TClass::Of<TChatMessage, TComponent>("TChatMessage")
//           .Property("Text", &TChatMessage::Text, "")
//           .Property("Priority", &TChatMessage::Priority, 0)
//           .Property("Draft", &TChatMessage::Draft, Stored(false))
//           .Property("Sent", &TChatMessage::Sent);   // a getter alone: read-only
//       return Class;
//   }
#include "vesk/Export.h"
#include "vesk/components/MethodInfo.h"
#include "vesk/components/Object.h"
#include "vesk/components/PropAccess.h"
#include "vesk/components/PropInfo.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vesk {

class TComponent;
template <class T>
class TClassOf;

namespace detail {
struct TStoredFlag {
    bool Value;
};
template <class C>
struct TStoredBy {
    bool (C::*Function)() const;
};
template <class O>
constexpr bool IsStoredRule = std::is_same_v<O, TStoredFlag>;
template <class C>
constexpr bool IsStoredRule<TStoredBy<C>> = true;
} // namespace detail

// A property's stored rule in a class table: Stored(false) keeps it out of every stream, though
// a stream may still set it; Stored(&TFoo::IsBarStored) stores it only when the function answers
// true (and it differs from its default, if it declares one).
constexpr detail::TStoredFlag Stored(bool Value) {
    return {Value};
}
template <class C>
constexpr detail::TStoredBy<C> Stored(bool (C::*Function)() const) {
    return {Function};
}

class VESK_API TClass {
public:
    // The table of T, starting with a copy of Parent's entries.
    template <class T, class Parent>
    static TClassOf<T> Of(std::string Name);

    const std::string& Name() const { return FName; }
    const TClass* Parent() const { return FParent; }
    const std::vector<TPropInfo>& Properties() const { return FProperties; }
    const std::vector<TMethodInfo>& Methods() const { return FMethods; }
    const std::vector<TFieldInfo>& Fields() const { return FFields; }
    // Lookups by name, ignoring ASCII case as the form files do; null when absent.
    const TPropInfo* FindProperty(std::string_view Name) const;
    const TMethodInfo* FindMethod(std::string_view Name) const;
    const TFieldInfo* FindField(std::string_view Name) const;

    bool InheritsFrom(const TClass& Other) const;
    // Components are made with their owner, other persistent classes without. Raises
    // "Cannot create an instance of TFoo" for a class that cannot be made.
    TPersistent* Create(TComponent* Owner) const;

protected:
    using TFactory = TPersistent* (*)(TComponent* Owner);
    TClass(std::string Name, const TClass* Parent, TFactory Factory);
    void AddProperty(TPropInfo Property);

    std::string FName;
    const TClass* FParent;
    TFactory FFactory;
    std::vector<TPropInfo> FProperties;
    std::vector<TMethodInfo> FMethods;
    std::vector<TFieldInfo> FFields;

    friend class TObject;
};

// The builder that Of returns; checks at compile time that each entry belongs to T.
template <class T>
class TClassOf : public TClass {
public:
    using TClass::TClass;

    // A data member. The options, each at most once: a default, with which the property is
    // stored only when it differs (without one it is always stored), and a stored rule. A
    // property that the parent publishes is declared again in its place, with the options given
    // now: a new default, or none.
    template <class C, class V, class... O>
    requires(!std::is_function_v<V>) TClassOf& Property(std::string Name, V C::*Field,
                                                        O... Options) {
        CheckMember<C>();
        detail::TPropertyOptions<V> Taken;
        TakeOptions(Taken, std::move(Options)...);
        AddProperty(detail::MakeFieldProperty<C, V>(std::move(Name), Field, Taken));
        return *this;
    }
    // A getter and a setter of the same type, with the same options.
    template <class C, class G, class S, class... O>
    TClassOf& Property(std::string Name, G (C::*Get)() const, void (C::*Set)(S), O... Options) {
        CheckMember<C>();
        detail::TPropertyOptions<std::remove_cvref_t<G>> Taken;
        TakeOptions(Taken, std::move(Options)...);
        AddProperty(detail::MakeAccessorProperty(std::move(Name), Get, Set, Taken));
        return *this;
    }
    // A getter alone: read-only, published but never stored, and a stream that sets it fails.
    template <class C, class G>
    TClassOf& Property(std::string Name, G (C::*Get)() const) {
        CheckMember<C>();
        AddProperty(detail::MakeGetterProperty(std::move(Name), Get));
        return *this;
    }
    // A published method, for events in form files.
    template <class C, class R, class... A>
    TClassOf& Method(std::string Name, R (C::*M)(A...)) {
        CheckMember<C>();
        FMethods.emplace_back(
            std::make_shared<detail::TMethodOfClass<C, R, A...>>(std::move(Name), M));
        return *this;
    }
    // A published component field, set to the owned component of that name.
    template <class C, class F>
    TClassOf& Field(std::string Name, F* C::*Member) {
        CheckMember<C>();
        static_assert(std::is_base_of_v<TComponent, F>, "a published field holds a component");
        FFields.emplace_back(std::move(Name),
                             std::make_shared<detail::TFieldOfClass<C, F>>(Member));
        return *this;
    }

private:
    friend class TClass;

    template <class C>
    static constexpr void CheckMember() {
        static_assert(std::is_base_of_v<C, T>, "the member belongs to another class");
    }

    template <class V, class... O>
    static void TakeOptions(detail::TPropertyOptions<V>& Taken, O... Options) {
        constexpr int Rules = (0 + ... + detail::IsStoredRule<O>);
        static_assert(Rules <= 1, "a property has one stored rule at most");
        static_assert(sizeof...(O) - Rules <= 1, "a property has one default at most");
        (Take(Taken, std::move(Options)), ...);
    }

    template <class V, class D>
    static void Take(detail::TPropertyOptions<V>& Taken, D Default) {
        static_assert(detail::IsValueKind<V>, "only value properties declare a default");
        static_assert(std::is_convertible_v<D, V>, "the default must convert to the property");
        Taken.Default = V(std::move(Default));
    }
    template <class V>
    static void Take(detail::TPropertyOptions<V>& Taken, detail::TStoredFlag Flag) {
        if (!Flag.Value) Taken.Stored = [](const TPersistent&) { return false; };
    }
    template <class V, class C>
    static void Take(detail::TPropertyOptions<V>& Taken, detail::TStoredBy<C> Rule) {
        CheckMember<C>();
        Taken.Stored = [Function = Rule.Function](const TPersistent& Instance) {
            return (static_cast<const C&>(Instance).*Function)();
        };
    }
};

namespace detail {
template <class T>
TPersistent* Construct(TComponent* Owner) {
    if constexpr (std::is_constructible_v<T, TComponent*>)
        return new T(Owner);
    else
        return new T();
}
} // namespace detail

template <class T, class Parent>
TClassOf<T> TClass::Of(std::string Name) {
    static_assert(std::is_base_of_v<Parent, T>, "Parent must be a base of T");
    static_assert(std::is_base_of_v<TPersistent, T>, "only TPersistent classes have a table");
    TFactory Factory = nullptr;
    if constexpr (std::is_constructible_v<T, TComponent*> ||
                  (std::is_default_constructible_v<T> && !std::is_base_of_v<TComponent, T>))
        Factory = &detail::Construct<T>;
    TClassOf<T> Class(std::move(Name), &Parent::ClassInfo(), Factory);
    const TClass& Base = Parent::ClassInfo();
    Class.FProperties = Base.FProperties;
    Class.FMethods = Base.FMethods;
    Class.FFields = Base.FFields;
    return Class;
}

// The registry for creation by name. Registering a second class under a taken name raises
// EFilerError "A class named TFoo already exists"; registering the same class again is harmless.
VESK_API void RegisterClass(const TClass& Class);
template <class T>
void RegisterClass() {
    RegisterClass(T::ClassInfo());
}
VESK_API void UnRegisterClass(const TClass& Class);
// Forgets every registered class for which Which answers true (a package being unloaded).
VESK_API void UnRegisterClasses(const std::function<bool(const TClass&)>& Which);
VESK_API std::vector<const TClass*> RegisteredClasses(); // in order of registration
VESK_API const TClass* GetClass(std::string_view Name);  // null when unknown
VESK_API const TClass& FindClass(std::string_view Name); // raises EClassNotFound

} // namespace vesk
