// The typed sends: each composes one data message in SendBuffer and hands it to the record send.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/protocol/ReservedLabels.h"

#include <cstring>
#include <string>

namespace vesk {

// Composes typed messages in the endpoint's single send record, which every overload shares and
// overwrites. Each checks the payload's size, writes labels and payload, then passes the record to
// SendIPCBuffer. The size check comes before WritePayload, since that copies without a bound of
// its own.
EVESKPayloadTooLarge::EVESKPayloadTooLarge(size_t Size, size_t Limit)
    : Exception("Payload of " + std::to_string(Size) + " bytes exceeds the record limit of " +
                std::to_string(Limit) + " bytes") {}

static void CheckPayloadSize(size_t Size) {
    if (Size > static_cast<size_t>(VESKMaxData)) throw EVESKPayloadTooLarge(Size, VESKMaxData);
}

void TVESKBase::WriteLabels(std::string_view ServiceName, std::string_view DataKind) {
    // With ServicePreset the caller's own label stays; InternalSendWindowMessage clears the flag.
    if (!ServicePreset) SendBuffer().Service.Assign(ServiceName);
    SendBuffer().DataKind.Assign(DataKind);
}

// Only the payload's own bytes are written; what lies behind them stays as earlier messages left
// it.
void TVESKBase::WritePayload(std::string_view Payload) {
    TVESKBuffer& Record = SendBuffer();
    Record.DataSize = static_cast<int32_t>(Payload.size());
    // The source may itself lie in the record.
    if (!Payload.empty()) std::memmove(Record.Data, Payload.data(), Payload.size());
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, const void* Source, uint16_t Size,
                               std::string_view ServiceName, std::string_view DataKind) {
    // A uint16_t reaches 65535, beyond the 32768 bytes a record holds.
    CheckPayloadSize(Size);
    // An empty ServiceName falls back to the Service property.
    WriteLabels(ServiceName.empty() ? std::string_view(Service) : ServiceName, DataKind);
    WritePayload({static_cast<const char*>(Source), Size});
    SendIPCBuffer(ToHandle, &SendBuffer());
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, std::string_view Text) {
    CheckPayloadSize(Text.size());
    WriteLabels(Service, KindSimpleText);
    WritePayload(Text);
    SendIPCBuffer(ToHandle, &SendBuffer());
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, const TStrings& Strings) {
    WriteLabels(Service, KindStrings);
    // The text is a local copy, so the size checked is exactly the size written.
    std::string Text = Strings.Text();
    CheckPayloadSize(Text.size());
    WritePayload(Text);
    SendIPCBuffer(ToHandle, &SendBuffer());
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, std::initializer_list<std::string_view> Lines) {
    TStringList List;
    for (std::string_view Line : Lines) List.Add(std::string(Line));
    // Picks the TStrings overload, so the lines arrive as a string list.
    SendIPCMessage(ToHandle, List);
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, const TComponent& Component) {
    // The receiver splits at the first "|", so later bars in the text survive.
    std::string Payload = Component.ClassName() + "|" + ComponentToString(Component);
    // The class name and the bar count towards the limit too: with a 10-character name, 32757
    // bytes remain for the text.
    CheckPayloadSize(Payload.size());
    WriteLabels(Service, KindComponent);
    WritePayload(Payload);
    SendIPCBuffer(ToHandle, &SendBuffer());
}

} // namespace vesk
