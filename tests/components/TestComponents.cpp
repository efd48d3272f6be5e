/*
 * Describes the test components to the streaming framework and implements the recorder's lifecycle
 * log. Each ClassInfo builds its description once, on the first call, and returns the same object
 * from then on. Reading and writing go through these descriptions, so a property, method or field
 * not listed here does not exist for a stream.
 */
#include "TestComponents.h"

namespace vesk::test {

// The declared defaults must equal the member initializers. A value at its default is not written,
// so if Size started at 12 here, a stored 10 would read back as 12.
const TClass& TFont::ClassInfo() {
    static const TClass Class = TClass::Of<TFont, TPersistent>("TFont")
                                    .Property("Name", &TFont::Name, "Sans")
                                    .Property("Size", &TFont::Size, 10)
                                    .Property("Style", &TFont::Style, TSet<TShade>{})
                                    .Property("Families", &TFont::Families);
    return Class;
}

// The order of the calls is the order in the stream, which the tests compare literally. I8 and I16
// declare no default on purpose of the tests: they are written even when 0. Level goes through its
// getter and setter.
const TClass& TKitchenSink::ClassInfo() {
    static const TClass Class =
        TClass::Of<TKitchenSink, TComponent>("TKitchenSink")
            .Property("I8", &TKitchenSink::I8)
            .Property("I16", &TKitchenSink::I16)
            .Property("I32", &TKitchenSink::I32, 0)
            .Property("I64", &TKitchenSink::I64, 0)
            .Property("U8", &TKitchenSink::U8, 0)
            .Property("U16", &TKitchenSink::U16, 0)
            .Property("U32", &TKitchenSink::U32, 0)
            .Property("U64", &TKitchenSink::U64, 0)
            .Property("Flag", &TKitchenSink::Flag, false)
            .Property("Shade", &TKitchenSink::Shade, shLight)
            .Property("Shades", &TKitchenSink::Shades, TSet<TShade>{})
            .Property("Ratio", &TKitchenSink::Ratio, 0.0)
            .Property("Caption", &TKitchenSink::Caption, "")
            .Property("Lines", &TKitchenSink::Lines)
            .Property("Font", &TKitchenSink::Font)
            .Property("Level", &TKitchenSink::Level, &TKitchenSink::SetLevel, 5)
            .Property("OnPing", &TKitchenSink::OnPing)
            .Method("Ping", &TKitchenSink::Ping);
    return Class;
}

TRecorder::TRecorder(TComponent* AOwner) : TComponent(AOwner) {
    // No name here, unlike the other entries: Name can only be set after construction.
    Log().push_back("create");
}

TRecorder::~TRecorder() {
    Destroying();
    Log().push_back(Name + ":destroy");
}

const TClass& TRecorder::ClassInfo() {
    static const TClass Class = TClass::Of<TRecorder, TComponent>("TRecorder")
                                    .Property("Caption", &TRecorder::Caption, "")
                                    .Property("Note", &TRecorder::Note, &TRecorder::SetNote, "")
                                    .Property("OnClick", &TRecorder::OnClick);
    return Class;
}

void TRecorder::Loaded() {
    // Logged before the inherited call, so the entry shows the states as they were on arrival, as
    // in "B:loaded+loading".
    Log().push_back(Name + ":loaded" + (IsLoading() ? "+loading" : "") +
                    (IsReading() ? "+reading" : ""));
    TComponent::Loaded();
}

// One log for all recorders in the process. Nothing here empties it, so a test that compares
// entries must clear it first.
std::vector<std::string>& TRecorder::Log() {
    static std::vector<std::string> Entries;
    return Entries;
}

// Caption and OnClick are bound straight to members; only Note runs code when set, so the states
// during a read are sampled here. Each call overwrites the flag.
void TRecorder::SetNote(std::string Value) {
    FNote = std::move(Value);
    LoadingWhileRead = IsLoading() && IsReading();
}

const TClass& TChatForm::ClassInfo() {
    static const TClass Class = TClass::Of<TChatForm, TRecorder>("TChatForm")
                                    .Method("SendClick", &TChatForm::SendClick)
                                    .Method("Unrelated", &TChatForm::Unrelated)
                                    .Field("SendButton", &TChatForm::SendButton)
                                    .Field("Status", &TChatForm::Status);
    return Class;
}

// TFont is not registered: it is a member of TKitchenSink, filled in place and not created by
// class name.
void RegisterTestClasses() {
    RegisterClass<TKitchenSink>();
    RegisterClass<TRecorder>();
    RegisterClass<TChatForm>();
}

} // namespace vesk::test
