/*
 * Writes a component and everything it owns as a binary component stream, in the layout that
 * TComponentReader reads back. WriteOne recurses over owned components, WriteProperties over
 * nested objects and collection items, and WriteValue picks the encoding by property kind. Values
 * that could not be read back, such as an unnamed ordinal or a reference outside the root's tree,
 * raise EFilerError instead of being written.
 */
#include "vesk/components/ComponentStreaming.h"

#include "DefinedProperties.h"
#include "TextCase.h"
#include "vesk/components/Collection.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Strings.h"
#include "vesk/components/Writer.h"

namespace vesk {

namespace {

// The negative test comes first, because the cast to unsigned would turn -1 into a huge index.
std::string_view ValueName(const TPropInfo& Prop, int64_t Ordinal) {
    auto Names = Prop.ValueNames();
    if (Ordinal < 0 || static_cast<uint64_t>(Ordinal) >= Names.size())
        throw EFilerError("Property " + Prop.Name() + " holds " + std::to_string(Ordinal) +
                          ", which has no name");
    return Names[static_cast<size_t>(Ordinal)];
}

std::vector<std::string> SetNames(const TPropInfo& Prop, uint64_t Bits) {
    std::vector<std::string> Names;
    auto All = Prop.ValueNames();
    for (size_t I = 0; I < All.size(); ++I)
        if (Bits & (uint64_t{1} << I)) Names.emplace_back(All[I]);
    return Names;
}

// Strings follow one another without a count; the end mark closes the list, so an empty list is
// just its two marks.
void WriteLines(TWriter& Writer, const TStrings& Lines) {
    Writer.WriteListBegin();
    for (int I = 0; I < Lines.Count(); ++I) Writer.WriteString(Lines[I]);
    Writer.WriteListEnd();
}

// Writes one component and what it owns; Root is the outermost component of the stream.
class TComponentWriter {
public:
    TComponentWriter(TStream& Output, const TComponent& Root)
        : Output(Output), Writer(Output), Root(Root) {}

    // The signature is written once, ahead of the root; owned components begin directly with their
    // headers.
    void Write() {
        Writer.WriteSignature();
        WriteOne(Root);
    }

private:
    void WriteOne(const TComponent& Instance);
    void WriteProperties(const TPersistent& Instance, const std::string& Prefix);
    void WriteProperty(const TPersistent& Instance, const TPropInfo& Prop,
                       const std::string& Prefix);
    void WriteValue(const TPersistent& Instance, const TPropInfo& Prop, const std::string& Name);
    void WriteCollection(const TCollection& Items);
    std::string ReferencePath(const TComponent& Target, const std::string& Name) const;
    std::string RootName() const { return Root.Name.empty() ? Root.ClassName() : Root.Name; }

