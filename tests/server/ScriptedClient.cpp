// A client for the server's tests, driven line by line on standard input. It speaks through raw
// desktop calls, so it can send anything a real client sends and anything one never would:
// log-ins with any text, kind and size, records that do not hold together, and messages that claim
// another window as their sender. It prints every message its window receives.
//
//   scripted_client SESSION
//   -> ready handle=H pid=P
//
// Commands, one per line, words of key=value with %XX escapes in values:
//   short to=H msg=NAME|CODE [raw=N] [session=NAME] [lparam=H]
//       WM_USER + id or code, or Msg raw
//   data to=H [service=S] [kind=K] [payload=P] [size=N] [cb=N] [sender=H] [servicelen=N]
//   login to=H name=N text=T [kind=K]
//       the three lines a client sends, each ended by CR LF
//   repeat n=N COMMAND
//       runs COMMAND N times
//   on msg=NAME COMMAND
//       once NAME arrives, runs COMMAND inside its handling
//   hold msg=NAME
//       once NAME arrives, its handling waits for "release"
//   nop | quit
// Each command ends with "done ok=0|1 result=R" (ok: the last send was delivered); a reaction with
// "reacted ok=0|1 result=R". A received message prints as
//   recv msg=NAME|CODE session=0|1 from=H
//   recv data from=H session=0|1 service=S kind=K size=N
#include "PercentCode.h"

#include "vesk/desktop/Desktop.h"
#include "vesk/protocol/Protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

using namespace vesk;
using namespace vesk::desktop;
using vesk::test::Escape;
using vesk::test::Unescape;

struct Command {
    std::string Verb;
    std::map<std::string, std::string> Args;
    std::string Rest; // the command that repeat and on carry
};

// The verb, then key=value words; "repeat" and "on" take one word and carry the rest of the line.
Command Parse(std::string_view Line) {
    Command C;
    size_t At = 0;
    auto NextWord = [&] {
        while (At < Line.size() && Line[At] == ' ') ++At;
        size_t End = std::min(Line.find(' ', At), Line.size());
        std::string_view Word = Line.substr(At, End - At);
        At = End;
        return Word;
    };
    C.Verb = NextWord();
    bool Carries = C.Verb == "repeat" || C.Verb == "on";
    for (std::string_view Word = NextWord(); !Word.empty(); Word = NextWord()) {
        size_t Eq = std::min(Word.find('='), Word.size());
        C.Args[std::string(Word.substr(0, Eq))] =
            Unescape(Word.substr(std::min(Eq + 1, Word.size())));
        if (Carries) {
            C.Rest = Line.substr(At);
            break;
        }
    }
    return C;
}

// Standard input, line by line. A handler that waits for "release" keeps the other lines it reads
// for the main loop.
class LineReader {
public:
    // The next line, kept ones first; false when none is complete yet or the input has ended.
    bool Next(std::string& Line) {
        if (Kept.empty()) return Fresh(Line, false);
        Line = std::move(Kept.front());
        Kept.pop_front();
        return true;
    }
    // The next line that has not been read before, waiting for it if Block.
    bool Fresh(std::string& Line, bool Block) {
        for (;;) {
            size_t Eol = Buffer.find('\n');
            if (Eol != std::string::npos) {
                Line = Buffer.substr(0, Eol);
                Buffer.erase(0, Eol + 1);
                return true;
            }
            pollfd In{0, POLLIN, 0};
            if (Ended || (!Block && poll(&In, 1, 0) <= 0)) return false;
            char Chunk[65536];
            ssize_t Got = read(0, Chunk, sizeof Chunk);
            if (Got <= 0)
                Ended = true;
            else
                Buffer.append(Chunk, static_cast<size_t>(Got));
        }
    }
    void Keep(std::string Line) { Kept.push_back(std::move(Line)); }
    bool Ended = false;

private:
    std::deque<std::string> Kept;
    std::string Buffer;
};

