// The reference half of the component reader: references are noted as they are read and set
// once the whole stream is read, found by name among the root's components.
#include "ComponentReader.h"

#include "TextCase.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/Exception.h"

#include <algorithm>

namespace vesk {

namespace {

bool IsNameTag(TValueType Tag) {
    return Tag == vaIdent || Tag == vaFalse || Tag == vaTrue || Tag == vaNull;
}

// The component that a path of names leads to from Root ("Panel1.Button2"); null when a name
// on the way is not there. "Owner", when no component bears it, names the component reached so
// far, as classic streams have it: alone, the root.
TComponent* FindReferenced(TComponent& Root, std::string_view Path) {
    TComponent* Step = &Root;
    for (size_t Begin = 0; Step != nullptr && Begin <= Path.size();) {
        size_t Dot = std::min(Path.find('.', Begin), Path.size());
        std::string_view Name = Path.substr(Begin, Dot - Begin);
        TComponent* Found = Step->FindComponent(Name);
        if (Found != nullptr || !SameText(Name, RootReference)) Step = Found;
        Begin = Dot + 1;
    }
    return Step;
}

} // namespace

// A later value of the same property wins, as it would if each were set at once.
void TComponentReader::ReadReference(TPersistent& Object, const TPropInfo& Prop,
                                     const std::string& Context) {
    TValueType Tag = Reader.NextValue();
    int64_t At = Reader.Position();
    std::string Name;
    if (Tag == vaNil)
        Reader.ReadValue();
    else if (IsNameTag(Tag))
        Name = Reader.ReadIdent();
    else
        InvalidValue(Context, At);
    Fixups.push_back({&Object, &Prop, std::move(Name), Context, At, Collections});
}

// Items is about to free its items, and with them the references read into them.
void TComponentReader::DropReferencesIn(const TCollection& Items) {
    std::erase_if(Fixups, [&](const TFixup& Fixup) {
        return std::find(Fixup.Within.begin(), Fixup.Within.end(), &Items) != Fixup.Within.end();
    });
}

void TComponentReader::ResolveReferences() {
    for (const TFixup& Fixup : Fixups) {
        TComponent* Found = nullptr;
        if (!Fixup.Name.empty()) {
            Found = FindReferenced(*Root, Fixup.Name);
            if (Found == nullptr)
                Fail(Fixup.Context + ": Component " + Fixup.Name + " not found", Fixup.At);
        }
        if (!Fixup.Prop->SetComponent(*Fixup.Object, Found))
            Fail(Fixup.Context + ": " + Fixup.Name + " is not a " +
                     Fixup.Prop->ComponentClass().Name(),
                 Fixup.At);
    }
    Fixups.clear();
}

} // namespace vesk
