/*
 * Describes classes at run time: a name, a parent, a factory, and tables of properties, methods
 * and fields that are searched by name. Look-ups go through one linear search and answer null when
 * the name is absent. The accessors for string lists and collections are casts over the object
 * that a property holds.
 */
#include "vesk/components/Class.h"

#include "TextCase.h"
#include "vesk/components/Collection.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Strings.h"

#include <algorithm>

namespace vesk {

namespace {

template <class Info>
const Info* FindByName(const std::vector<Info>& Infos, std::string_view Name) {
    // The result points into the vector, so a property added later can leave it dangling.
    auto It = std::find_if(Infos.begin(), Infos.end(),
                           [&](const Info& I) { return SameText(I.Name(), Name); });
    return It == Infos.end() ? nullptr : &*It;
}

} // namespace

TClass::TClass(std::string Name, const TClass* Parent, TFactory Factory)
    : FName(std::move(Name)), FParent(Parent), FFactory(Factory) {}

const TPropInfo* TClass::FindProperty(std::string_view Name) const {
    return FindByName(FProperties, Name);
}

const TMethodInfo* TClass::FindMethod(std::string_view Name) const {
    return FindByName(FMethods, Name);
}

const TFieldInfo* TClass::FindField(std::string_view Name) const {
    return FindByName(FFields, Name);
}

// A descendant that declares an inherited property again changes it in its place.
void TClass::AddProperty(TPropInfo Property) {
    // Replacing keeps one entry a name. Were the new one appended, the search would stop at the
    // inherited one before it.
    for (TPropInfo& Existing : FProperties)
        if (SameText(Existing.Name(), Property.Name())) {
            Existing = std::move(Property);
            return;
        }
    FProperties.push_back(std::move(Property));
}

// Classes are compared by address, so each needs a single TClass object. A class counts as
// inheriting from itself.
bool TClass::InheritsFrom(const TClass& Other) const {
    for (const TClass* Class = this; Class != nullptr; Class = Class->FParent)
        if (Class == &Other) return true;
    return false;
}

TPersistent* TClass::Create(TComponent* Owner) const {
    // A class without a factory can be described and looked up but not instantiated.
    if (FFactory == nullptr) throw Exception("Cannot create an instance of " + FName);
    return FFactory(Owner);
}

TPropInfo::TPropInfo(std::string Name, TPropKind Kind,
                     std::shared_ptr<const detail::TPropAccess> Access, TStoredFunction Stored,
                     TAccessMode Mode)
    : FName(std::move(Name)), FKind(Kind), FAccess(std::move(Access)), FStored(std::move(Stored)),
      FMode(Mode) {}

const TStrings& TPropInfo::GetStrings(const TPersistent& Instance) const {
    // The cast is unchecked: the caller must know from Kind that the object is a string list. The
    // accessors below ask the same of their callers.
    return static_cast<const TStrings&>(GetObject(Instance));
}

TStrings& TPropInfo::GetStrings(TPersistent& Instance) const {
    return static_cast<TStrings&>(GetObject(Instance));
}

const TCollection& TPropInfo::GetCollection(const TPersistent& Instance) const {
    return static_cast<const TCollection&>(GetObject(Instance));
}

TCollection& TPropInfo::GetCollection(TPersistent& Instance) const {
    return static_cast<TCollection&>(GetObject(Instance));
}

} // namespace vesk
