// The edits of a designed form: components added from the palette, and properties set from the
// text a person types.
#include "DesignedForm.h"
#include "Designer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vesk::designer {

namespace {

// Compares without regard to case, so "client" finds "Client". The casts keep tolower away from
// negative char values, for which it is undefined.
bool SameName(std::string_view A, std::string_view B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
        return std::tolower(static_cast<unsigned char>(X)) ==
               std::tolower(static_cast<unsigned char>(Y));
    });
}

std::vector<std::string> PaletteClassNames() {
    std::vector<std::string> Names;
    // Qualified because the designer's own Palette command hides the library's function of that
    // name here.
    for (const TPaletteEntry& Page : vesk::Palette())
        for (const TClass* Class : Page.Classes) Names.push_back(Class->Name());
    return Names;
}

// Tries the root's own name first and then the components it owns, so the root wins if both match.
// The reference stays the property of the form; the caller must not delete it.
TComponent& FindTarget(TComponent& Root, const std::string& Name) {
    if (SameName(Name, Root.Name)) return Root;
    if (TComponent* Component = Root.FindComponent(Name)) return *Component;
    std::vector<std::string> Names = {Root.Name};
    for (int I = 0; I < Root.ComponentCount(); ++I) Names.push_back(Root.Components(I)->Name);
    throw Exception("The form has no component " + Name + "; its components are " + Choices(Names));
}

const TPropInfo& FindProperty(const TComponent& Target, const std::string& Name) {
    const TClass& Class = Target.ClassType();
    const TPropInfo* Property = Class.FindProperty(Name);
    // A read-only property is refused like one that does not exist, and is left out of the choices
    // below.
    if (Property != nullptr && !Property->IsReadOnly()) return *Property;
    // "Name" leads the choices because SetProperty handles it itself, without this lookup.
    std::vector<std::string> Names = {"Name"};
    for (const TPropInfo& P : Class.Properties())
        if (!P.IsReadOnly()) Names.push_back(P.Name());
    throw Exception(Target.Name + " (" + Class.Name() + ") has no property " + Name +
                    " that can be set; its properties are " + Choices(Names));
}

// Always throws. The callers depend on that: OrdinalOf has no return after its call, and the
// others go on to return a number that must have passed the tests.
[[noreturn]] void NotAValue(const TPropInfo& Property, const std::string& Value,
                            const std::string& Expected) {
    throw Exception("'" + Value + "' is not a value of " + Property.Name() + ": " + Expected);
}

int64_t IntegerOf(const TPropInfo& Property, const std::string& Value) {
    int64_t Number = 0;
    // Accepts a minus sign but no plus sign or blanks, and the whole text must be used: "5000"
    // passes, "5000ms" does not. A number too large for 64 bits comes back as an error instead of
    // wrapping round, and the property's own limits, both included, are tested after that.
    auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Number);
    if (Error != std::errc() || End != Value.data() + Value.size() ||
        Number < Property.MinValue() || Number > Property.MaxValue())
        NotAValue(Property, Value,
                  "it takes a whole number from " + std::to_string(Property.MinValue()) + " to " +
                      std::to_string(Property.MaxValue()));
    return Number;
}

int64_t OrdinalOf(const TPropInfo& Property, const std::string& Value) {
    // The order matters, since the place in the list becomes the value: False is 0 and True is 1.
    static constexpr std::string_view Booleans[] = {"False", "True"};
    std::span<const std::string_view> Values =
        Property.Kind() == TPropKind::Boolean ? Booleans : Property.ValueNames();
    std::vector<std::string> Names;
    for (std::string_view Name : Values) {
        // Names holds the values already passed over, so its size is the index of this one. For
        // "true", "False" has been added, and the result is 1.
        if (SameName(Name, Value)) return int64_t(Names.size());
        Names.emplace_back(Name);
    }
    NotAValue(Property, Value, "the values are " + Choices(Names));
}

void SetEvent(TComponent& Root, TComponent& Target, const TPropInfo& Property,
              const std::string& Value) {
    // An empty value takes the handler off the event.
    if (Value.empty()) return Property.ClearMethod(Target);
    // Handlers are methods of the root's class, even when the event belongs to another component,
    // so the root is passed as the object to call. SetMethod returns false for a method that does
    // not fit the event.
    const TMethodInfo* Method = Root.ClassType().FindMethod(Value);
    if (Method != nullptr && Property.SetMethod(Target, Root, *Method)) return;
    std::vector<std::string> Names;
    for (const TMethodInfo& M : Root.ClassType().Methods())
        if (Property.SetMethod(Target, Root, M)) Names.push_back(M.Name());
    Property.ClearMethod(Target);
    NotAValue(Property, Value,
              "the methods of " + Root.ClassName() + " that fit the event are " + Choices(Names));
}

