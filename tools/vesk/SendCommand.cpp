// vesk send: logs in to a session, sends one message to its server, logs out.
#include "ClientSession.h"
#include "Commands.h"
#include "Message.h"

#include "vesk/components/Stream.h"
#include "vesk/components/TextForm.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace vesk::tool {

namespace {

constexpr OptionSpec kSendOptions[] = {
    kSessionOption,
    kNameOption,
    kLogInTextOption,
    kLogInKindOption,
    {"service", 0, "LABEL", "the message's service label (default empty)"},
    {"list", 'l', "", "send the words as a string list, one item each"},
    {"file", 'f', "FILE", "send the bytes of FILE (- for standard input) as a raw block"},
    {"data-kind", 0, "KIND", "the raw block's kind label (default empty)"},
    {"form", 0, "FILE", "send the component that the form file FILE holds"},
    {"code", 0, "N", "send the short message with application code N"},
    kTimeOutOption,
};

constexpr CommandSpec kSendSpec = {
    "send",
    "-s SESSION [OPTIONS] TEXT... | --list ITEM... | --file FILE | --form FILE | --code N",
    "log in to a session, send one message to its server and log out",
    kSendOptions,
    "Sends the words, joined by spaces, as a text, or what the option names. A message carries\n"
    "at most 32768 bytes. A form file's component travels in its text form with its class\n"
    "name; the receiver rebuilds it if it knows the class.\n\n"
    "Prints nothing when the server took the message (with --json, what was sent).\n"
    "Exit status: 1 when no server answers, the log-in is refused or the message is not\n"
    "taken; 2 for a mistake in the command line.\n",
};

std::string ReadFile(const std::string& path) {
    if (path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (!file || !(bytes << file.rdbuf())) throw Failure("cannot read " + path);
    return bytes.str();
}

// A form file's component in the text form that a sender of it would send: read as a form
// would be read, and written back.
Message ComponentOfForm(const std::string& path) {
    Message message{.Kind = Form::Component};
    try {
        TStringStream form(ReadFile(path));
        TMemoryStream binary;
        ObjectTextToBinary(form, binary);
        binary.Seek(0, soBeginning);
        TStringStream text;
        ObjectBinaryToText(binary, text);
        message.Bytes = text.DataString();
    } catch (const Exception& error) {
        throw Failure(path + ": " + error.Message());
    }
    // "object Name: TClass" or "object TClass", maybe "inherited" or "inline", maybe " [2]".
    std::string first = message.Bytes.substr(0, message.Bytes.find('\n'));
    first = first.substr(first.find(' ') + 1);
    if (size_t colon = first.find(": "); colon != std::string::npos) first.erase(0, colon + 2);
    message.ClassName = first.substr(0, first.find(' '));
    return message;
}

Message MessageOf(const Options& options) {
    int forms =
        options.Has("list") + options.Has("file") + options.Has("form") + options.Has("code");
    if (forms > 1) throw UsageError("send one thing at a time: --list, --file, --form or --code");
    const std::vector<std::string>& words = options.Words();
    if (forms == 1 && !options.Has("list") && !words.empty())
        throw UsageError("unexpected words beside --file, --form or --code: '" + words[0] + "'");
    Message message;
    if (options.Has("list")) {
        message = {.Kind = Form::List, .Items = words};
    } else if (options.Has("file")) {
        message = {.Kind = Form::Raw, .Bytes = ReadFile(options.Value("file"))};
        message.DataKind = options.Value("data-kind");
    } else if (options.Has("form")) {
        message = ComponentOfForm(options.Value("form"));
    } else if (options.Has("code")) {
        message = {.Kind = Form::Code};
        message.Code = uint32_t(options.Number("code", 0, 0, UINT32_MAX - desktop::WM_USER));
    } else if (words.empty()) {
        throw UsageError("nothing to send: give a TEXT, or --list, --file, --form or --code");
    } else {
        for (const std::string& word : words)
            message.Bytes += (message.Bytes.empty() ? "" : " ") + word;
    }
    message.Service = options.Value("service");
    return message;
}

// What the user gave to send, as an error names it.
std::string What(const Message& message, const Options& options) {
    switch (message.Kind) {
    case Form::Raw:
        return "the file " + options.Value("file");
    case Form::Component:
        return "the component of " + options.Value("form");
    case Form::List:
        return "the list";
    default:
        return "the text";
    }
}

int Send(const Options& options) {
    ClientSettings settings = ClientSettingsOf(options);
    Message message = MessageOf(options);
    if (message.PayloadSize() > size_t(VESKMaxData))
        throw Failure(What(message, options) + " holds " + std::to_string(message.PayloadSize()) +
                      " bytes, more than the " + std::to_string(VESKMaxData) +
                      " that a message carries");
    TVESKClient client(nullptr);
    bool refused = false;
    client.OnRequestRefused = [&](TObject*) { refused = true; };
    Prepare(client, settings);
    LogIn(client, settings);
    desktop::HWND server = client.ServerHandle();
    SendMessage(client, int32_t(server), message);
    std::string session = "the server of the session '" + settings.Session + "'";
    if (!client.SendDelivered())
        throw Failure(desktop::IsWindow(server)
                          ? session + " did not take the message within " +
                                std::to_string(settings.TimeOut) + " ms (try a longer --timeout)"
                          : session + " went away before it took the message");
    if (refused) throw Failure(session + " refused the message");
    if (options.Json()) {
        Record sent("sent");
        sent.Text("session", settings.Session).Text("name", settings.Name).Window("server", server);
        sent.Text("form", FormName(message.Kind)).Number("size", int64_t(message.PayloadSize()));
        Output(true).Line(sent);
    }
    return 0;
}

} // namespace

const Command SendCommand = {kSendSpec, Send};

} // namespace vesk::tool
