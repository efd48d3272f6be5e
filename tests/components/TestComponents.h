#pragma once
// Components for the framework's tests: one with a property of every kind, a form that
// publishes methods and fields, and a recorder of lifecycle calls.
#include "vesk/components/Component.h"
#include "vesk/components/Strings.h"

#include <string>
#include <vector>

namespace vesk::test {

enum TShade : uint8_t { shLight, shDark, shDeep };
constexpr std::array<std::string_view, 3> EnumNames(TShade) {
    return {"shLight", "shDark", "shDeep"};
}

class TFont : public TPersistent {
public:
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    std::string Name = "Sans";
    int32_t Size = 10;
    TSet<TShade> Style;
    TStringList Families;
};

class TKitchenSink : public TComponent {
public:
    using TComponent::TComponent;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    int8_t I8 = 0;
    int16_t I16 = 0;
    int32_t I32 = 0;
    int64_t I64 = 0;
    uint8_t U8 = 0;
    uint16_t U16 = 0;
    uint32_t U32 = 0;
    uint64_t U64 = 0;
    bool Flag = false;
    TShade Shade = shLight;
    TSet<TShade> Shades;
    double Ratio = 0;
    std::string Caption;
    TStringList Lines;
    TFont Font;
    TNotifyEvent OnPing;
    int32_t Level() const { return FLevel; }
    void SetLevel(int32_t Value) { FLevel = Value; }

    void Ping(TObject*) { ++Pings; }
    int Pings = 0;

private:
    int32_t FLevel = 5;
};

// Appends "<Name>:<event>" to a shared log: construction, each Loaded (with the states seen),
// destruction.
class TRecorder : public TComponent {
public:
    TRecorder(TComponent* AOwner);
    ~TRecorder() override;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }
    void Loaded() override;

    static std::vector<std::string>& Log();
    std::string Caption;
    bool LoadingWhileRead = false; // csLoading seen when Caption was set
    void SetNote(std::string Value);
    std::string Note() const { return FNote; }
    TNotifyEvent OnClick;

private:
    std::string FNote;
};

class TChatForm : public TRecorder {
public:
    using TRecorder::TRecorder;
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    TRecorder* SendButton = nullptr;
    TRecorder* Status = nullptr;
    void SendClick(TObject* Sender) { Clicks.push_back(Sender); }
    void Unrelated(int) {}
    std::vector<TObject*> Clicks;
};

// Registers the classes above once per process.
void RegisterTestClasses();

} // namespace vesk::test