class ScriptedClient {
public:
    ScriptedClient(const char* SessionName, LineReader& Input) : Input(Input) {
        for (size_t i = 0; i < ProtocolNames.size(); ++i)
            Ids[i] = RegisterWindowMessageA(ProtocolNames[i]);
        Session = RegisterWindowMessageA(SessionName);
        Handle = AllocateHWnd([this](TMessage& M) { Receive(M); });
    }

    bool Ready() const { return Handle != 0 && Session != 0; }
    HWND Window() const { return Handle; }

    // Runs one command; false for quit.
    bool Run(const Command& C) {
        if (C.Verb == "quit") return false;
        if (C.Verb == "short")
            SendShort(C.Args);
        else if (C.Verb == "data")
            SendData(C.Args);
        else if (C.Verb == "login")
            SendLogIn(C.Args);
        else if (C.Verb == "repeat") {
            for (int i = std::stoi(Arg(C.Args, "n", "0")); i > 0; --i) Run(Parse(C.Rest));
        } else if (C.Verb == "on")
            Reactions.emplace_back(Arg(C.Args, "msg", ""), C.Rest);
        else if (C.Verb == "hold")
            HoldOn = Arg(C.Args, "msg", "");
        return true;
    }

    void PrintOutcome(const char* What) {
        std::printf("%s ok=%d result=%lld\n", What, Delivered ? 1 : 0, Result);
        std::fflush(stdout);
    }

private:
    static std::string Arg(const std::map<std::string, std::string>& Args, const char* Key,
                           std::string Default) {
        auto Found = Args.find(Key);
        return Found == Args.end() ? Default : Found->second;
    }
    static long long Number(const std::map<std::string, std::string>& Args, const char* Key,
                            long long Default) {
        auto Found = Args.find(Key);
        return Found == Args.end() ? Default : std::stoll(Found->second, nullptr, 0);
    }

    std::optional<UINT> IdOf(std::string_view Name) const {
        for (size_t i = 0; i < ProtocolNames.size(); ++i)
            if (ProtocolNames[i] == Name) return Ids[i];
        return std::nullopt;
    }
    std::string NameOf(UINT Code) const {
        for (size_t i = 0; i < ProtocolNames.size(); ++i)
            if (Ids[i] == Code) return std::string(ProtocolNames[i]);
        return std::to_string(Code);
    }

    WPARAM SessionOf(const std::map<std::string, std::string>& Args) const {
        auto Found = Args.find("session");
        return Found == Args.end() ? Session : RegisterWindowMessageA(Found->second);
    }

    void Send(const std::map<std::string, std::string>& Args, UINT Msg, WPARAM W, LPARAM L) {
        DWORD_PTR Answer = 0;
        auto To = static_cast<HWND>(Number(Args, "to", 0));
        auto TimeOut = static_cast<UINT>(Number(Args, "timeout", 10000));
        Delivered = SendMessageTimeoutA(To, Msg, W, L, SMTO_NORMAL, TimeOut, &Answer) != 0;
        Result = static_cast<long long>(Answer);
    }

    void SendShort(const std::map<std::string, std::string>& Args) {
        UINT Msg;
        if (Args.contains("raw")) {
            Msg = static_cast<UINT>(Number(Args, "raw", 0));
        } else {
            std::string Name = Arg(Args, "msg", "0");
            auto Id = IdOf(Name);
            Msg = WM_USER + (Id ? *Id : static_cast<UINT>(std::stoul(Name, nullptr, 0)));
        }
        Send(Args, Msg, SessionOf(Args), static_cast<LPARAM>(Number(Args, "lparam", Handle)));
    }

