#pragma once
// One message of a session in any of its forms, as vesk sends, receives, relays and prints it.
#include "Output.h"

#include "vesk/endpoint/VESKBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk::tool {

enum class Form { Text, List, Component, Raw, Code };

struct Message {
    Form Kind = Form::Text;
    std::string Service = {};
    std::string Bytes = {};              // the text, the component's text form, or the raw block
    std::vector<std::string> Items = {}; // the lines of a list
    std::string ClassName = {};          // of a component
    std::string DataKind = {};           // of a raw block
    uint32_t Code = 0;                   // of a short message
    // Why a received component could not be rebuilt, when its class is known here; a class
    // unknown to vesk is no fault of the message.
    std::string RebuildError = {};

    // How many bytes of the record's Data the message fills: at most 32768 can travel.
    size_t PayloadSize() const;
};

// Sends message to window under the endpoint's policy, with the message's own service label.
// Raises EVESKPayloadTooLarge, sending nothing, when it does not fit the record.
void SendMessage(TVESKBase& Endpoint, int32_t Window, const Message& Content);

// Calls handler with every message that reaches the endpoint's receive events.
void ReceiveMessages(TVESKBase& Endpoint,
                     std::function<void(int32_t From, const Message& Content)> Handler);

// "text", "list", "component", "raw" or "short".
std::string_view FormName(Form Form);
// The message's fields, after whatever the record holds already: the service and the content
// (the text, the items, the class and text form, the kind, size and checksum of a raw block).
void AddFields(const Message& Content, Record& Line);
// FNV-1a of the bytes, as the chat programs print it: "5c0e1f2a".
std::string Checksum(std::string_view Bytes);

} // namespace vesk::tool
