// The chat client: its form file places a TVESKClient, names the session and binds the client's
// events to the methods below. It logs in under the name given on the command line, waits for a
// server if there is none, and logs in again when a new server starts after its own shut down.
//
//   chat_client NAME [FORM]     then type a line to say it, or
//     /list a, b, c    /card PRIORITY TITLE    /blob SIZE    /login    /logout    /name NAME
//     /quit
#include "ChatCard.h"
#include "Console.h"
#include "Describe.h"

#include <vesk/VESKUnit.h>

#include <cstdio>
#include <sstream>

using namespace vesk;

static constexpr char kUsage[] =
    "usage: chat_client NAME [FORM]\n"
    "\n"
    "Logs in to the chat as NAME, waiting for a server if none runs yet, and logs in again when a\n"
    "new server starts. FORM is the client's form file (default: chat_client.vfm beside the\n"
    "sources). Then type a line to say it, or:\n"
    "  /list a, b, c           send a string list\n"
    "  /card PRIORITY TITLE    send a card, a component with published properties\n"
    "  /blob SIZE              send a raw block of SIZE bytes, 0 to 32768\n"
    "  /logout, /login         leave the chat and join it again\n"
    "  /name NAME              the name for the next log-in\n"
    "  /quit                   log out and end (as do Ctrl-C and SIGTERM)\n";

namespace chat {

class TChatClientForm : public TComponent {
public:
    explicit TChatClientForm(TComponent* AOwner) : TComponent(AOwner) {}
    static const TClass& ClassInfo();
    const TClass& ClassType() const override { return ClassInfo(); }

    TVESKClient* Client = nullptr;

    void ClientServerStartUp(TObject*) {
        Say("a server started");
        if (FStayLoggedIn) LogIn();
    }
    void ClientServerShutDown(TObject*) { Say("the server shut down"); }
    void ClientServerNotAvailable(TObject*) { Say("no server yet, waiting for one"); }
    void ClientLogInAccepted(TObject*) { Say("logged in as " + Client->ClientName); }
    void ClientLogInRefused(TObject*) { Say("log-in refused for " + Client->ClientName); }
    void ClientUnlinked(TObject*) {
        FStayLoggedIn = false;
        Say("unlinked by the server");
    }
    void ClientRequestRefused(TObject*) { Say("the server refused that: not logged in"); }
    // A server that is gone fails a send at once, and is forgotten by then; one that is busy or
    // hangs lets it run out of time.
    void ClientSendTimeOut(TObject*) {
        Say(desktop::IsWindow(Client->ServerHandle()) ? "the server did not answer in time"
                                                      : "the server is gone");
    }
    void ClientTextMessage(TObject*, int32_t, const std::string& Service, const std::string& Msg) {
        Say("[" + Service + "] " + Msg);
    }
    void ClientStringList(TObject*, int32_t, const std::string& Service, TStrings* Strings) {
        Say("[" + Service + "] a list: " + Joined(*Strings));
    }
    void ClientComponent(TObject*, int32_t, const std::string& Service, TComponent* Component,
                         bool&) {
        auto* Card = dynamic_cast<TChatCard*>(Component);
        Say("[" + Service + "] a card, " + (Card ? Card->Summary() : Component->ClassName()));
    }
    void ClientIPCBuffer(TObject*, int32_t, PVESKBuffer Data) {
        Say("[" + std::string(Data->Service.View()) + "] a raw block, " + BlockSummary(*Data));
    }

    // Logs in now, or as soon as a server starts.
    void LogIn() {
        FStayLoggedIn = true;
        Client->LogIn("", 1000);
    }
    bool Command(const std::string& Line);

private:
    int32_t Server() const { return static_cast<int32_t>(Client->ServerHandle()); }
    bool Send(const std::string& Verb, std::istringstream& Words);
    void Rename(std::istringstream& Words);
    void SendCard(std::istringstream& Words);
    void SendBlock(std::istringstream& Words);

