// A server for the client tests, scripted line by line on standard input. It prints a line for each
// event and "done" when a command has run. Besides what a server does it can send what no server
// sends: any protocol message unrequested, and messages that claim another process's window.
//
//   active 0|1                 switch the server
//   policy <ms> <flag>         TimeOut and TimeOutFlag (ordinal)
//   refuse <name>              OnClientLogIn refuses that name from now on
//   send <window> <message>    a short message from the server: a protocol name or a number
//   text <window> <text>       data messages from the server
//   strings <window> <a,b,c>
//   unlink <name>
//   forge <window> <message> <claimed window>   a short message claiming another window
//   forge-text <window> <claimed window> <text> a text claiming another window
//   query <window>             the end-session query; prints "answer=<result>"
//   stats                      prints the counts of what it received and of its clients
//   quit
#include "vesk/protocol/Protocol.h"
#include "vesk/server/VESKServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace vesk;
using namespace vesk::desktop;

namespace {

struct TCounts {
    int LogIns = 0, LogOuts = 0, Texts = 0, Refused = 0, Shorts = 0;
};

class TScriptedServer {
public:
    explicit TScriptedServer(const std::string& Session) : Server(nullptr) {
        Server.SessionName = Session;
        Server.OnClientLogIn = [this](TObject*, TVESKClientItem* Client, bool& Accept) {
            Accept = !Refused.contains(Client->ClientName);
            ++Counts.LogIns;
            Print("login name=" + Client->ClientName + " text=" + Client->LogInText +
                  " kind=" + Client->Kind + " handle=" + std::to_string(Client->Handle) +
                  " accept=" + std::to_string(Accept));
        };
        Server.OnClientLogOut = [this](TObject*, TVESKClientItem* Client) {
            ++Counts.LogOuts;
            Print("logout name=" + Client->ClientName);
        };
        Server.OnTextMessage = [this](TObject*, int32_t From, const std::string&,
                                      const std::string& Text) {
            ++Counts.Texts;
            Print("text from=" + std::to_string(From) + " msg=" + Text);
        };
        Server.OnRequestRefused = [this](TObject*) {
            ++Counts.Refused;
            Print("refused");
        };
        Server.OnShortMessage = [this](TObject*, uint32_t Code) {
            ++Counts.Shorts;
            Print("short code=" + std::to_string(Code));
        };
    }

    // False once the script says quit.
    bool Run(const std::string& Line) {
        std::istringstream Words(Line);
        std::string Command;
        Words >> Command;
        if (Command == "quit") return false;
        Execute(Command, Words);
        Print("done " + Command);
        return true;
    }

