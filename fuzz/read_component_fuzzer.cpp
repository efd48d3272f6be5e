// Components read from arbitrary bytes: a binary component stream when they begin with its
// signature, else a form text. Whatever arrives, the reader raises its errors and frees what it
// made; nothing crashes, nothing leaks, nothing is read out of bounds. What it reads writes a
// stream that reads back into a component that writes the very same stream.
#include "vesk/components/Collection.h"
#include "vesk/components/ComponentRef.h"
#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Exception.h"
#include "vesk/components/Filer.h"
#include "vesk/components/FormFile.h"
#include "vesk/components/Strings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace vesk;

namespace {

enum TMood : uint8_t { mdCalm, mdBusy, mdAway };
// The argument's value is unused; its type alone picks this overload. The names stand in the order
// of the enumerators, so mdAway, value 2, is the third. A new enumerator needs its name at the
// same place and a longer array.
constexpr std::array<std::string_view, 3> EnumNames(TMood) {
    return {"mdCalm", "mdBusy", "mdAway"};
}

// Held by value in TEverything as Style, so an input can reach a string list one level down,
// inside a property that is itself an object.
class TStyle : public TPersistent {
public:
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TStyle, TPersistent>("TStyle")
                                        .Property("Face", &TStyle::Face, "")
                                        .Property("Marks", &TStyle::Marks);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    std::string Face;
    TStringList Marks;
};

class TEverything;

class TRow : public TCollectionItem {
public:
    // Defined below TEverything, where the class that Target refers to is complete.
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    std::u16string Caption;
    TComponentRef<TEverything> Target;
    // Rows hold rows of their own class, so the depth of nesting comes from the input and is not
    // bounded by the types.
    TCollectionOf<TRow> Rows;
};

class TEverything : public TComponent {
public:
    using TComponent::TComponent;
    // Built once, on the first call, and shared by every instance. The defaults given here repeat
    // the members' initial values (0, false, mdCalm, u'*'). Keep the two in step: a value left out
    // of a stream as the default would otherwise read back as the member's different initial
    // value.
    static const TClass& ClassInfo() {
        static const TClass Class = TClass::Of<TEverything, TComponent>("TEverything")
                                        .Property("Small", &TEverything::Small, 0)
                                        .Property("Wide", &TEverything::Wide)
                                        .Property("Count", &TEverything::Count, 0)
                                        .Property("On", &TEverything::On, false)
                                        .Property("Mood", &TEverything::Mood, mdCalm)
                                        .Property("Moods", &TEverything::Moods)
                                        .Property("Ratio", &TEverything::Ratio)
                                        .Property("Text", &TEverything::Text)
                                        .Property("Lines", &TEverything::Lines)
                                        .Property("Style", &TEverything::Style)
                                        .Property("OnPoke", &TEverything::OnPoke)
                                        .Property("Title", &TEverything::Title)
                                        .Property("Mark", &TEverything::Mark, u'*')
                                        .Property("Rows", &TEverything::Rows)
                                        .Property("Link", &TEverything::Link)
                                        .Property("Size", &TEverything::Size)
                                        .Property("Cache", &TEverything::Cache, Stored(false))
                                        .Method("Poke", &TEverything::Poke)
                                        .Field("Inner", &TEverything::Inner);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
    // Serves both directions: each call hands over a reader, a writer and whether there is
    // anything to write. A pair must agree on its layout, or the second stream would differ from
    // the first.
    void DefineProperties(TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineProperty(
            "Points",
            [this](TReader& R) {
                // Should a stream name Points twice, the later list replaces the earlier one
                // instead of adding to it.
                Points.clear();
                R.ReadListBegin();
                while (!R.EndOfList()) Points.push_back(R.ReadInteger());
                R.ReadListEnd();
            },
            [this](TWriter& W) {
                // No count is written, only the two marks around the values: {3, 7} goes out as
                // begin, 3, 7, end, and the reader loops until it meets the end.
                W.WriteListBegin();
                for (int64_t Point : Points) W.WriteInteger(Point);
                W.WriteListEnd();
            },
            !Points.empty());
        Filer.DefineBinaryProperty(
            "Icon",
            [this](TStream& S) {
                // The string must have its full length before the read, because ReadBuffer fills
                // it through a bare pointer and cannot make it grow.
                Icon.resize(static_cast<size_t>(S.Size()));
                S.ReadBuffer(Icon.data(), Icon.size());
            },
            [this](TStream& S) { S.WriteBuffer(Icon.data(), Icon.size()); }, !Icon.empty());
    }
    int8_t Small = 0;
    uint64_t Wide = 0;
    uint32_t Count = 0;
    bool On = false;
    TMood Mood = mdCalm;
    TSet<TMood> Moods;
    double Ratio = 0;
    std::string Text;
    TStringList Lines;
    TStyle Style;
    TNotifyEvent OnPoke;
    // Published as a field, not a property, and null until a reader sets it. This class does not
    // free it.
    TEverything* Inner = nullptr;
    std::u16string Title;
    char16_t Mark = u'*';
    TCollectionOf<TRow> Rows;
    TComponentRef<TEverything> Link;
    int32_t Size() const { return 0; }
    std::string Cache;
    std::vector<int64_t> Points;
    std::string Icon;
    // Does nothing; it gives OnPoke a published method that a stream can name.
    void Poke(TObject*) {}
};

const TClass& TRow::ClassInfo() {
    static const TClass Class = TClass::Of<TRow, TCollectionItem>("TRow")
                                    .Property("Caption", &TRow::Caption)
                                    .Property("Target", &TRow::Target)
                                    .Property("Rows", &TRow::Rows);
    return Class;
}

std::string Written(const TComponent& Component) {
    TMemoryStream Stream;
    WriteComponent(Stream, Component);
    // Built with an explicit length, since a binary stream may contain zero bytes.
    return std::string(Stream.Memory(), static_cast<size_t>(Stream.Size()));
}

// A reference to a component named nil is read but cannot be written: it would read as none.
void WritesWhatItRead(const TComponent& Read) {
    std::string First;
    try {
        // Only this first write may be refused. The read and the write below stand outside the
        // try, so an exception from either ends the run as a failure.
        First = Written(Read);
    } catch (const EFilerError&) {
        return;
    }
    TStringStream Stream(First);
    std::unique_ptr<TComponent> Again(ReadComponent(Stream, nullptr));
    // Compared with the first written stream, not with the input, which may be a form text or
    // spell the same values differently.
    if (Written(*Again) != First) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // The fuzzer calls this function many times in one process; the static makes the registration
    // happen on the first call only.
    static const bool Registered = [] {
        RegisterClass<TEverything>();
        RegisterClass<TComponent>();
        RegisterClass<TStringList>();
        return true;
    }();
    (void)Registered;
    std::string Input(reinterpret_cast<const char*>(Data), Size);
    std::unique_ptr<TComponent> Read;
    try {
        if (Input.starts_with("TPF0")) {
            TStringStream Stream(Input);
            Read.reset(ReadComponent(Stream, nullptr));
        } else {
            // The root belongs to Read before the form is parsed, so an error halfway through
            // still frees it.
            Read = std::make_unique<TEverything>(nullptr);
            ReadForm(Input, *Read);
        }
    } catch (const Exception&) {
        return 0;
    }
    // Outside the try above, so that an error in the round trip is not taken for a refused input.
    WritesWhatItRead(*Read);
    return 0;
}
