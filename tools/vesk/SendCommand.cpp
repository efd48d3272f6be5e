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

// MessageOf allows at most one of list, file, form and code. The service label goes with any of
// them, while data-kind is read only together with file.
constexpr OptionUsage kSendOptions[] = {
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

constexpr CommandUsage kSendUsage = {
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

std::string ReadFile(const std::string& Path) {
    // Reads standard input to its end; this iterator keeps whitespace, which istream_iterator
    // would skip.
    if (Path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
    std::ifstream File(Path, std::ios::binary);
    std::ostringstream Bytes;
    if (!File || !(Bytes << File.rdbuf())) throw Failure("cannot read " + Path);
    return Bytes.str();
}

// A form file's component in the text form that a sender of it would send: read as a form
// would be read, and written back.
Message ComponentOfForm(const std::string& Path) {
    Message Content{.Kind = Form::Component};
    try {
        TStringStream Form(ReadFile(Path));
        TMemoryStream Binary;
        ObjectTextToBinary(Form, Binary);
        // Writing left the position at the end of the stream, so without this the conversion back
        // would find nothing to read.
        Binary.Seek(0, soBeginning);
        TStringStream Text;
        ObjectBinaryToText(Binary, Text);
        Content.Bytes = Text.DataString();
    } catch (const Exception& Error) {
        throw Failure(Path + ": " + Error.Message());
    }
    // "object Name: TClass" or "object TClass", maybe "inherited" or "inline", maybe " [2]".
    std::string First = Content.Bytes.substr(0, Content.Bytes.find('\n'));
    // Drops the first word, then a name up to ": ", then whatever follows the class. "object
    // Form1: TForm1 [2]" becomes "Form1: TForm1 [2]", "TForm1 [2]" and at last "TForm1". Without a
    // name there is no ": " and the second step does nothing.
    First = First.substr(First.find(' ') + 1);
    if (size_t Colon = First.find(": "); Colon != std::string::npos) First.erase(0, Colon + 2);
    Content.ClassName = First.substr(0, First.find(' '));
    return Content;
}

// Checks that the options fit together before it builds anything, then fills the message from the
// one that was given, or from the words when there was none.
Message MessageOf(const Options& Given) {
    // Has yields 0 or 1, so the sum counts different options; "--file a --file b" counts once, and
    // Value takes b.
    int Forms = Given.Has("list") + Given.Has("file") + Given.Has("form") + Given.Has("code");
    if (Forms > 1) throw UsageError("send one thing at a time: --list, --file, --form or --code");
    const std::vector<std::string>& Words = Given.Words();
    // With --list the words are the items; beside the other three they would go unsent without
    // notice, so they are an error.
    if (Forms == 1 && !Given.Has("list") && !Words.empty())
        throw UsageError("unexpected words beside --file, --form or --code: '" + Words[0] + "'");
    Message Content;
    if (Given.Has("list")) {
        // No words are required here: --list alone sends a list without items.
        Content = {.Kind = Form::List, .Items = Words};
    } else if (Given.Has("file")) {
        Content = {.Kind = Form::Raw, .Bytes = ReadFile(Given.Value("file"))};
        Content.DataKind = Given.Value("data-kind");
    } else if (Given.Has("form")) {
        Content = ComponentOfForm(Given.Value("form"));
    } else if (Given.Has("code")) {
        Content = {.Kind = Form::Code};
        // The upper bound leaves room to add WM_USER to the code without passing 32 bits, and it
        // makes the cast lossless.
        Content.Code = uint32_t(Given.Number("code", 0, 0, UINT32_MAX - desktop::WM_USER));
    } else if (Words.empty()) {
        throw UsageError("nothing to send: give a TEXT, or --list, --file, --form or --code");
    } else {
        // The separator is left out while Bytes is still empty, so "hello" and "world" give "hello
        // world", and leading empty words leave no spaces.
        for (const std::string& Word : Words)
            Content.Bytes += (Content.Bytes.empty() ? "" : " ") + Word;
    }
    // Set last, because the branches above assign the whole message and would wipe a label set
    // earlier.
    Content.Service = Given.Value("service");
    return Content;
}

// What the user gave to send, as an error names it.
std::string What(const Message& Content, const Options& Given) {
    switch (Content.Kind) {
    case Form::Raw:
        return "the file " + Given.Value("file");
    case Form::Component:
        return "the component of " + Given.Value("form");
    case Form::List:
        return "the list";
    default:
        return "the text";
    }
}

// Settings and message are complete before the client exists, so a wrong option, an unreadable
// file or too large a payload ends the command without a log-in. After the send, delivery is
// checked before refusal, and each failure leaves as a Failure with its own text.
int Send(const Options& Given) {
    ClientSettings Settings = ClientSettingsOf(Given);
    Message Content = MessageOf(Given);
    // A payload of exactly VESKMaxData bytes still passes.
    if (Content.PayloadSize() > size_t(VESKMaxData))
        throw Failure(What(Content, Given) + " holds " + std::to_string(Content.PayloadSize()) +
                      " bytes, more than the " + std::to_string(VESKMaxData) +
                      " that a message carries");
    TVESKClient Client(nullptr);
    bool Refused = false;
    // The handler only notes the refusal; the Failure is thrown further down, outside the
    // callback. It captures a local by reference, so it is valid only within this call.
    Client.OnRequestRefused = [&](TObject*) { Refused = true; };
    Prepare(Client, Settings);
    LogIn(Client, Settings);
    // Kept from before the send, so that a failed delivery is judged by the window the message was
    // addressed to.
    desktop::HWND Server = Client.ServerHandle();
    SendMessage(Client, int32_t(Server), Content);
    std::string Session = "the server of the session '" + Settings.Session + "'";
    // If that window still exists, the message was not taken in time and a longer time-out may
    // help; if it is gone, waiting longer would not, so the texts differ.
    if (!Client.SendDelivered())
        throw Failure(desktop::IsWindow(Server)
                          ? Session + " did not take the message within " +
                                std::to_string(Settings.TimeOut) + " ms (try a longer --timeout)"
                          : Session + " went away before it took the message");
    if (Refused) throw Failure(Session + " refused the message");
    if (Given.Json()) {
        Record Sent("sent");
        Sent.Text("session", Settings.Session).Text("name", Settings.Name).Window("server", Server);
        Sent.Text("form", FormName(Content.Kind)).Number("size", int64_t(Content.PayloadSize()));
        // The result is ignored: the message has been taken by now, so a closed standard output
        // does not change the exit status.
        Output(true).Line(Sent);
    }
    return 0;
}

} // namespace

const Command SendCommand = {kSendUsage, Send};

} // namespace vesk::tool
