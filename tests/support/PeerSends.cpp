// The test peer's sends of messages written by hand, from its first window: anything a real
// sender sends and anything one never would. Each ends with "ok=0|1 result=R", and error=TEXT when
// the send failed.
//
//   send to=H msg=M [wparam=W] [lparam=L] [flags=F] [timeout=T]   SendMessageTimeoutA as given
//   short to=H msg=NAME|CODE [raw=N] [session=NAME] [lparam=H]     WM_USER + protocol id or code
//                                                   (or the number raw), WParam the session's id
//   data to=H [service=S] [kind=K] [payload=P] [size=N] [cb=N] [sender=H] [servicelen=N]
//       a record: labels, DataSize (size, else the payload's), the envelope's cbData and dwData
//   data to=H bytes=B [sender=H]                    exactly the bytes B as the envelope's data
//   login to=H name=N text=T [kind=K]               the three lines a client sends
//   copydata to=H size=N|null dwdata=D [timeout=T]  N bytes of the pattern seeded by D
//   broadcast msg=M [timeout=T]                     to HWND_BROADCAST
//   flood to=H msg=M count=N [timeout=T]   as fast as it can; any failure but a time-out ends
//                                          the peer                 -> done flood ok=N timedout=N
//   register name=N                                                 -> done register name= id=
//   query to=H                             the end-session query    -> done query answer=R
// The session is the one "session" or "endpoint" or "server" named; timeouts default to 10 s.
#include "Pattern.h"
#include "Peer.h"
#include "PercentCode.h"
#include "vesk/protocol/Protocol.h"

#include <algorithm>
#include <cstring>

