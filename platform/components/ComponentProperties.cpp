// The property half of the component reader: resolving dotted names and reading each kind.
#include "ComponentReader.h"

#include "DefinedProperties.h"
#include "TextCase.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Strings.h"

#include <algorithm>

namespace vesk {

// The object that holds the property, and the property; a string list's ".Strings" has no
// property of its own and names the list instead, and custom data has the readers that the
// object's DefineProperties gave it.
struct TComponentReader::TTarget {
    TPersistent* Object = nullptr;
    // Null when Read or ReadBinary is set. With Lines set it can still be the property that led to
    // the list, so Lines has to be tested first.
    const TPropInfo* Prop = nullptr;
    TStrings* Lines = nullptr;
    TFiler::TReaderProc Read;
    TFiler::TStreamProc ReadBinary;
};

namespace {

bool IsIntegerTag(TValueType Tag) {
    return Tag == vaInt8 || Tag == vaInt16 || Tag == vaInt32 || Tag == vaInt64;
}
bool IsStringTag(TValueType Tag) {
    return Tag == vaString || Tag == vaLString || Tag == vaUTF8String || Tag == vaWString;
}
// True, False, nil and Null have tags of their own, yet an enumeration may use such a word as a
// value name.
bool IsIdentTag(TValueType Tag) {
    return Tag == vaIdent || Tag == vaFalse || Tag == vaTrue || Tag == vaNil || Tag == vaNull;
}
// A float property takes every number that the text compiler writes, suffixed ones included.
bool IsNumberTag(TValueType Tag) {
    return Tag == vaExtended || Tag == vaDouble || Tag == vaSingle || Tag == vaCurrency ||
           Tag == vaDate || IsIntegerTag(Tag);
}

// The ordinal is the place in the list, so the third name gives 2; an unknown name gives -1.
int64_t OrdinalOf(std::span<const std::string_view> Names, std::string_view Name) {
    auto It = std::find_if(Names.begin(), Names.end(),
                           [&](std::string_view N) { return SameText(N, Name); });
    return It == Names.end() ? -1 : It - Names.begin();
}

} // namespace

// Where is the path of the instance and serves the messages alone: "Form1" with the property
// "Font.Size" gives "Error reading Form1.Font.Size".
void TComponentReader::ReadProperty(TPersistent& Instance, const std::string& Where) {
    int64_t At = Reader.Position();
    std::string Path = Reader.ReadPropName();
    std::string Context = "Error reading " + Where + "." + Path;
    TTarget Target = Resolve(Instance, Path, Context, At);
    if (Target.Prop != nullptr && Target.Prop->IsReadOnly())
        Fail(Context + ": Property " + Path + " is read-only", At);
    // Handled here and not in ReadValue, because the paths of the items are built from Where.
    if (Target.Prop != nullptr && Target.Prop->Kind() == TPropKind::Collection)
        return ReadCollection(Target.Prop->GetCollection(*Target.Object), Where + "." + Path,
                              Context);
    ReadValue(Target, Context);
}

// Walks the path a segment at a time. For "Font.Color" the first round has Dot 4 and the segment
// "Font", whose object becomes Target.Object; the second starts at 5, runs to the end at 10 and
// finds "Color" in that object.
TComponentReader::TTarget TComponentReader::Resolve(TPersistent& Instance, const std::string& Path,
                                                    const std::string& Context, int64_t At) {
    TTarget Target;
    Target.Object = &Instance;
    size_t Begin = 0;
    while (true) {
        // Without a further dot, find gives npos, which min turns into the end of the path.
        size_t Dot = std::min(Path.find('.', Begin), Path.size());
        std::string_view Segment = std::string_view(Path).substr(Begin, Dot - Begin);
        bool Last = Dot == Path.size();
        auto* Lines = dynamic_cast<TStrings*>(Target.Object);
        if (Lines != nullptr && Last && SameText(Segment, "Strings")) {
            Target.Lines = Lines;
            return Target;
        }
        Target.Prop = Target.Object->ClassType().FindProperty(Segment);
        // A published property comes before a defined one of the same name. Defined ones are
        // sought for the last segment alone, as nothing can be reached through them.
        if (Target.Prop == nullptr && Last) {
            TDefinedFinder Finder(Segment);
            Target.Object->DefineProperties(Finder);
            Target.Read = std::move(Finder.Read);
            Target.ReadBinary = std::move(Finder.ReadBinary);
            if (Target.Read || Target.ReadBinary) return Target;
        }
        if (Target.Prop == nullptr) Fail(Context + ": Property " + Path + " does not exist", At);
        if (Last) return Target;
        // A path can pass through an object or a string list, but not through a component
        // reference or a collection.
        if (Target.Prop->Kind() != TPropKind::Object && Target.Prop->Kind() != TPropKind::Strings)
            Fail(Context + ": " + std::string(Segment) + " has no properties", At);
        Target.Object = &Target.Prop->GetObject(*Target.Object);
        Begin = Dot + 1;
    }
}

// Callers count on Fail throwing: the code after a call uses the value as if it had passed the
// check.
void TComponentReader::InvalidValue(const std::string& Context, int64_t At) {
    Fail(Context + ": Invalid property value", At);
}

void TComponentReader::ReadValue(const TTarget& Target, const std::string& Context) {
    // Lines and defined data come first, since below this point Prop must be the property to set.
    if (Target.Lines != nullptr) return ReadLines(*Target.Lines, Context);
    if (Target.Read || Target.ReadBinary) return ReadDefined(Target, Context);
    // This looks at the tag without consuming it; the Read call that follows takes tag and value
    // together.
    TValueType Tag = Reader.NextValue();
    int64_t At = Reader.Position();
    TPersistent& Object = *Target.Object;
    const TPropInfo& Prop = *Target.Prop;
    switch (Prop.Kind()) {
    case TPropKind::Integer:
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
    case TPropKind::Set:
        return ReadOrdinal(Target, Context);
    case TPropKind::Float:
        if (!IsNumberTag(Tag)) InvalidValue(Context, At);
        return Prop.SetFloat(Object, Reader.ReadFloat());
    case TPropKind::String:
        if (!IsStringTag(Tag)) InvalidValue(Context, At);
        return Prop.SetString(Object, Reader.ReadString());
    case TPropKind::WideString:
        if (!IsStringTag(Tag)) InvalidValue(Context, At);
        return Prop.SetWideString(Object, Reader.ReadWideString());
    case TPropKind::WideChar:
        return ReadWideChar(Target, Context);
    case TPropKind::Event:
        return ReadEvent(Target, Context);
    case TPropKind::Component:
        return ReadReference(Object, Prop, Context);
    // A string list or an object has no value as a whole and is filled through longer paths such
    // as "Items.Strings". Collections were dealt with in ReadProperty.
    case TPropKind::Strings:
    case TPropKind::Collection:
    case TPropKind::Object:
        InvalidValue(Context, At);
    }
}

// All four kinds end up as one 64-bit number, so that they share the range check and the setter at
// the end.
void TComponentReader::ReadOrdinal(const TTarget& Target, const std::string& Context) {
    TValueType Tag = Reader.NextValue();
    int64_t At = Reader.Position();
    const TPropInfo& Prop = *Target.Prop;
    int64_t Value = 0;
    if (Prop.Kind() == TPropKind::Integer && IsIntegerTag(Tag))
        Value = Reader.ReadInteger();
    else if (Prop.Kind() == TPropKind::Boolean && (Tag == vaTrue || Tag == vaFalse))
        Value = Reader.ReadBoolean();
    else if (Prop.Kind() == TPropKind::Enumeration && IsIdentTag(Tag)) {
        Value = OrdinalOf(Prop.ValueNames(), Reader.ReadIdent());
        if (Value < 0) InvalidValue(Context, At);
    } else if (Prop.Kind() == TPropKind::Set && Tag == vaSet) {
        for (const std::string& Name : Reader.ReadSet()) {
            int64_t Ordinal = OrdinalOf(Prop.ValueNames(), Name);
            if (Ordinal < 0) InvalidValue(Context, At);
            // Each name sets the bit of its ordinal: ordinals 0 and 2 give 1 | 4 = 5. A repeated
            // name changes nothing, and an empty set gives 0.
            Value |= int64_t(uint64_t{1} << Ordinal);
        }
    } else
        InvalidValue(Context, At);
    // Both limits are themselves allowed.
    if (Value < Prop.MinValue() || Value > Prop.MaxValue())
        Fail(Context + ": Value " + std::to_string(Value) + " out of range", At);
    Prop.SetInteger(*Target.Object, Value);
}

// A wide character is stored as a string of exactly one code unit.
void TComponentReader::ReadWideChar(const TTarget& Target, const std::string& Context) {
    int64_t At = Reader.Position();
    if (!IsStringTag(Reader.NextValue())) InvalidValue(Context, At);
    std::u16string Units = Reader.ReadWideString();
    // Refuses an empty string, and also a character beyond U+FFFF, which takes two units.
    if (Units.size() != 1) InvalidValue(Context, At);
    Target.Prop->SetInteger(*Target.Object, Units[0]);
}

void TComponentReader::ReadLines(TStrings& Lines, const std::string& Context) {
    int64_t At = Reader.Position();
    if (Reader.NextValue() != vaList) InvalidValue(Context, At);
    Reader.ReadListBegin();
    // The lines are gathered here first, so that a bad element leaves the list's old lines in
    // place.
    TStringList Read;
    while (!Reader.EndOfList()) {
        if (!IsStringTag(Reader.NextValue())) InvalidValue(Context, Reader.Position());
        Read.Add(Reader.ReadString());
    }
    Reader.ReadListEnd();
    Lines.Assign(Read);
}

// A binary datum's reader gets a stream of the block alone. Any other datum's reader gets the
// stream at its value, must read that value whole and no more, and has its read errors told
// at their place in the stream.
void TComponentReader::ReadDefined(const TTarget& Target, const std::string& Context) {
    int64_t At = Reader.Position();
    if (Target.ReadBinary) {
        if (Reader.NextValue() != vaBinary) InvalidValue(Context, At);
        TStringStream Block(Reader.ReadBinary());
        return Target.ReadBinary(Block);
    }
    // Skipping the value finds its end, and then the stream goes back to its start. If the value
    // runs from 100 to 108, a reader that stops at 104 or at 112 is refused below.
    Reader.SkipValue();
    int64_t End = Reader.Position();
    Input.SetPosition(At);
    try {
        Target.Read(Reader);
    } catch (const EReadError& E) {
        // A negative offset means the error has no place in the stream, so it passes on unchanged.
        if (E.Offset() < 0) throw;
        Fail(Context + ": " + E.Reason(), E.Offset());
    }
    if (Reader.Position() != End) InvalidValue(Context, At);
}

// The items that the stream holds take the place of those there were, each made by the
// collection; an item's order number, which only inherited forms need, is passed over.
void TComponentReader::ReadCollection(TCollection& Items, const std::string& Where,
                                      const std::string& Context) {
    int64_t At = Reader.Position();
    if (Reader.NextValue() != vaCollection) InvalidValue(Context, At);
    // The stack holds the collections being read, so its size is the present nesting depth.
    if (Collections.size() >= MaxNestingDepth) Fail("Values nested too deeply", At);
    Reader.ReadCollectionBegin();
    // Has to come before Clear, which deletes the items that the references belong to.
    DropReferencesIn(Items);
    Items.Clear();
    Collections.push_back(&Items);
    for (int Index = 0; !Reader.EndOfList(); ++Index) {
        if (IsIntegerTag(Reader.NextValue())) Reader.ReadInteger();
        Reader.ReadListBegin();
        TCollectionItem& Item = *Items.Add();
        // Index counts the items from 0 as they come, whatever their order numbers, so a message
        // can name "Form1.Columns[0].Width".
        std::string ItemWhere = Where + "[" + std::to_string(Index) + "]";
        while (!Reader.EndOfList()) ReadProperty(Item, ItemWhere);
        Reader.ReadListEnd();
    }
    Reader.ReadListEnd();
    Collections.pop_back();
}

// The method is sought in the root's class, even where the event belongs to an object or item deep
// inside it.
void TComponentReader::ReadEvent(const TTarget& Target, const std::string& Context) {
    TValueType Tag = Reader.NextValue();
    int64_t At = Reader.Position();
    if (Tag == vaNil) {
        // Takes the nil out of the stream; left there, it would be read as the start of the next
        // property.
        Reader.ReadValue();
        return Target.Prop->ClearMethod(*Target.Object);
    }
    if (Tag != vaIdent) InvalidValue(Context, At);
    std::string Name = Reader.ReadIdent();
    const TMethodInfo* Method = Root->ClassType().FindMethod(Name);
    if (Method == nullptr) Fail(Context + ": Method " + Name + " not found", At);
    if (!Target.Prop->SetMethod(*Target.Object, *Root, *Method))
        Fail(Context + ": Method " + Name + " does not fit the event", At);
}

} // namespace vesk
