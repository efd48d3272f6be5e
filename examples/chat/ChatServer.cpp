// The chat server: its form file places a TVESKServer, names the session and binds the server's
// events to the methods below. It turns away the names on its Banned list and relays what one
// logged-in client sends to every logged-in client, the sender's name as the service label.
//
//   chat_server [FORM]     then type: a line to announce, /clients, /unlink NAME, /quit
//                          (SIGINT and SIGTERM shut it down as /quit does; the end of input
//                          leaves it serving)
#include "ChatCard.h"
#include "Console.h"
#include "Describe.h"

#include <vesk/VESKUnit.h>

#include <cstdio>

using namespace vesk;

// CheckArguments prints the first line alone when the arguments are wrong, so the synopsis has to
// stay there.
static constexpr char kUsage[] =
    "usage: chat_server [FORM]\n"
    "\n"
    "Serves the chat: accepts every log-in but the names on the form's Banned list, and relays\n"
    "what one client sends to every client, the sender's name as the service label. FORM is\n"
    "the server's form file (default: chat_server.vfm beside the sources). Then type:\n"
    "  a line          to send it to every client\n"
    "  /clients        to list who is logged in\n"
    "  /unlink NAME    to put a client out\n"
    "  /quit           to shut down (as do Ctrl-C and SIGTERM; the end of input does not)\n";

namespace chat {

// ReadFormFile fills this object through the names that ClassInfo publishes. Server stays null
// when the form places no such component, so main checks it before any command can use it.
class TChatServerForm : public TComponent {
public:
    explicit TChatServerForm(TComponent* AOwner) : TComponent(AOwner) {}
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    TVESKServer* Server = nullptr;
    TStringList Banned;

    void ServerClientLogIn(TObject*, TVESKClientItem* Client, bool& Accept) {
        // IndexOf is negative for a name that is not listed, so an empty Banned list lets everyone
        // in.
        Accept = Banned.IndexOf(Client->ClientName) < 0;
        Say(Client->ClientName + " logs in: " + (Accept ? "accepted" : "refused, banned"));
    }
    void ServerClientLogOut(TObject*, TVESKClientItem* Client) {
        Say(Client->ClientName + " logged out");
    }
    void ServerTextMessage(TObject*, int32_t From, const std::string&, const std::string& Msg) {
        Say(Author(From) + ": " + Msg);
        // From is the sender's window handle. Relay goes through all logged-in clients, the sender
        // among them, so people see their own lines come back. The lambda runs before this handler
        // returns, which is why it may capture Msg by reference.
        Relay(Author(From), [&](int32_t To) { Server->SendIPCMessage(To, Msg); });
    }
    void ServerStringList(TObject*, int32_t From, const std::string&, TStrings* Strings) {
        Say(Author(From) + " sent a list: " + Joined(*Strings));
        Relay(Author(From), [&](int32_t To) { Server->SendIPCMessage(To, *Strings); });
    }
    void ServerComponent(TObject*, int32_t From, const std::string&, TComponent* Component, bool&) {
        // Being a card only changes the transcript: a component of another class is shown by its
        // class name, and either kind is relayed.
        auto* Card = dynamic_cast<TChatCard*>(Component);
        Say(Author(From) + " sent a card, " + (Card ? Card->Summary() : Component->ClassName()));
        Relay(Author(From), [&](int32_t To) { Server->SendIPCMessage(To, *Component); });
    }
    void ServerIPCBuffer(TObject*, int32_t From, PVESKBuffer Data) {
        Say(Author(From) + " sent a raw block, " + BlockSummary(*Data));
        Relay(Author(From), [&](int32_t To) {
            // This call takes the label as an argument, where the other handlers rely on the
            // Service that Relay sets. DataKind is passed on, so the receivers see the kind the
            // sender gave.
            Server->SendIPCMessage(To, Data->Data, static_cast<uint16_t>(Data->DataSize),
                                   Author(From), Data->DataKind.View());
        });
    }