    bool FStayLoggedIn = false;
};

const TClass& TChatClientForm::ClassInfo() {
    using T = TChatClientForm;
    static const TClass Class =
        TClass::Of<T, TComponent>("TChatClientForm")
            .Field("Client", &T::Client)
            .Method("ClientServerStartUp", &T::ClientServerStartUp)
            .Method("ClientServerShutDown", &T::ClientServerShutDown)
            .Method("ClientServerNotAvailable", &T::ClientServerNotAvailable)
            .Method("ClientLogInAccepted", &T::ClientLogInAccepted)
            .Method("ClientLogInRefused", &T::ClientLogInRefused)
            .Method("ClientUnlinked", &T::ClientUnlinked)
            .Method("ClientRequestRefused", &T::ClientRequestRefused)
            .Method("ClientSendTimeOut", &T::ClientSendTimeOut)
            .Method("ClientTextMessage", &T::ClientTextMessage)
            .Method("ClientStringList", &T::ClientStringList)
            .Method("ClientComponent", &T::ClientComponent)
            .Method("ClientIPCBuffer", &T::ClientIPCBuffer);
    return Class;
}

void TChatClientForm::SendCard(std::istringstream& Words) {
    TChatCard Card(nullptr);
    std::string Priority;
    Words >> Priority >> std::ws;
    std::getline(Words, Card.Title);
    if (Card.Title.empty()) return Say("usage: /card PRIORITY TITLE");
    if (!Number(Priority, Card.Priority, 0, INT32_MAX))
        return Say("/card PRIORITY TITLE takes a number for the priority, not '" + Priority + "'");
    Card.Urgent = Card.Priority >= 3;
    Client->SendIPCMessage(Server(), Card);
}

// A block of SIZE bytes in a pattern that the checksum at both ends shows to be intact.
void TChatClientForm::SendBlock(std::istringstream& Words) {
    std::string Text;
    int32_t Size = 0;
    if (!(Words >> Text)) return Say("usage: /blob SIZE, from 0 to 32768 bytes");
    if (!Number(Text, Size, 0, VESKMaxData))
        return Say("/blob SIZE takes a number of bytes from 0 to 32768, not '" + Text + "'");
    std::string Block(static_cast<size_t>(Size), '\0');
    for (size_t I = 0; I < Block.size(); ++I) Block[I] = static_cast<char>(I * 7 + I / 256);
    Client->SendIPCMessage(Server(), Block.data(), static_cast<uint16_t>(Size), Client->Service,
                           "pattern");
}

// The name is sent with the log-in, so a new one counts from the next.
void TChatClientForm::Rename(std::istringstream& Words) {
    std::string Name;
    if (!(Words >> Name)) return Say("usage: /name NAME");
    std::string Current = Client->ClientName;
    Client->ClientName = Name;
    if (Client->LoggedIn())
        Say("logged in as " + Current + ": the name " + Name +
            " applies from the next log-in (/logout, then /login)");
    else
        Say("the next log-in is as " + Name);
}

// The verbs that send something to the server.
bool TChatClientForm::Send(const std::string& Verb, std::istringstream& Words) {
    if (!Client->Connected()) {
        Say("not connected to a server");
    } else if (Verb == "/list") {
        TStringList List;
        std::string Item;
        while (std::getline(Words >> std::ws, Item, ',')) List.Add(Item);
        Client->SendIPCMessage(Server(), List);
    } else if (Verb == "/card") {
        SendCard(Words);
    } else if (Verb == "/blob") {
        SendBlock(Words);
    } else {
        Client->SendIPCMessage(Server(), Words.str());
    }
    return true;
}

bool TChatClientForm::Command(const std::string& Line) {
    std::istringstream Words(Line);
    if (Line.empty()) return true;
    if (!Line.starts_with('/')) return Send("", Words);
    std::string Verb;
    Words >> Verb;
    if (Verb == "/quit") return false;
    if (Verb == "/list" || Verb == "/card" || Verb == "/blob") return Send(Verb, Words);
    if (Verb == "/login") {
        if (Client->LoggedIn()) return Say("already logged in as " + Client->ClientName), true;
        LogIn();
    } else if (Verb == "/logout") {
        FStayLoggedIn = false;
        if (!Client->LoggedIn()) return Say("not logged in"), true;
        Client->LogOut();
        Say("logged out");
    } else if (Verb == "/name") {
        Rename(Words);
    } else {
        Say("commands: /list a, b   /card PRIORITY TITLE   /blob SIZE   /login   /logout   "
            "/name NAME   /quit");
    }
    return true;
}

} // namespace chat

int main(int argc, char** argv) {
    if (int Status = chat::CheckArguments(argc, argv, 1, 2, kUsage); Status >= 0) return Status;
    chat::QuitOnSignals();
    chat::TChatClientForm Form(nullptr);
    try {
        ReadFormFile(argc > 2 ? argv[2] : CHAT_FORMS "/chat_client.vfm", Form);
    } catch (const Exception& E) {
        std::fprintf(stderr, "chat_client: %s\n", chat::Explained(E).c_str());
        return 1;
    }
    if (Form.Client == nullptr) {
        std::fprintf(stderr, "chat_client: the form places no TVESKClient named Client\n");
        return 1;
    }
    Form.Client->ClientName = argv[1];
    Form.LogIn();
    chat::RunConsole([&](const std::string& Line) { return Form.Command(Line); });
}