    TVESKServer Server;

private:
    static void Print(const std::string& Line) {
        std::fputs((Line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    // A script that names no window is wrong: the peer ends, and the test waiting for it fails.
    static HWND Window(std::istringstream& Words) {
        HWND Handle = 0;
        if (!(Words >> Handle)) {
            std::fprintf(stderr, "server peer: a window expected in '%s'\n", Words.str().c_str());
            std::exit(2);
        }
        return Handle;
    }

    static std::string Rest(std::istringstream& Words) {
        std::string Text;
        std::getline(Words >> std::ws, Text);
        return Text;
    }

    uint32_t MessageId(const std::string& Name) const {
        const std::map<std::string, uint32_t> Ids = {{"ConnectRequest", Server.MsgConnectRequest},
                                                     {"ConnectResponse", Server.MsgConnectResponse},
                                                     {"LogInAccept", Server.MsgLogInAccept},
                                                     {"LogInRefuse", Server.MsgLogInRefuse},
                                                     {"RequestRefused", Server.MsgRequestRefused},
                                                     {"LogOut", Server.MsgLogOut},
                                                     {"ShutDown", Server.MsgShutDown},
                                                     {"StartUp", Server.MsgStartUp}};
        auto Found = Ids.find(Name);
        return Found != Ids.end() ? Found->second : static_cast<uint32_t>(std::stoul(Name));
    }

    void Execute(const std::string& Command, std::istringstream& Words) {
        if (Command == "active") {
            int Value = 0;
            Words >> Value;
            Server.SetActive(Value != 0);
        } else if (Command == "policy") {
            int Flag = 0;
            Words >> Server.TimeOut >> Flag;
            Server.TimeOutFlag = static_cast<TSendTimeOutFlag>(Flag);
        } else if (Command == "refuse") {
            Refused.insert(Rest(Words));
        } else if (Command == "send") {
            auto To = static_cast<int32_t>(Window(Words));
            std::string Name;
            Words >> Name;
            Server.SendIPCMessage(To, MessageId(Name));
        } else if (Command == "text") {
            auto To = static_cast<int32_t>(Window(Words));
            Server.SendIPCMessage(To, Rest(Words));
        } else if (Command == "strings") {
            auto To = static_cast<int32_t>(Window(Words));
            TStringList Lines;
            std::istringstream Items(Rest(Words));
            for (std::string Item; std::getline(Items, Item, ',');) Lines.Add(Item);
            Server.SendIPCMessage(To, Lines);
        } else if (Command == "unlink") {
            std::string Name = Rest(Words);
            int32_t Index = Server.GetClientIndex(std::string_view(Name));
            bool Done = Index >= 0 && Server.UnlinkClient(Server.Clients()[Index]->Handle);
            Print("unlinked ok=" + std::to_string(Done));
        } else if (Command == "forge") {
            Forge(Words);
        } else if (Command == "forge-text") {
            ForgeText(Words);
        } else if (Command == "query") {
            HWND To = Window(Words);
            DWORD_PTR Answer = 0;
            SendMessageTimeoutA(To, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &Answer);
            Print("answer=" + std::to_string(Answer));
        } else if (Command == "stats") {
            Print("stats logins=" + std::to_string(Counts.LogIns) + " logouts=" +
                  std::to_string(Counts.LogOuts) + " texts=" + std::to_string(Counts.Texts) +
                  " refused=" + std::to_string(Counts.Refused) +
                  " shorts=" + std::to_string(Counts.Shorts) +
                  " clients=" + std::to_string(Server.Clients().size()));
        } else {
            std::fprintf(stderr, "server peer: unknown command '%s'\n", Command.c_str());
            std::exit(2);
        }
    }

    // Exactly what the named sender would send, but from this process.
    void Forge(std::istringstream& Words) {
        HWND To = Window(Words);
        std::string Name;
        Words >> Name;
        HWND Claimed = Window(Words);
        DWORD_PTR Ignored = 0;
        SendMessageTimeoutA(To, WM_USER + MessageId(Name), Server.SessionMsg(),
                            static_cast<LPARAM>(Claimed), SMTO_NORMAL, 5000, &Ignored);
    }

    void ForgeText(std::istringstream& Words) {
        HWND To = Window(Words);
        HWND Claimed = Window(Words);
        std::string Text = Rest(Words);
        TVESKBufferStorage Storage;
        TVESKBuffer& Record = Storage.Record;
        Record.Service.Assign("");
        Record.DataKind.Assign(KindSimpleText);
        Record.DataSize = static_cast<int32_t>(Text.size());
        std::memcpy(Record.Data, Text.data(), Text.size());
        COPYDATASTRUCT Envelope{Claimed, EnvelopeSize(Record.DataSize), &Record};
        DWORD_PTR Ignored = 0;
        SendMessageTimeoutA(To, WM_COPYDATA, Server.SessionMsg(),
                            reinterpret_cast<LPARAM>(&Envelope), SMTO_NORMAL, 5000, &Ignored);
    }

    std::set<std::string> Refused;
    TCounts Counts;
};

} // namespace

int main(int argc, char** argv) {
    TScriptedServer Peer(argc > 1 ? argv[1] : "test");
    std::printf("ready handle=%u pid=%d\n", Peer.Server.Handle(), getpid());
    std::fflush(stdout);
    std::string Pending;
    for (;;) {
        pollfd Fds[2] = {{0, POLLIN, 0}, {MessageFd(), POLLIN, 0}};
        if (poll(Fds, 2, -1) < 0) continue;
        if (Fds[1].revents & POLLIN) ProcessMessages();
        if (!(Fds[0].revents & (POLLIN | POLLHUP))) continue;
        char Chunk[4096];
        ssize_t Count = read(0, Chunk, sizeof Chunk);
        if (Count <= 0) return 0;
        Pending.append(Chunk, static_cast<size_t>(Count));
        for (size_t End; (End = Pending.find('\n')) != std::string::npos;) {
            std::string Line = Pending.substr(0, End);
            Pending.erase(0, End + 1);
            if (!Peer.Run(Line)) return 0;
        }
    }
}
