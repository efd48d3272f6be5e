// Components travel as their class name, "|", and their text form.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/components/ComponentStreaming.h"
#include "vesk/components/Stream.h"
#include "vesk/components/TextForm.h"

namespace vesk {

// Converts components to text and back through the binary stream form, which is the step between
// in both directions. ReceiveComponent undoes what the component send builds: it splits the
// payload, rebuilds the component and lends it to OnComponent.
std::string TVESKBase::ComponentToString(const TComponent& Component) {
    TMemoryStream Binary;
    TStringStream Text;
    WriteComponent(Binary, Component);
    // Writing left the position at the end; the conversion reads from the current one.
    Binary.Seek(0, soBeginning);
    ObjectBinaryToText(Binary, Text);
    Text.Seek(0, soBeginning);
    return Text.DataString();
}

TComponent* TVESKBase::StringToComponent(const std::string& Value, TComponent* Instance) {
    TStringStream Text(Value);
    TMemoryStream Binary;
    ObjectTextToBinary(Text, Binary);
    Binary.Seek(0, soBeginning);
    return ReadComponent(Binary, Instance);
}

void TVESKBase::ReceiveComponent(int32_t FromHandle, const TVESKBuffer& Record) {
    if (!OnComponent) return;
    std::string_view Payload = Record.Payload();
    // The class name ends at the first "|" before any NUL; the text runs to the payload's end.
    size_t Bar = Payload.substr(0, Payload.find('\0')).find('|');
    if (Bar == std::string_view::npos) return;
    std::string ClassName(Payload.substr(0, Bar));
    std::string Text(Payload.substr(Bar + 1));
    try {
        TComponent* Component = StringToComponent(Text, nullptr);
        if (Component == nullptr) return;
        // The component is freed after the event unless the handler clears CanDelete and so takes
        // ownership.
        bool CanDelete = true;
        try {
            OnComponent(this, FromHandle, std::string(Record.Service.View()), Component, CanDelete);
        } catch (...) {
            if (CanDelete) delete Component;
            throw;
        }
        if (CanDelete) delete Component;
    } catch (Exception& E) {
        if (!OnComponentError) throw;
        OnComponentError(this, FromHandle, std::string(Record.Service.View()), ClassName, Text, E);
    }
}

} // namespace vesk