void SetComponentReference(TComponent& Root, TComponent& Target, const TPropInfo& Property,
                           const std::string& Value) {
    TComponent* Component = Value.empty() ? nullptr : Root.FindComponent(Value);
    // An empty value clears the reference. An unknown name also gives a null pointer, and the test
    // of Value keeps it from clearing the reference by mistake. A component that SetComponent
    // turns down ends in the same error as an unknown name.
    if ((Component != nullptr || Value.empty()) && Property.SetComponent(Target, Component)) return;
    std::vector<std::string> Names;
    for (int I = 0; I < Root.ComponentCount(); ++I)
        if (Root.Components(I)->ClassType().InheritsFrom(Property.ComponentClass()))
            Names.push_back(Root.Components(I)->Name);
    NotAValue(Property, Value,
              "the components of class " + Property.ComponentClass().Name() + " are " +
                  Choices(Names));
}

double FloatOf(const TPropInfo& Property, const std::string& Value) {
    char* End = nullptr;
    double Number = std::strtod(Value.c_str(), &End);
    // For an empty text strtod stops at once on the terminator, which would look like success,
    // hence the separate test. "1.5x" stops at the x and is refused; "inf", "nan" and an overflow
    // such as "1e999" fail as not finite.
    if (Value.empty() || *End != '\0' || !std::isfinite(Number))
        NotAValue(Property, Value, "it takes a number");
    return Number;
}

} // namespace

void AddComponent(TComponent& Root, const std::string& ClassName, const std::string& Name) {
    std::vector<std::string> Names = PaletteClassNames();
    const TClass* Class = GetClass(ClassName);
    bool OnPalette = false;
    for (const std::string& Known : Names) OnPalette = OnPalette || SameName(Known, ClassName);
    // Being registered is not enough: a class must also be on a palette page. With no page loaded
    // the list of choices would be empty, so the message tells how to load a package.
    if (Class == nullptr || !OnPalette)
        throw Exception("Class " + ClassName + " is not on the palette; its classes are " +
                        Choices(Names) + (Names.empty() ? " (name a package with --package)" : ""));
    // Root becomes the owner at creation, but Made holds the component too until its name is
    // accepted. If SetName throws, Made deletes the component, and no nameless one is left in the
    // form.
    std::unique_ptr<TPersistent> Made(Class->Create(&Root));
    auto* Component = dynamic_cast<TComponent*>(Made.get());
    Component->SetName(Name);
    // From here Root alone owns the component; without the release it would be deleted at the end
    // of this function.
    Made.release();
}

void SetProperty(TComponent& Root, const std::string& Path, const std::string& Value) {
    // Splits at the first dot: "Client.TimeOut" gives the component "Client" and the property
    // "TimeOut". A later dot would stay in the property's name.
    size_t Dot = Path.find('.');
    if (Dot == std::string::npos) throw Exception("'" + Path + "' is not COMPONENT.PROPERTY");
    TComponent& Target = FindTarget(Root, Path.substr(0, Dot));
    std::string Name = Path.substr(Dot + 1);
    // A name is set through SetName and not through the property table, so it is dealt with before
    // the lookup.
    if (SameName(Name, "Name")) return Target.SetName(Value);
    const TPropInfo& Property = FindProperty(Target, Name);
    // For numbers, Booleans and enumerations the text is converted before the setter is called, so
    // a value that is refused leaves the property as it was.
    switch (Property.Kind()) {
    case TPropKind::Integer:
        return Property.SetInteger(Target, IntegerOf(Property, Value));
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
        return Property.SetInteger(Target, OrdinalOf(Property, Value));
    case TPropKind::Float:
        return Property.SetFloat(Target, FloatOf(Property, Value));
    case TPropKind::String:
        return Property.SetString(Target, Value);
    case TPropKind::Strings:
        // The lines go into the list the target already has; no new list is made or handed over.
        return Property.GetStrings(Target).SetText(Value);
    case TPropKind::Event:
        return SetEvent(Root, Target, Property, Value);
    case TPropKind::Component:
        return SetComponentReference(Root, Target, Property, Value);
    // Kinds not listed above raise an error, so that an assignment is not silently dropped.
    default:
        throw Exception("The designer cannot set " + Property.Name() +
                        ", a property of this kind; edit the form file for it");
    }
}

} // namespace vesk::designer