    void SendData(const std::map<std::string, std::string>& Args) {
        TVESKBuffer& Record = Storage.Record;
        std::string Payload = Arg(Args, "payload", "");
        Payload.resize(std::min<size_t>(Payload.size(), VESKMaxData));
        Record.Service.Assign(Arg(Args, "service", ""));
        Record.Service.Length =
            static_cast<uint8_t>(Number(Args, "servicelen", Record.Service.Length));
        Record.DataKind.Assign(Arg(Args, "kind", ""));
        std::copy(Payload.begin(), Payload.end(), Record.Data);
        Record.DataSize =
            static_cast<int32_t>(Number(Args, "size", static_cast<long long>(Payload.size())));
        // A forged size never makes this process read beyond its own record.
        long long Cb = Number(Args, "cb", EnvelopeSize(static_cast<int32_t>(Payload.size())));
        COPYDATASTRUCT Envelope{static_cast<uintptr_t>(Number(Args, "sender", Handle)),
                                static_cast<uint32_t>(std::clamp<long long>(Cb, 0, sizeof Storage)),
                                &Storage};
        Send(Args, WM_COPYDATA, SessionOf(Args), reinterpret_cast<LPARAM>(&Envelope));
    }

    void SendLogIn(std::map<std::string, std::string> Args) {
        Args["payload"] = Arg(Args, "name", "") + "\r\n" + Arg(Args, "text", "") + "\r\n" +
                          Arg(Args, "kind", "") + "\r\n";
        Args["service"] = ServiceLogIn;
        Args["kind"] = KindStrings;
        SendData(Args);
    }

    void Receive(TMessage& M) {
        int InSession = M.WParam == Session ? 1 : 0;
        if (M.Msg == WM_COPYDATA) {
            const auto& Envelope = *reinterpret_cast<const COPYDATASTRUCT*>(M.LParam);
            const TVESKBuffer* Record = CheckedRecord(Envelope);
            std::printf("recv data from=%lu session=%d service=%s kind=%s size=%d\n",
                        static_cast<unsigned long>(Envelope.dwData), InSession,
                        Record ? Escape(Record->Service.View()).c_str() : "",
                        Record ? Escape(Record->DataKind.View()).c_str() : "",
                        Record ? Record->DataSize : -1);
            std::fflush(stdout);
            return;
        }
        std::string Name =
            M.Msg >= WM_USER ? NameOf(M.Msg - WM_USER) : "raw" + std::to_string(M.Msg);
        std::printf("recv msg=%s session=%d from=%lld\n", Name.c_str(), InSession,
                    static_cast<long long>(M.LParam));
        std::fflush(stdout);
        if (Name == HoldOn) Hold();
        React(Name);
    }

    void Hold() {
        HoldOn.clear();
        std::printf("holding\n");
        std::fflush(stdout);
        for (std::string Line; Input.Fresh(Line, true);) {
            if (Line == "release") break;
            Input.Keep(Line);
        }
    }

    void React(const std::string& Name) {
        auto Found =
            std::ranges::find_if(Reactions, [&](const auto& R) { return R.first == Name; });
        if (Found == Reactions.end()) return;
        Command C = Parse(Found->second);
        Reactions.erase(Found);
        Run(C);
        PrintOutcome("reacted");
    }

    LineReader& Input;
    std::array<UINT, 8> Ids{};
    UINT Session = 0;
    HWND Handle = 0;
    TVESKBufferStorage Storage;
    bool Delivered = false;
    long long Result = 0;
    std::deque<std::pair<std::string, std::string>> Reactions;
    std::string HoldOn;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SESSION\n", argv[0]);
        return 2;
    }
    LineReader Input;
    ScriptedClient Client(argv[1], Input);
    if (!Client.Ready()) {
        std::fprintf(stderr, "scripted_client: %s\n", LastError().c_str());
        return 1;
    }
    std::printf("ready handle=%u pid=%d\n", Client.Window(), static_cast<int>(getpid()));
    std::fflush(stdout);
    for (std::string Line;;) {
        if (!Input.Next(Line)) {
            if (Input.Ended) return 0;
            pollfd Fds[2] = {{0, POLLIN, 0}, {MessageFd(), POLLIN, 0}};
            poll(Fds, 2, -1);
            ProcessMessages();
            continue;
        }
        if (Line == "release") continue; // a hold whose message never came up
        try {
            if (!Client.Run(Parse(Line))) return 0;
            Client.PrintOutcome("done");
        } catch (const std::exception& E) {
            std::printf("done ok=0 error=%s\n", Escape(E.what()).c_str());
            std::fflush(stdout);
        }
    }
}
