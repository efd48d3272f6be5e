// Components read from arbitrary bytes: a binary component stream, or (first byte 'T') a form
// text. Whatever arrives, the reader raises its errors and frees what it made; nothing crashes,
// nothing leaks, nothing is read out of bounds.
#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Exception.h"
#include "vesk/components/FormFile.h"
#include "vesk/components/Strings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace vesk;

namespace {

enum TMood : uint8_t { mdCalm, mdBusy, mdAway };
constexpr std::array<std::string_view, 3> EnumNames(TMood) {
    return {"mdCalm", "mdBusy", "mdAway"};
}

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

class TEverything : public TComponent {
public:
    using TComponent::TComponent;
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
                                        .Method("Poke", &TEverything::Poke)
                                        .Field("Inner", &TEverything::Inner);
        return Class;
    }
    const TClass& ClassType() const override { return ClassInfo(); }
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
    TEverything* Inner = nullptr;
    void Poke(TObject*) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool Registered = [] {
        RegisterClass<TEverything>();
        RegisterClass<TComponent>();
        RegisterClass<TStringList>();
        return true;
    }();
    (void)Registered;
    std::string Input(reinterpret_cast<const char*>(Data), Size);
    try {
        if (!Input.empty() && Input[0] == 'T') {
            TEverything Root(nullptr);
            ReadForm(std::string_view(Input).substr(1), Root);
        } else {
            TStringStream Stream(Input);
            std::unique_ptr<TComponent> Read(ReadComponent(Stream, nullptr));
        }
    } catch (const Exception&) {}
    return 0;
}
