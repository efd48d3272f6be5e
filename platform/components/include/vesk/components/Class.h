#pragma once
// TClass, the metaclass: a class's name, parent, factory and published table (properties in
// declared order with the parent's first, methods that events bind to by name, and component
// fields set by name when a form is read); and the registry that finds classes by name.
//
// One table per class, built once next to it:
//   const TClass& TChatMessage::ClassInfo() {
//       static const TClass Class = TClass::Of<TChatMessage, TComponent>("TChatMessage")
//           .Property("Text", &TChatMessage::Text, "")
//           .Property("Priority", &TChatMessage::Priority, 0);
//       return Class;
//   }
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

class TClass {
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

    // Always stored.
    template <class C, class V>
    requires(!std::is_function_v<V>) TClassOf& Property(std::string Name, V C::*Field) {
        CheckMember<C>();
        FProperties.push_back(detail::MakeFieldProperty<C, V>(std::move(Name), Field, {}));
        return *this;
    }
    // Stored when it differs from Default.
    template <class C, class V, class D>
    requires(!std::is_function_v<V>) TClassOf& Property(std::string Name, V C::*Field, D Default) {
        CheckMember<C>();
        static_assert(detail::IsValueKind<V>, "only value properties declare a default");
        static_assert(std::is_convertible_v<D, V>, "the default must convert to the property");
        FProperties.push_back(
            detail::MakeFieldProperty<C, V>(std::move(Name), Field, V(std::move(Default))));
        return *this;
    }
    template <class C, class G, class S>
    TClassOf& Property(std::string Name, G (C::*Get)() const, void (C::*Set)(S)) {
        CheckMember<C>();
        FProperties.push_back(detail::MakeAccessorProperty(std::move(Name), Get, Set, {}));
        return *this;
    }
    template <class C, class G, class S, class D>
    TClassOf& Property(std::string Name, G (C::*Get)() const, void (C::*Set)(S), D Default) {
        using V = std::remove_cvref_t<G>;
        CheckMember<C>();
        static_assert(std::is_convertible_v<D, V>, "the default must convert to the property");
        FProperties.push_back(
            detail::MakeAccessorProperty(std::move(Name), Get, Set, V(std::move(Default))));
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
void RegisterClass(const TClass& Class);
template <class T>
void RegisterClass() {
    RegisterClass(T::ClassInfo());
}
void UnRegisterClass(const TClass& Class);
// Forgets every registered class for which Which answers true (a package being unloaded).
void UnRegisterClasses(const std::function<bool(const TClass&)>& Which);
const TClass* GetClass(std::string_view Name);  // null when unknown
const TClass& FindClass(std::string_view Name); // raises EClassNotFound

} // namespace vesk
