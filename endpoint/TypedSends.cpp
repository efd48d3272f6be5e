// The typed sends: each composes one data message in SendBuffer and hands it to the record send.
#include "vesk/endpoint/VESKBase.h"

#include "vesk/protocol/ReservedLabels.h"

#include <cstring>
#include <string>

namespace vesk {

EVESKPayloadTooLarge::EVESKPayloadTooLarge(size_t Size, size_t Limit)
    : Exception("Payload of " + std::to_string(Size) + " bytes exceeds the record limit of " +
                std::to_string(Limit) + " bytes") {}

static void CheckPayloadSize(size_t Size) {
    if (Size > static_cast<size_t>(VESKMaxData)) throw EVESKPayloadTooLarge(Size, VESKMaxData);
}

void TVESKBase::WriteLabels(std::string_view ServiceName, std::string_view DataKind) {
    if (!ServicePreset) SendBuffer().Service.Assign(ServiceName);
    SendBuffer().DataKind.Assign(DataKind);
}

// Only the payload's own bytes are written; what lies behind them stays as earlier messages left
// it.
void TVESKBase::WritePayload(std::string_view Payload) {
    TVESKBuffer& record = SendBuffer();
    record.DataSize = static_cast<int32_t>(Payload.size());
    // The source may itself lie in the record.
    if (!Payload.empty()) std::memmove(record.Data, Payload.data(), Payload.size());
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, const void* Source, uint16_t Size,
                               std::string_view ServiceName, std::string_view DataKind) {
    CheckPayloadSize(Size);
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
    std::string text = Strings.Text();
    CheckPayloadSize(text.size());
    WritePayload(text);
    SendIPCBuffer(ToHandle, &SendBuffer());
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, std::initializer_list<std::string_view> Lines) {
    TStringList list;
    for (std::string_view line : Lines) list.Add(std::string(line));
    SendIPCMessage(ToHandle, list);
}

void TVESKBase::SendIPCMessage(int32_t ToHandle, const TComponent& Component) {
    std::string payload = Component.ClassName() + "|" + ComponentToString(Component);
    CheckPayloadSize(payload.size());
    WriteLabels(Service, KindComponent);
    WritePayload(payload);
    SendIPCBuffer(ToHandle, &SendBuffer());
}

} // namespace vesk