    bool Command(const std::string& Line);

private:
    std::string Author(int32_t From) const {
        return Server->GetClientName(static_cast<desktop::HWND>(From));
    }
    // The registry may change while the server sends, so the handles are taken first.
    void Relay(const std::string& Author, const std::function<void(int32_t To)>& Send);
    void ListClients();
};

const TClass& TChatServerForm::ClassInfo() {
    using T = TChatServerForm;
    // A form file refers to these strings, not to the C++ identifiers, so renaming one here breaks
    // the forms that use it.
    static const TClass Class = TClass::Of<T, TComponent>("TChatServerForm")
                                    .Property("Banned", &T::Banned)
                                    .Field("Server", &T::Server)
                                    .Method("ServerClientLogIn", &T::ServerClientLogIn)
                                    .Method("ServerClientLogOut", &T::ServerClientLogOut)
                                    .Method("ServerTextMessage", &T::ServerTextMessage)
                                    .Method("ServerStringList", &T::ServerStringList)
                                    .Method("ServerComponent", &T::ServerComponent)
                                    .Method("ServerIPCBuffer", &T::ServerIPCBuffer);
    return Class;
}

void TChatServerForm::Relay(const std::string& Author,
                            const std::function<void(int32_t To)>& Send) {
    std::vector<int32_t> Handles;
    for (const auto& Client : Server->Clients()) Handles.push_back(Client->Handle);
    // The text, list and component sends name no label, so the author is put in the server's
    // shared Service for the whole round and taken out afterwards. With handles 5 and 9 and the
    // author anna, both sends go out under anna.
    Server->Service = Author;
    for (int32_t To : Handles) Send(To);
    Server->Service.clear();
}

void TChatServerForm::ListClients() {
    std::string Names;
    for (const auto& Client : Server->Clients()) Names += " " + Client->ClientName;
    Say(std::to_string(Server->Clients().size()) + " logged in:" + Names);
}

bool TChatServerForm::Command(const std::string& Line) {
    if (Line == "/quit") {
        Say("shutting down");
        // The server is closed before false ends the console loop. SIGINT and SIGTERM arrive here
        // too, as the line "/quit".
        Server->SetActive(false);
        return false;
    }
    if (Line == "/clients") {
        ListClients();
    } else if (Line.starts_with("/unlink ")) {
        // The prefix with its space is 8 characters long, so "/unlink bert" leaves "bert"; the
        // rest of the line is the name, inner spaces included.
        std::string Who = Line.substr(8);
        int32_t Index = Server->GetClientIndex(std::string_view(Who));
        // The index must be checked before it is used on Clients(), since a name that nobody has
        // gives a negative one.
        if (Index < 0)
            Say("no client " + Who);
        else if (Server->UnlinkClient(Server->Clients()[Index]->Handle))
            Say("unlinked " + Who);
    } else if (!Line.empty()) {
        // An announcement takes the same path as a client's message, with "server" in place of an
        // author. Empty lines are dropped.
        Relay("server", [&](int32_t To) { Server->SendIPCMessage(To, Line); });
    }
    return true;
}

} // namespace chat

int main(int argc, char** argv) {
    // Zero or more means that the arguments were already dealt with, by help or by an error, and
    // is the exit status; -1 goes on.
    if (int Status = chat::CheckArguments(argc, argv, 0, 1, kUsage); Status >= 0) return Status;
    // This comes before the form is read, so that a signal during loading waits for RunConsole
    // instead of killing the program.
    chat::QuitOnSignals();
    chat::TChatServerForm Form(nullptr);
    try {
        ReadFormFile(argc > 1 ? argv[1] : CHAT_FORMS "/chat_server.vfm", Form);
    } catch (const Exception& E) {
        std::fprintf(stderr, "chat_server: %s\n", chat::Explained(E).c_str());
        return 1;
    }
    // A form can be read without error and still lack the server.
    if (Form.Server == nullptr) {
        std::fprintf(stderr, "chat_server: the form places no TVESKServer named Server\n");
        return 1;
    }
    chat::Say("serving the chat '" + Form.Server->SessionName + "', " +
              std::to_string(Form.Server->Clients().size()) + " logged in");
    chat::RunConsole([&](const std::string& Line) { return Form.Command(Line); },
                     chat::TEndOfInput::KeepRunning);
}
