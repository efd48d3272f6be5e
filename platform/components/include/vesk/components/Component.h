#pragma once
// TComponent: a named object that owns other components and lives by the framework's component
// states. An owner destroys what it owns, the latest first; a component that is destroyed leaves
// its owner's list and clears every reference to it. Every destructor of the library begins with
// Destroying().
#include "vesk/Export.h"
#include "vesk/components/Class.h"
#include "vesk/components/Object.h"
#include "vesk/components/Set.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// csInline marks a component that a stream names inline: made by its class when it is missing,
// and written back inline.
enum TComponentStateFlag : uint8_t { csLoading, csReading, csDesigning, csDestroying, csInline };

constexpr std::array<std::string_view, 5> EnumNames(TComponentStateFlag) {
    return {"csLoading", "csReading", "csDesigning", "csDestroying", "csInline"};
}

using TComponentState = TSet<TComponentStateFlag>;

namespace detail {
class TComponentLink;
}
using TNotifyEvent = std::function<void(TObject* Sender)>;

class VESK_API TComponent : public TPersistent {
public:
    // Joins AOwner's components; a component of a designing owner is designing from here on.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    // Published: Name travels in the component's header, Tag as a property (default 0).
    std::string Name;
    int32_t Tag = 0;

    // Renames with the checks a form needs: a valid identifier (or empty), unique among the
    // owner's components; keeps the owner's published field of the name in step. Raises
    // EComponentError. Assigning Name directly skips both.
    void SetName(std::string NewName);

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // Raises EListError for an index outside [0, ComponentCount).
    TComponent* Components(int Index) const;
    // The owned component of that name, ignoring ASCII case; null when absent or Name is empty.
    TComponent* FindComponent(std::string_view Name) const;

    TComponentState ComponentState() const { return FState; }
    bool IsLoading() const { return FState.Contains(csLoading); }
    bool IsReading() const { return FState.Contains(csReading); }
    bool IsDesigning() const { return FState.Contains(csDesigning); }
    bool IsDestroying() const { return FState.Contains(csDestroying); }
    bool IsInline() const { return FState.Contains(csInline); }

    // Called once the reader has read every component of a stream or form; clears csLoading.
    virtual void Loaded();
    // For a designer: this component and everything it owns, to any depth.
    void SetDesigning(bool Value);
    void SetLoading(bool Value);
    void SetReading(bool Value);
    void SetInline(bool Value);

    // Takes Component over from its present owner. A named component sets the owner's published
    // field of that name; raises EComponentError "A component named X already exists".
    void InsertComponent(TComponent* Component);
    // Gives Component up without destroying it; clears the owner's field that points at it.
    void RemoveComponent(TComponent* Component);
    // Destroys every owned component, the latest first.
    void DestroyComponents();

protected:
    // Sets csDestroying; every destructor of the library calls it first. Twice is harmless.
    void Destroying();

private:
    friend class detail::TComponentLink;
    void SetReference(bool Enable);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    TComponentState FState;
    // The references to this component (ComponentRef.h), cleared when it is freed.
    std::vector<detail::TComponentLink*> FLinks;
};

} // namespace vesk
