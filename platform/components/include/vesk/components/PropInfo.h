#pragma once
// One published property of a class as the streaming code sees it: its name, its kind and typed
// access to its value in an instance. Built by the class tables (Class.h), never by hand.
#include "vesk/Export.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

class TObject;
class TPersistent;
class TComponent;
class TClass;
class TStrings;
class TCollection;
class TMethodInfo;

enum class TPropKind : uint8_t {
    Integer,
    Boolean,
    Enumeration,
    Set,
    Float,
    String,
    WideString,
    WideChar,
    Strings,
    Collection,
    Object,
    Component,
    Event
};

namespace detail {

// The typed half of a property; each kind overrides the members of its kind only.
class VESK_API TPropAccess {
public:
    virtual ~TPropAccess();
    virtual bool IsDefault(const TPersistent& Instance) const = 0;

    virtual int64_t MinValue() const;
    virtual int64_t MaxValue() const;
    virtual int64_t GetInteger(const TPersistent& Instance) const;
    virtual void SetInteger(TPersistent& Instance, int64_t Value) const;
    virtual std::span<const std::string_view> ValueNames() const;
    virtual double GetFloat(const TPersistent& Instance) const;
    virtual void SetFloat(TPersistent& Instance, double Value) const;
    virtual std::string GetString(const TPersistent& Instance) const;
    virtual void SetString(TPersistent& Instance, std::string Value) const;
    virtual std::u16string GetWideString(const TPersistent& Instance) const;
    virtual void SetWideString(TPersistent& Instance, std::u16string Value) const;
    virtual const TPersistent& GetObject(const TPersistent& Instance) const;
    virtual TPersistent& GetObject(TPersistent& Instance) const;
    virtual TComponent* GetComponent(const TPersistent& Instance) const;
    virtual bool SetComponent(TPersistent& Instance, TComponent* Value) const;
    virtual const TClass& ComponentClass() const;
    virtual std::string GetMethodName(const TPersistent& Instance) const;
    virtual bool SetMethod(TPersistent& Instance, TObject& Root, const TMethodInfo& Method) const;
    virtual void ClearMethod(TPersistent& Instance) const;
};

} // namespace detail

// Integer, Boolean, Enumeration, Set and WideChar values all travel as integers: a Boolean as 0
// or 1, an enumeration as its ordinal, a set as its bits (bit n for ordinal n), a wide character
// as its UTF-16 code unit, an unsigned 32- or 64-bit integer as the signed number of its bits.
class VESK_API TPropInfo {
public:
    // Answers whether an instance stores the property; empty for one that is always stored.
    using TStoredFunction = std::function<bool(const TPersistent& Instance)>;
    // A read-only property is published but never stored or read.
    enum TAccessMode : uint8_t { ReadWrite, ReadOnly };

    TPropInfo(std::string Name, TPropKind Kind, std::shared_ptr<const detail::TPropAccess> Access,
              TStoredFunction Stored = {}, TAccessMode Mode = ReadWrite);

    const std::string& Name() const { return FName; }
    TPropKind Kind() const { return FKind; }
    bool IsReadOnly() const { return FMode == ReadOnly; }
    // Stored unless it is read-only, its stored function answers false, or it declares a default
    // and holds it; a string list is stored when it has lines, an event when it is bound to a
    // published method, a reference when it refers to a component, a collection (even an empty
    // one) and a nested object always.
    bool IsStored(const TPersistent& Instance) const {
        return FMode == ReadWrite && (!FStored || FStored(Instance)) &&
               !FAccess->IsDefault(Instance);
    }

    // Integer, Boolean, Enumeration, Set, WideChar. SetInteger expects a value in
    // [MinValue, MaxValue].
    int64_t MinValue() const { return FAccess->MinValue(); }
    int64_t MaxValue() const { return FAccess->MaxValue(); }
    int64_t GetInteger(const TPersistent& Instance) const { return FAccess->GetInteger(Instance); }
    void SetInteger(TPersistent& Instance, int64_t Value) const {
        FAccess->SetInteger(Instance, Value);
    }
    // Enumeration and Set: the value names by ordinal.
    std::span<const std::string_view> ValueNames() const { return FAccess->ValueNames(); }
    // Float.
    double GetFloat(const TPersistent& Instance) const { return FAccess->GetFloat(Instance); }
    void SetFloat(TPersistent& Instance, double Value) const { FAccess->SetFloat(Instance, Value); }
    // String.
    std::string GetString(const TPersistent& Instance) const {
        return FAccess->GetString(Instance);
    }
    void SetString(TPersistent& Instance, std::string Value) const {
        FAccess->SetString(Instance, std::move(Value));
    }
    // WideString: UTF-16 code units.
    std::u16string GetWideString(const TPersistent& Instance) const {
        return FAccess->GetWideString(Instance);
    }
    void SetWideString(TPersistent& Instance, std::u16string Value) const {
        FAccess->SetWideString(Instance, std::move(Value));
    }
    // Strings, Collection and Object: the member itself (a string list is a TStrings, a
    // collection a TCollection).
    const TPersistent& GetObject(const TPersistent& Instance) const {
        return FAccess->GetObject(Instance);
    }
    TPersistent& GetObject(TPersistent& Instance) const { return FAccess->GetObject(Instance); }
    const TStrings& GetStrings(const TPersistent& Instance) const;
    TStrings& GetStrings(TPersistent& Instance) const;
    const TCollection& GetCollection(const TPersistent& Instance) const;
    TCollection& GetCollection(TPersistent& Instance) const;
    // Component: the component referred to, null for none; setting fails (false, nothing
    // changed) for a component that is not of ComponentClass.
    TComponent* GetComponent(const TPersistent& Instance) const {
        return FAccess->GetComponent(Instance);
    }
    bool SetComponent(TPersistent& Instance, TComponent* Value) const {
        return FAccess->SetComponent(Instance, Value);
    }
    const TClass& ComponentClass() const { return FAccess->ComponentClass(); }
    // Event: the name of the published method it is bound to, "" when unbound or bound to
    // something else; binding fails (false, nothing changed) when the signatures differ.
    std::string GetMethodName(const TPersistent& Instance) const {
        return FAccess->GetMethodName(Instance);
    }
    bool SetMethod(TPersistent& Instance, TObject& Root, const TMethodInfo& Method) const {
        return FAccess->SetMethod(Instance, Root, Method);
    }
    void ClearMethod(TPersistent& Instance) const { FAccess->ClearMethod(Instance); }

private:
    std::string FName;
    TPropKind FKind;
    std::shared_ptr<const detail::TPropAccess> FAccess;
    TStoredFunction FStored;
    TAccessMode FMode;
};

} // namespace vesk