    // Output and Writer lead to the same stream. TDefinedWriter needs both: Writer for a
    // property's name, Output for the bytes of a value already encoded in memory.
    TStream& Output;
    TWriter Writer;
    const TComponent& Root;
};

// After the header come two lists, properties and then owned components, each with its own end
// mark. Both marks are written even when the lists are empty, since ReadBody expects both.
void TComponentWriter::WriteOne(const TComponent& Instance) {
    // Inline is the only flag written. As ffInherited is not set, ReadChild creates a component it
    // does not find instead of failing.
    Writer.WriteComponentHeader(Instance.ClassName(), Instance.Name,
                                Instance.IsInline() ? ffInline : 0, 0);
    WriteProperties(Instance, "");
    Writer.WriteListEnd();
    for (int I = 0; I < Instance.ComponentCount(); ++I) WriteOne(*Instance.Components(I));
    Writer.WriteListEnd();
}

// The published properties in their order, then the custom data. DefineProperties takes a
// filer that reads as well as writes, so it is not const; writing changes nothing.
void TComponentWriter::WriteProperties(const TPersistent& Instance, const std::string& Prefix) {
    for (const TPropInfo& Prop : Instance.ClassType().Properties())
        WriteProperty(Instance, Prop, Prefix);
    // The prefix goes along, so that custom data of a nested object gets a dotted name like its
    // published properties.
    TDefinedWriter Filer(Writer, Output, Prefix);
    const_cast<TPersistent&>(Instance).DefineProperties(Filer);
}

// A nested object's properties travel under dotted names ("Font.Name"), a string list's lines
// as a list named "Lines.Strings".
void TComponentWriter::WriteProperty(const TPersistent& Instance, const TPropInfo& Prop,
                                     const std::string& Prefix) {
    std::string Name = Prefix + Prop.Name();
    // This test precedes the recursion, so an object that is not stored takes its nested
    // properties and custom data with it.
    if (!Prop.IsStored(Instance)) return;
    if (Prop.Kind() == TPropKind::Object)
        return WriteProperties(Prop.GetObject(Instance), Name + ".");
    // The suffix goes only into the stream; WriteValue gets the plain name, which it uses for
    // error messages.
    Writer.WritePropName(Prop.Kind() == TPropKind::Strings ? Name + ".Strings" : Name);
    WriteValue(Instance, Prop, Name);
}

// Writes the value alone, so the property name must already be in the stream.
void TComponentWriter::WriteValue(const TPersistent& Instance, const TPropInfo& Prop,
                                  const std::string& Name) {
    switch (Prop.Kind()) {
    case TPropKind::Integer:
        return Writer.WriteInteger(Prop.GetInteger(Instance));
    case TPropKind::Boolean:
        return Writer.WriteBoolean(Prop.GetInteger(Instance) != 0);
    case TPropKind::Enumeration:
        return Writer.WriteIdent(ValueName(Prop, Prop.GetInteger(Instance)));
    case TPropKind::Set:
        return Writer.WriteSet(SetNames(Prop, static_cast<uint64_t>(Prop.GetInteger(Instance))));
    case TPropKind::Float:
        return Writer.WriteFloat(Prop.GetFloat(Instance));
    case TPropKind::String:
        return Writer.WriteString(Prop.GetString(Instance));
    case TPropKind::WideString:
        return Writer.WriteWideString(Prop.GetWideString(Instance));
    // A character travels as a wide string of exactly one UTF-16 unit.
    case TPropKind::WideChar:
        return Writer.WriteWideString(std::u16string(1, char16_t(Prop.GetInteger(Instance))));
    case TPropKind::Strings:
        return WriteLines(Writer, Prop.GetStrings(Instance));
    case TPropKind::Collection:
        return WriteCollection(Prop.GetCollection(Instance));
    // The component must not be null here; IsStored in WriteProperty is the only test made before
    // this dereference.
    case TPropKind::Component:
        return Writer.WriteIdent(ReferencePath(*Prop.GetComponent(Instance), Name));
    case TPropKind::Event:
        return Writer.WriteIdent(Prop.GetMethodName(Instance));
    // WriteProperty has already turned objects into dotted properties, so there is no value to
    // write.
    case TPropKind::Object:
        return;
    }
}

// Each item as the list of its properties, in the collection's order.
void TComponentWriter::WriteCollection(const TCollection& Items) {
    Writer.WriteCollectionBegin();
    for (int I = 0; I < Items.Count(); ++I) {
        Writer.WriteListBegin();
        // The prefix starts afresh, so property names inside an item are relative to that item and
        // not to the collection's owner.
        WriteProperties(*Items.Items(I), "");
        Writer.WriteListEnd();
    }
    Writer.WriteListEnd();
}

// The names from the root down to Target, which a reader finds again only among the root's
// components: a reference outside them, or to one without a name, would not read back. The root
// itself is "Owner", as the classic writer has it.
std::string TComponentWriter::ReferencePath(const TComponent& Target,
                                            const std::string& Name) const {
    // FindReferenced prefers a component that really bears the name "Owner" over its special
    // meaning, so with such a component the root could not be told apart and the write is refused.
    if (&Target == &Root) {
        if (Root.FindComponent(RootReference) != nullptr)
            throw EFilerError("Cannot store " + Name + ": " + RootName() +
                              " owns a component named " + std::string(RootReference));
        return std::string(RootReference);
    }
    std::string Path;
    const TComponent* Step = &Target;
    // Climbs the owners and puts each name in front: for Button2 owned by Panel1, Path is
    // "Button2" and then "Panel1.Button2". The root's own name is left out, as the reader starts
    // its search there.
    for (; Step != nullptr && Step != &Root; Step = Step->Owner()) {
        // This holds for each owner on the way as well as for Target, since the reader looks up
        // every step by name.
        if (Step->Name.empty())
            throw EFilerError("Cannot store " + Name + ": it refers to a component without a name");
        Path = Path.empty() ? Step->Name : Step->Name + "." + Path;
    }
    // The climb ran out of owners without meeting the root.
    if (Step == nullptr)
        throw EFilerError("Cannot store " + Name + ": " +
                          (Target.Name.empty() ? "its component" : Target.Name) +
                          " is not owned by " + RootName());
    // Only the whole path is compared, so "Panel1.nil" is still written.
    if (SameText(Path, "nil"))
        throw EFilerError("Cannot store " + Name + ": a component named nil reads as none");
    return Path;
}

} // namespace

// An exception part way through is passed on, and what was written before it is not taken back.
void WriteComponent(TStream& Stream, const TComponent& Instance) {
    TComponentWriter(Stream, Instance).Write();
}

} // namespace vesk
