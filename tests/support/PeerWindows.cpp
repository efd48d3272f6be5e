// The test peer's bare windows: what their procedure prints for each message, and how it behaves.
//
//   window                        a window, its handle and process   -> done window hwnd= pid=
//   reply answer=echo|N           the procedure answers WParam, or N
//   busy ms=N                     it takes N ms before it answers
//   sendback msg=M flags=F timeout=T   it sends M to the window in LParam -> sendback ok= result=
//   destroy | throw | die         it then destroys its own window, throws, or ends the process
//   stall                         it prints "stalled" and waits for a line "release"
//   hold | release                the peer stops handling its messages, and goes on
//
// Each message prints
//   got hwnd= msg= name= wparam= session=0|1 sender=PID, then
//   lparam= from=                                              for a short message
//   dwdata= cbdata= lpdata=set|null intact=0|1 from= service= kind= size=  for WM_COPYDATA
//   envelope=null                                              for WM_COPYDATA without one
// where name is "data", the protocol name or the code of a short message (its number less
// WM_USER), or "rawN" below WM_USER; and after its answer "handled msg= wparam=".
#include "Pattern.h"
#include "Peer.h"
#include "PercentCode.h"
#include "vesk/protocol/ProtocolNames.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace vesk::test {

using namespace desktop;

std::optional<std::string> TestPeer::WindowCommand(const PeerCommand& Command) {
    const std::string& Verb = Command.Verb;
    if (Verb == "window") {
        HWND Window = AllocateHWnd([this, Slot = FWindows.size()](TMessage& Message) {
            Procedure(FWindows[Slot], Message);
        });
        if (Window == 0) Die("no window: " + LastError());
        FWindows.push_back(Window);
        return " hwnd=" + std::to_string(Window) + " pid=" + std::to_string(getpid());
    }
    TBehaviour& B = FBehaviour;
    if (Verb == "reply") {
        std::string Answer = Command.Text("answer", "echo");
        B.Echo = Answer == "echo";
        if (!B.Echo) B.Answer = static_cast<LRESULT>(Command.Number("answer"));
    } else if (Verb == "busy") {
        B.BusyMs = static_cast<int>(Command.Number("ms"));
    } else if (Verb == "sendback") {
        B.SendBack = true;
        B.SendBackMsg = static_cast<UINT>(Command.Number("msg"));
        B.SendBackFlags = static_cast<UINT>(Command.Number("flags"));
        B.SendBackTimeout = static_cast<UINT>(Command.Number("timeout"));
    } else if (Verb == "destroy") {
        B.Destroy = true;
    } else if (Verb == "throw") {
        B.Throw = true;
    } else if (Verb == "die") {
        B.Die = true;
    } else if (Verb == "stall") {
        B.Stall = true;
    } else if (Verb == "hold" || Verb == "release") {
        FHolding = Verb == "hold";
    } else {
        return std::nullopt;
    }
    return "";
}

std::string TestPeer::NameOf(const TMessage& Message) const {
    if (Message.Msg == WM_COPYDATA) return "data";
    if (Message.Msg < WM_USER) return "raw" + std::to_string(Message.Msg);
    UINT Code = Message.Msg - WM_USER;
    for (size_t I = 0; I < ProtocolNames.size(); ++I)
        if (FIds[I] != 0 && FIds[I] == Code) return std::string(ProtocolNames[I]);
    return std::to_string(Code);
}

std::string TestPeer::Describe(HWND Self, const TMessage& Message) const {
    std::string Line = "got hwnd=" + std::to_string(Self) + " msg=" + std::to_string(Message.Msg) +
                       " name=" + NameOf(Message) + " wparam=" + std::to_string(Message.WParam) +
                       " session=" + (Message.WParam == FSession ? "1" : "0") +
                       " sender=" + std::to_string(MessageSenderProcess());
    if (Message.Msg != WM_COPYDATA)
        return Line + " lparam=" + std::to_string(Message.LParam) +
               " from=" + std::to_string(Message.LParam);
    const auto* Envelope = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
    if (!Envelope) return Line + " envelope=null";
    bool Intact =
        !Envelope->lpData || IsPattern(Envelope->lpData, Envelope->cbData, Envelope->dwData);
    const TVESKBuffer* Record = CheckedRecord(*Envelope);
    return Line + " dwdata=" + std::to_string(Envelope->dwData) +
           " cbdata=" + std::to_string(Envelope->cbData) +
           " lpdata=" + (Envelope->lpData ? "set" : "null") + " intact=" + (Intact ? "1" : "0") +
           " from=" + std::to_string(Envelope->dwData) +
           " service=" + (Record ? Escape(Record->Service.View()) : "") +
           " kind=" + (Record ? Escape(Record->DataKind.View()) : "") +
           " size=" + std::to_string(Record ? Record->DataSize : -1);
}

void TestPeer::Procedure(HWND Self, TMessage& Message) {
    Say(Describe(Self, Message));
    const TBehaviour& B = FBehaviour;
    if (B.Die) _exit(7);
    if (B.Stall) Stall();
    if (B.BusyMs) std::this_thread::sleep_for(std::chrono::milliseconds(B.BusyMs));
    if (B.SendBack && Message.Msg != WM_COPYDATA && Message.LParam != 0) {
        DWORD_PTR Result = 0;
        LRESULT Ok = SendMessageTimeoutA(static_cast<HWND>(Message.LParam), B.SendBackMsg, 0, Self,
                                         B.SendBackFlags, B.SendBackTimeout, &Result);
        Say("sendback ok=" + std::to_string(Ok) + " result=" + std::to_string(Result));
    }
    Message.Result = B.Echo ? static_cast<LRESULT>(Message.WParam) : B.Answer;
    Say("handled msg=" + std::to_string(Message.Msg) + " wparam=" + std::to_string(Message.WParam));
    if (B.Destroy) DeallocateHWnd(Self);
    if (B.Throw) throw std::runtime_error("thrown by the peer");
    React(NameOf(Message));
}

// Reads standard input itself, keeping every other line for the main loop: a test sends
// "release" only once it has seen "stalled".
void TestPeer::Stall() {
    Say("stalled");
    for (std::string Line;;) {
        if (!FInput.Fresh(Line, true)) Die("input ended while stalled");
        if (Line == "release") return;
        FInput.Keep(Line);
    }
}

void TestPeer::React(const std::string& Name) {
    for (auto Reaction = FReactions.begin(); Reaction != FReactions.end(); ++Reaction) {
        if (Reaction->first != Name) continue;
        PeerCommand Command = ParseCommand(Reaction->second);
        FReactions.erase(Reaction);
        Say("reacted" + Execute(Command));
        return;
    }
}

} // namespace vesk::test
