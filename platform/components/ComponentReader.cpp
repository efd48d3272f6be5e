/*
 * Builds a component tree from a binary stream by recursive descent, into a given root or a new
 * one. ReadRoot reads the header and ReadBody the two lists after it: properties, then owned
 * components, which go through ReadChild back into ReadBody. Loading gathers the components in
 * reading order. References wait until the whole tree is read, and Loaded runs only after they are
 * set. On failure the states of the components still in Loading are cleared before a newly made
 * root is freed.
 */
#include "ComponentReader.h"

#include "TextCase.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Strings.h"

#include <memory>

namespace vesk {

void TComponentReader::Fail(const std::string& Message, int64_t Offset) const {
    int Line = LineAt(Offset);
    if (Line == 0) throw EReadError(Message, Offset);
    throw EReadError(Message + " on line " + std::to_string(Line));
}

// Without a line the message names the class alone and the offset is dropped.
void TComponentReader::FailClassNotFound(const std::string& ClassName, int64_t Offset) const {
    int Line = LineAt(Offset);
    if (Line == 0) throw EClassNotFound(ClassName);
    throw EClassNotFound(ClassName, Line);
}

// A new root has no owner and passes to the caller. With a given Instance, the stream's class name
// is read but not used.
TComponent* TComponentReader::ReadRoot(TComponent* Instance) {
    Reader.ReadSignature();
    int64_t At = Reader.Position();
    std::string ClassName, Name;
    uint8_t Flags = 0;
    int32_t ChildPos = 0;
    Reader.ReadComponentHeader(ClassName, Name, Flags, ChildPos);
    std::unique_ptr<TComponent> Created;
    if (Instance == nullptr) Created.reset(Create(ClassName, nullptr, At));
    Root = Instance != nullptr ? Instance : Created.get();
    try {
        Rename(*Root, std::move(Name), At);
        if (Flags & ffInline) Root->SetInline(true);
        ReadBody(*Root, 0);
        ResolveReferences();
        // Owners come before what they own, since ReadBody lists an instance before reading its
        // children.
        for (TComponent* Component : Loading) Component->Loaded();
    } catch (...) {
        // Created still holds a new root here, so the pointers in Loading are live.
        EndLoading();
        throw;
    }
    // Released only after the Loaded calls, so an exception from one of them still frees a new
    // root.
    Created.release();
    return Root;
}

TComponent* TComponentReader::Create(const std::string& ClassName, TComponent* Owner, int64_t At) {
    const TClass* Class = GetClass(ClassName);
    if (Class == nullptr) FailClassNotFound(ClassName, At);
    // The static_cast below checks nothing itself and depends on this test.
    if (!Class->InheritsFrom(TComponent::ClassInfo()))
        Fail(ClassName + " is not a component class", At);
    return static_cast<TComponent*>(Class->Create(Owner));
}

void TComponentReader::Rename(TComponent& Instance, std::string Name, int64_t At) {
    try {
        Instance.SetName(std::move(Name));
    } catch (const EComponentError& E) {
        Fail(E.Message(), At);
    }
}

// An owned component of the same name is read into, as long as it is of the named class; a
// missing one is made by its class unless the stream says it is inherited. A component made
// here and left half-read is freed with everything it came to own.
void TComponentReader::ReadChild(TComponent& Owner, int Depth) {
    int64_t At = Reader.Position();
    std::string ClassName, Name;
    uint8_t Flags = 0;
    int32_t ChildPos = 0;
    Reader.ReadComponentHeader(ClassName, Name, Flags, ChildPos);
    // The root's children have depth 0. The limit bounds the recursion between ReadChild and
    // ReadBody.
    if (Depth >= MaxNestingDepth) Fail("Components nested too deeply", At);
    TComponent* Child = Owner.FindComponent(Name);
    std::unique_ptr<TComponent> Created;
    if (Child != nullptr && !SameText(Child->ClassName(), ClassName))
        Fail("A component named " + Name + " already exists", At);
    if (Child == nullptr && (Flags & ffInherited) != 0)
        Fail("Ancestor for '" + Name + "' not found", At);
    if (Child == nullptr) {
        Created.reset(Create(ClassName, &Owner, At));
        Child = Created.get();
        Rename(*Child, std::move(Name), At);
        // Name has been moved from by now, so the lookup uses the name the child holds.
        const TFieldInfo* Field = Owner.ClassType().FindField(Child->Name);
        if (Field != nullptr && Field->Get(Owner) != Child)
            Fail("A " + ClassName + " does not fit the field " + Field->Name(), At);
    }
    if (Flags & ffInline) Child->SetInline(true);
    size_t Mark = Loading.size();
    try {
        ReadBody(*Child, Depth + 1);
    } catch (...) {
        // Created frees the child on the way out, so it and everything listed after it must leave
        // Loading before EndLoading walks the list. A child that existed already stays listed to
        // have its states cleared.
        if (Created) Loading.resize(Mark);
        throw;
    }
    Created.release();
}

void TComponentReader::ReadBody(TComponent& Instance, int Depth) {
    Instance.SetLoading(true);
    Instance.SetReading(true);
    Loading.push_back(&Instance);
    const std::string& Where = Instance.Name.empty() ? Instance.ClassName() : Instance.Name;
    while (!Reader.EndOfList()) ReadProperty(Instance, Where);
    Reader.ReadListEnd();
    while (!Reader.EndOfList()) ReadChild(Instance, Depth);
    Reader.ReadListEnd();
    // Only the reading state ends here; loading stays set, as the rest of the tree and the
    // references may still be to come.
    Instance.SetReading(false);
}

void TComponentReader::EndLoading() {
    for (TComponent* Component : Loading) {
        Component->SetReading(false);
        Component->SetLoading(false);
    }
    Loading.clear();
}

} // namespace vesk
