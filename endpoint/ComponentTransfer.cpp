// Components travel as their class name, "|", and their text form.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Stream.h"
#include "vesk/components/TextForm.h"

namespace vesk {

std::string TVESKBase::ComponentToString(const TComponent& Component) {
    TMemoryStream binary;
    TStringStream text;
    WriteComponent(binary, Component);
    binary.Seek(0, soBeginning);
    ObjectBinaryToText(binary, text);
    text.Seek(0, soBeginning);
    return text.DataString();
}

TComponent* TVESKBase::StringToComponent(const std::string& Value, TComponent* Instance) {
    TStringStream text(Value);
    TMemoryStream binary;
    ObjectTextToBinary(text, binary);
    binary.Seek(0, soBeginning);
    return ReadComponent(binary, Instance);
}

void TVESKBase::ReceiveComponent(int32_t FromHandle, const TVESKBuffer& Record) {
    if (!OnComponent) return;
    std::string_view payload = Record.Payload();
    // The class name ends at the first "|" before any NUL; the text runs to the payload's end.
    size_t bar = payload.substr(0, payload.find('\0')).find('|');
    if (bar == std::string_view::npos) return;
    std::string className(payload.substr(0, bar));
    std::string text(payload.substr(bar + 1));
    try {
        TComponent* component = StringToComponent(text, nullptr);
        if (component == nullptr) return;
        bool CanDelete = true;
        try {
            OnComponent(this, FromHandle, std::string(Record.Service.View()), component, CanDelete);
        } catch (...) {
            if (CanDelete) delete component;
            throw;
        }
        if (CanDelete) delete component;
    } catch (Exception& E) {
        if (!OnComponentError) throw;
        OnComponentError(this, FromHandle, std::string(Record.Service.View()), className, text, E);
    }
}

} // namespace vesk