namespace vesk::test {

using namespace desktop;

namespace {

UINT TimeOutOf(const PeerCommand& Command) {
    return static_cast<UINT>(Command.Number("timeout", 10000));
}

} // namespace

std::string TestPeer::Sent(LRESULT Ok, DWORD_PTR Result) {
    FDelivered = Ok != 0;
    FResult = static_cast<long long>(Result);
    return " ok=" + std::to_string(FDelivered ? 1 : 0) + " result=" + std::to_string(FResult) +
           (FDelivered ? "" : " error=" + Escape(LastError()));
}

UINT TestPeer::IdOf(const std::string& Name) const {
    for (size_t I = 0; I < ProtocolNames.size(); ++I)
        if (ProtocolNames[I] == Name) return FIds[I];
    return static_cast<UINT>(std::stoul(Name, nullptr, 0));
}

std::optional<std::string> TestPeer::SendCommand(const PeerCommand& Command) {
    const std::string& Verb = Command.Verb;
    auto To = static_cast<HWND>(Command.Number("to"));
    DWORD_PTR Result = 0;
    if (Verb == "send") {
        LRESULT Ok = SendMessageTimeoutA(To, static_cast<UINT>(Command.Number("msg")),
                                         static_cast<WPARAM>(Command.Number("wparam")),
                                         static_cast<LPARAM>(Command.Number("lparam")),
                                         static_cast<UINT>(Command.Number("flags")),
                                         TimeOutOf(Command), &Result);
        return Sent(Ok, Result);
    }
    if (Verb == "short") {
        UINT Msg = Command.Has("raw") ? static_cast<UINT>(Command.Number("raw"))
                                      : WM_USER + IdOf(Command.Text("msg", "0"));
        WPARAM Session =
            Command.Has("session") ? RegisterWindowMessageA(Command.Text("session")) : FSession;
        LRESULT Ok = SendMessageTimeoutA(To, Msg, Session,
                                         static_cast<LPARAM>(Command.Number("lparam", Self())),
                                         SMTO_NORMAL, TimeOutOf(Command), &Result);
        return Sent(Ok, Result);
    }
    if (Verb == "data" || Verb == "login") {
        SendData(Command);
        return Sent(FDelivered, static_cast<DWORD_PTR>(FResult));
    }
    if (Verb == "copydata") {
        SendCopyData(Command);
        return Sent(FDelivered, static_cast<DWORD_PTR>(FResult));
    }
    if (Verb == "broadcast") {
        LRESULT Ok = SendMessageTimeoutA(HWND_BROADCAST, static_cast<UINT>(Command.Number("msg")),
                                         0, 0, SMTO_NORMAL, TimeOutOf(Command), &Result);
        return Sent(Ok, Result);
    }
    if (Verb == "flood") {
        auto Msg = static_cast<UINT>(Command.Number("msg"));
        int Ok = 0, TimedOut = 0;
        for (long long I = 0, Count = Command.Number("count"); I < Count; ++I) {
            if (SendMessageTimeoutA(To, Msg, static_cast<WPARAM>(I), static_cast<LPARAM>(Self()),
                                    SMTO_NORMAL, TimeOutOf(Command), nullptr))
                ++Ok;
            else if (LastError().find("in time") != std::string::npos)
                ++TimedOut;
            else
                Die("flood: " + LastError());
        }
        return " ok=" + std::to_string(Ok) + " timedout=" + std::to_string(TimedOut);
    }
    if (Verb == "register") {
        std::string Name = Command.Text("name");
        return " name=" + Escape(Name) + " id=" + std::to_string(RegisterWindowMessageA(Name));
    }
    if (Verb == "query") {
        SendMessageTimeoutA(To, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &Result);
        return " answer=" + std::to_string(Result);
    }
    return std::nullopt;
}

void TestPeer::SendData(const PeerCommand& Command) {
    auto To = static_cast<HWND>(Command.Number("to"));
    auto Sender = static_cast<uintptr_t>(Command.Number("sender", Self()));
    WPARAM Session =
        Command.Has("session") ? RegisterWindowMessageA(Command.Text("session")) : FSession;
    TVESKBufferStorage Storage;
    COPYDATASTRUCT Envelope{Sender, 0, &Storage};
    std::string Bytes = Command.Text("bytes");
    if (Command.Has("bytes")) {
        Envelope = {Sender, static_cast<uint32_t>(Bytes.size()),
                    Bytes.empty() ? nullptr : Bytes.data()};
    } else {
        TVESKBuffer& Record = Storage.Record;
        std::string Payload = Command.Text("payload");
        if (Command.Verb == "login")
            Payload = Command.Text("name") + "\r\n" + Command.Text("text") + "\r\n" +
                      Command.Text("kind") + "\r\n";
        Payload.resize(std::min<size_t>(Payload.size(), VESKMaxData));
        Record.Service.Assign(Command.Verb == "login" ? ServiceLogIn : Command.Text("service"));
        Record.Service.Length =
            static_cast<uint8_t>(Command.Number("servicelen", Record.Service.Length));
        Record.DataKind.Assign(Command.Verb == "login" ? KindStrings : Command.Text("kind"));
        std::copy(Payload.begin(), Payload.end(), Record.Data);
        Record.DataSize =
            static_cast<int32_t>(Command.Number("size", static_cast<long long>(Payload.size())));
        // A forged size never makes this process read beyond its own record.
        long long Cb = Command.Number("cb", EnvelopeSize(static_cast<int32_t>(Payload.size())));
        Envelope.cbData = static_cast<uint32_t>(std::clamp<long long>(Cb, 0, sizeof Storage));
    }
    DWORD_PTR Result = 0;
    LRESULT Ok = SendMessageTimeoutA(To, WM_COPYDATA, Session, reinterpret_cast<LPARAM>(&Envelope),
                                     SMTO_NORMAL, TimeOutOf(Command), &Result);
    FDelivered = Ok != 0;
    FResult = static_cast<long long>(Result);
}

void TestPeer::SendCopyData(const PeerCommand& Command) {
    std::string Size = Command.Text("size");
    bool Null = Size == "null";
    auto DwData = static_cast<uintptr_t>(Command.Number("dwdata"));
    std::vector<uint8_t> Data = Pattern(Null ? 0 : std::stoul(Size), DwData);
    static uint8_t Nothing;
    COPYDATASTRUCT Envelope{DwData, static_cast<uint32_t>(Data.size()),
                            Null           ? nullptr
                            : Data.empty() ? &Nothing
                                           : Data.data()};
    DWORD_PTR Result = 0;
    LRESULT Ok = SendMessageTimeoutA(static_cast<HWND>(Command.Number("to")), WM_COPYDATA, 0,
                                     reinterpret_cast<LPARAM>(&Envelope), SMTO_NORMAL,
                                     TimeOutOf(Command), &Result);
    FDelivered = Ok != 0;
    FResult = static_cast<long long>(Result);
}

} // namespace vesk::test
