/*
 * Keeps the tree of owned components: who owns whom, names that are unique within an owner, state
 * flags, and links that are emptied when their target dies. InsertComponent and RemoveComponent
 * change the owner's list and the component's FOwner together. Both, like SetName, also keep the
 * owner's published field in step through SetReference.
 */
#include "vesk/components/Component.h"

#include "TextCase.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/Exception.h"

#include <algorithm>

namespace vesk {

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // A link that outlives this component then finds a null target, and its Detach returns without
    // touching the list that is gone.
    for (detail::TComponentLink* Link : FLinks) Link->FTarget = nullptr;
    FLinks.clear();
    DestroyComponents();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

const TClass& TComponent::ClassInfo() {
    static const TClass Class =
        TClass::Of<TComponent, TPersistent>("TComponent").Property("Tag", &TComponent::Tag, 0);
    return Class;
}

void TComponent::SetName(std::string NewName) {
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError("'" + NewName + "' is not a valid component name");
    // The duplicate check would find this very component under its present name, so a mere
    // respelling is stored without it.
    if (SameText(NewName, Name)) {
        Name = std::move(NewName);
        return;
    }
    if (FOwner != nullptr && FOwner->FindComponent(NewName) != nullptr)
        throw EComponentError("A component named " + NewName + " already exists");
    // SetReference finds the field by the current name. Renaming Button1 to Button2 has to clear
    // the field Button1 first, then change the name, then fill the field Button2.
    SetReference(false);
    Name = std::move(NewName);
    SetReference(true);
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount()) throw EListError(Index);
    return FComponents[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
    // Unnamed components match nothing, so an owner can hold several of them.
    if (Name.empty()) return nullptr;
    auto It = std::find_if(FComponents.begin(), FComponents.end(),
                           [&](const TComponent* C) { return SameText(C->Name, Name); });
    return It == FComponents.end() ? nullptr : *It;
}

void TComponent::Loaded() {
    FState.Exclude(csLoading);
}

// Goes down through all owned components, unlike the loading, reading and inline flags, which are
// set on this one alone.
void TComponent::SetDesigning(bool Value) {
    if (Value)
        FState.Include(csDesigning);
    else
        FState.Exclude(csDesigning);
    for (TComponent* Component : FComponents) Component->SetDesigning(Value);
}

void TComponent::SetLoading(bool Value) {
    if (Value)
        FState.Include(csLoading);
    else
        FState.Exclude(csLoading);
}

void TComponent::SetReading(bool Value) {
    if (Value)
        FState.Include(csReading);
    else
        FState.Exclude(csReading);
}

void TComponent::SetInline(bool Value) {
    if (Value)
        FState.Include(csInline);
    else
        FState.Exclude(csInline);
}

void TComponent::InsertComponent(TComponent* Component) {
    if (Component->FOwner == this) return;
    // Checked before the component leaves its old owner, so that a clash leaves it where it was.
    if (FindComponent(Component->Name) != nullptr)
        throw EComponentError("A component named " + Component->Name + " already exists");
    if (Component->FOwner != nullptr) Component->FOwner->RemoveComponent(Component);
    FComponents.push_back(Component);
    Component->FOwner = this;
    Component->SetReference(true);
    if (IsDesigning()) Component->SetDesigning(true);
}

void TComponent::RemoveComponent(TComponent* Component) {
    auto It = std::find(FComponents.begin(), FComponents.end(), Component);
    if (It == FComponents.end()) return;
    // Needs both the owner and the name, so it comes before FOwner is cleared.
    Component->SetReference(false);
    FComponents.erase(It);
    Component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back();
        // Removed before it is deleted, so that its destructor finds no owner and does not come
        // back to this list.
        RemoveComponent(Last);
        delete Last;
    }
}

void detail::TComponentLink::Attach(TComponent* Target) {
    // Does not leave an earlier target's list: a link that is attached must be detached first. A
    // null target is allowed.
    FTarget = Target;
    if (Target != nullptr) Target->FLinks.push_back(this);
}

void detail::TComponentLink::Detach() {
    if (FTarget == nullptr) return;
    auto& Links = FTarget->FLinks;
    // Relies on a link with a target being in that target's list; the result of find is not
    // checked.
    Links.erase(std::find(Links.begin(), Links.end(), this));
    FTarget = nullptr;
}

void TComponent::Destroying() {
    FState.Include(csDestroying);
}

// Keeps the owner's published field of this component's name pointing at it while it is owned.
void TComponent::SetReference(bool Enable) {
    if (FOwner == nullptr || Name.empty()) return;
    const TFieldInfo* Field = FOwner->ClassType().FindField(Name);
    if (Field == nullptr) return;
    // Clearing spares a field that by now points at another component.
    if (Enable)
        Field->Set(*FOwner, this);
    else if (Field->Get(*FOwner) == this)
        Field->Set(*FOwner, nullptr);
}

} // namespace vesk
