/*
 * Carries one Message value between the endpoint's separate calls and events and the printed
 * record. SendMessage picks the send call by the message's form, and ReceiveMessages does the
 * reverse, building a Message in each receive event and passing it to one handler. AddFields,
 * FormName and Checksum turn such a message into the fields of an output line. A Component travels
 * as a raw block of class name, a bar and text form, a layout that PayloadSize has to agree with.
 */
#include "Message.h"

#include "vesk/components/Exception.h"
#include "vesk/components/Strings.h"
#include "vesk/desktop/MessageNames.h"
#include "vesk/protocol/ReservedLabels.h"

#include <cstdio>

namespace vesk::tool {

size_t Message::PayloadSize() const {
    switch (Kind) {
    case Form::Text:
    case Form::Raw:
        return Bytes.size();
    case Form::Component:
        // The 1 is the bar that SendMessage puts between class name and text: a 5-letter class
        // with 10 bytes of text fills 16.
        return ClassName.size() + 1 + Bytes.size();
    case Form::Code:
        return 0;
    case Form::List:
        break;
    }
    size_t Size = 0;
    // Each item costs two bytes beyond its own, the last one too: "ab" and "c" make 4 + 3 = 7.
    for (const std::string& Item : Items) Size += Item.size() + 2;
    return Size;
}

// The raw overload takes a 16-bit size: a larger block must be refused before it is cut short.
static void SendRaw(TVESKBase& Endpoint, int32_t Window, const Message& Content,
                    std::string_view Kind, std::string_view Bytes) {
    // The check has to come before the cast below, where 65537 bytes would turn into a size of 1.
    if (Bytes.size() > size_t(VESKMaxData)) throw EVESKPayloadTooLarge(Bytes.size(), VESKMaxData);
    Endpoint.SendIPCMessage(Window, Bytes.data(), uint16_t(Bytes.size()), Content.Service, Kind);
}

void SendMessage(TVESKBase& Endpoint, int32_t Window, const Message& Content) {
    // The text and list calls take no service argument, so the label is lent to the endpoint while
    // the send lasts. Both ways out, normal and by exception, must put the old one back, or later
    // sends would carry this message's label.
    std::string Service = std::exchange(Endpoint.Service, Content.Service);
    try {
        if (Content.Kind == Form::Text) {
            Endpoint.SendIPCMessage(Window, std::string_view(Content.Bytes));
        } else if (Content.Kind == Form::List) {
            TStringList List;
            for (const std::string& Item : Content.Items) List.Add(Item);
            Endpoint.SendIPCMessage(Window, List);
        } else if (Content.Kind == Form::Component) {
            SendRaw(Endpoint, Window, Content, KindComponent,
                    Content.ClassName + "|" + Content.Bytes);
        } else if (Content.Kind == Form::Raw) {
            SendRaw(Endpoint, Window, Content, Content.DataKind, Content.Bytes);
        } else {
            Endpoint.SendIPCMessage(Window, Content.Code);
        }
    } catch (...) {
        Endpoint.Service = Service;
        throw;
    }
    Endpoint.Service = Service;
}

// Assigns the endpoint's six receive events, replacing handlers set earlier. Each lambda keeps its
// own copy of Handler, but the component one refers to Endpoint, which must still exist when the
// event comes. The Message passed on lives only for the call, so a handler that wants it later has
// to copy it.
void ReceiveMessages(TVESKBase& Endpoint,
                     std::function<void(int32_t From, const Message& Content)> Handler) {
    Endpoint.OnTextMessage = [Handler](TObject*, int32_t From, const std::string& Service,
                                       const std::string& Text) {
        Handler(From, {.Kind = Form::Text, .Service = Service, .Bytes = Text});
    };
    Endpoint.OnStringList = [Handler](TObject*, int32_t From, const std::string& Service,
                                      TStrings* Strings) {
        Message Content{.Kind = Form::List, .Service = Service};
        for (int I = 0; I < Strings->Count(); I++) Content.Items.push_back((*Strings)[I]);
        Handler(From, Content);
    };
    Endpoint.OnComponent = [Handler, &Endpoint](TObject*, int32_t From, const std::string& Service,
                                                TComponent* Component, bool&) {
        // The component arrives already rebuilt, so its text form is produced again from the
        // object.
        Handler(From, {.Kind = Form::Component,
                       .Service = Service,
                       .Bytes = Endpoint.ComponentToString(*Component),
                       .ClassName = Component->ClassName()});
    };
    Endpoint.OnComponentError = [Handler](TObject*, int32_t From, const std::string& Service,
                                          const std::string& ClassName, const std::string& Text,
                                          Exception& Error) {
        Message Content{.Kind = Form::Component, .Service = Service, .Bytes = Text};
        Content.ClassName = ClassName;
        // An unknown class leaves RebuildError empty, and AddFields then prints no error. The text
        // still reaches the handler in either case.
        if (!dynamic_cast<EClassNotFound*>(&Error)) Content.RebuildError = Error.Message();
        Handler(From, Content);
    };
    Endpoint.OnIPCBuffer = [Handler](TObject*, int32_t From, PVESKBuffer Line) {
        Message Content{.Kind = Form::Raw, .Service = std::string(Line->Service.View())};
        Content.Bytes = Line->Payload();
        Content.DataKind = Line->DataKind.View();
        Handler(From, Content);
    };
    Endpoint.OnShortMessage = [Handler](TObject*, uint32_t Code) {
        // The event names no sender, so 0 stands in for the window.
        Handler(0, {.Kind = Form::Code, .Code = Code});
    };
}

std::string_view FormName(Form Form) {
    switch (Form) {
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

std::string Checksum(std::string_view Bytes) {
    uint32_t Hash = 2166136261u;
    // The byte is mixed in before the multiplication, and the unsigned product wraps at 32 bits by
    // design. Reading bytes as unsigned char keeps those above 127 from being sign-extended. An
    // empty input gives "811c9dc5", "a" gives "e40c292c".
    for (unsigned char Byte : Bytes) Hash = (Hash ^ Byte) * 16777619u;
    char Text[12];
    std::snprintf(Text, sizeof Text, "%08x", Hash);
    return Text;
}

void AddFields(const Message& Content, Record& Line) {
    // A short message has no service or payload, so it returns before those fields are added.
    if (Content.Kind == Form::Code) {
        Line.Number("code", Content.Code);
        // A code can be a registered id: a server hears other servers' start-up and shut-down.
        if (std::string Name = desktop::RegisteredMessageName(Content.Code); !Name.empty())
            Line.Text("name", Name);
        return;
    }
    Line.Text("service", Content.Service);
    switch (Content.Kind) {
    case Form::Text:
        Line.Text("text", Content.Bytes);
        break;
    case Form::List:
        Line.Texts("items", Content.Items);
        break;
    case Form::Component:
        Line.Text("class", Content.ClassName).Text("form", Content.Bytes);
        if (!Content.RebuildError.empty()) Line.Text("error", Content.RebuildError);
        break;
    case Form::Raw:
        // The bytes themselves are not printed; size and checksum are enough to compare two
        // blocks.
        Line.Text("kind", Content.DataKind)
            .Number("size", int64_t(Content.Bytes.size()))
            .Text("checksum", Checksum(Content.Bytes));
        break;
    case Form::Code:
        break;
    }
}

} // namespace vesk::tool
