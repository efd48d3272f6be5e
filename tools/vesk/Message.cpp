#include "Message.h"

#include "vesk/components/Exception.h"
#include "vesk/components/Strings.h"
#include "vesk/protocol/ReservedLabels.h"

#include <cstdio>

namespace vesk::tool {

size_t Message::PayloadSize() const {
    switch (Kind) {
    case Form::Text:
    case Form::Raw:
        return Bytes.size();
    case Form::Component:
        return ClassName.size() + 1 + Bytes.size();
    case Form::Code:
        return 0;
    case Form::List:
        break;
    }
    size_t size = 0;
    for (const std::string& item : Items) size += item.size() + 2;
    return size;
}

// The raw overload takes a 16-bit size: a larger block must be refused before it is cut short.
static void SendRaw(TVESKBase& endpoint, int32_t window, const Message& message,
                    std::string_view kind, std::string_view bytes) {
    if (bytes.size() > size_t(VESKMaxData)) throw EVESKPayloadTooLarge(bytes.size(), VESKMaxData);
    endpoint.SendIPCMessage(window, bytes.data(), uint16_t(bytes.size()), message.Service, kind);
}

void SendMessage(TVESKBase& endpoint, int32_t window, const Message& message) {
    std::string service = std::exchange(endpoint.Service, message.Service);
    try {
        if (message.Kind == Form::Text) {
            endpoint.SendIPCMessage(window, std::string_view(message.Bytes));
        } else if (message.Kind == Form::List) {
            TStringList list;
            for (const std::string& item : message.Items) list.Add(item);
            endpoint.SendIPCMessage(window, list);
        } else if (message.Kind == Form::Component) {
            SendRaw(endpoint, window, message, KindComponent,
                    message.ClassName + "|" + message.Bytes);
        } else if (message.Kind == Form::Raw) {
            SendRaw(endpoint, window, message, message.DataKind, message.Bytes);
        } else {
            endpoint.SendIPCMessage(window, message.Code);
        }
    } catch (...) {
        endpoint.Service = service;
        throw;
    }
    endpoint.Service = service;
}

void ReceiveMessages(TVESKBase& endpoint,
                     std::function<void(int32_t from, const Message& message)> handler) {
    endpoint.OnTextMessage = [handler](TObject*, int32_t from, const std::string& service,
                                       const std::string& text) {
        handler(from, {.Kind = Form::Text, .Service = service, .Bytes = text});
    };
    endpoint.OnStringList = [handler](TObject*, int32_t from, const std::string& service,
                                      TStrings* strings) {
        Message message{.Kind = Form::List, .Service = service};
        for (int i = 0; i < strings->Count(); i++) message.Items.push_back((*strings)[i]);
        handler(from, message);
    };
    endpoint.OnComponent = [handler, &endpoint](TObject*, int32_t from, const std::string& service,
                                                TComponent* component, bool&) {
        handler(from, {.Kind = Form::Component,
                       .Service = service,
                       .Bytes = endpoint.ComponentToString(*component),
                       .ClassName = component->ClassName()});
    };
    endpoint.OnComponentError = [handler](TObject*, int32_t from, const std::string& service,
                                          const std::string& className, const std::string& text,
                                          Exception& error) {
        Message message{.Kind = Form::Component, .Service = service, .Bytes = text};
        message.ClassName = className;
        if (!dynamic_cast<EClassNotFound*>(&error)) message.RebuildError = error.Message();
        handler(from, message);
    };
    endpoint.OnIPCBuffer = [handler](TObject*, int32_t from, PVESKBuffer record) {
        Message message{.Kind = Form::Raw, .Service = std::string(record->Service.View())};
        message.Bytes = record->Payload();
        message.DataKind = record->DataKind.View();
        handler(from, message);
    };
    endpoint.OnShortMessage = [handler](TObject*, uint32_t code) {
        handler(0, {.Kind = Form::Code, .Code = code});
    };
}

std::string_view FormName(Form form) {
    switch (form) {
    case Form::Text:
        return "text";
    case Form::List:
        return "list";
    case Form::Component:
        return "component";
    case Form::Raw:
        return "raw";
    case Form::Code:
        break;
    }
    return "short";
}

std::string Checksum(std::string_view bytes) {
    uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    char text[12];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

static std::string RegisteredName(uint32_t code) {
    if (code < 0xC000 || code > 0xFFFF) return {};
    auto names = desktop::RegisteredMessageNames();
    if (!names || code - 0xC000 >= names->size()) return {};
    return (*names)[code - 0xC000].Name;
}

void AddFields(const Message& message, Record& record) {
    if (message.Kind == Form::Code) {
        record.Number("code", message.Code);
        // A code can be a registered id: a server hears other servers' start-up and shut-down.
        if (std::string name = RegisteredName(message.Code); !name.empty())
            record.Text("name", name);
        return;
    }
    record.Text("service", message.Service);
    switch (message.Kind) {
    case Form::Text:
        record.Text("text", message.Bytes);
        break;
    case Form::List:
        record.Texts("items", message.Items);
        break;
    case Form::Component:
        record.Text("class", message.ClassName).Text("form", message.Bytes);
        if (!message.RebuildError.empty()) record.Text("error", message.RebuildError);
        break;
    case Form::Raw:
        record.Text("kind", message.DataKind)
            .Number("size", int64_t(message.Bytes.size()))
            .Text("checksum", Checksum(message.Bytes));
        break;
    case Form::Code:
        break;
    }
}

} // namespace vesk::tool
