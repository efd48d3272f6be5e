// An application of the platform that speaks the protocol as any other would: written against
// user32 and the layout of the transfer record alone, with none of the library's code.
//
//   wire_peer client SESSION   finds the session's server, logs in, sends a text, a string list
//                              and a raw block, takes the server's answers, and logs out
//   wire_peer server SESSION   serves the session: answers a connect request, accepts a log-in,
//                              answers a text with a text, and ends at the client's log-out
//
// Every line it prints is a verb and words of key=value.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The protocol's names, in the order in which every endpoint registers them.
const char* const kNames[] = {"VESKConnectRequest", "VESKConnectResponse", "VESKLogInAccept",
                              "VESKLogInRefuse",    "VESKRequestRefused",  "VESKLogOut",
                              "VESKShutDown",       "VESKStartUp"};
enum Name { ConnectRequest, ConnectResponse, LogInAccept, LogInRefuse, RequestRefused, LogOut };

// The transfer record, byte by byte.
constexpr size_t kServiceAt = 0, kKindAt = 33, kSizeAt = 68, kDataAt = 72, kRecordSize = 32840;
constexpr UINT kTimeout = 10000;

UINT ids[8];
UINT session;
HWND self, partner;
bool server, ended;
int answers;
unsigned char record[kRecordSize];

void Say(const std::string& Line) {
    std::printf("%s\n", Line.c_str());
    std::fflush(stdout);
}

std::string Label(const unsigned char* At) {
    return std::string(reinterpret_cast<const char*>(At) + 1, std::min<size_t>(At[0], 32));
}

// A text on one line: what is not printable as %XX.
std::string Printable(const std::string& Text) {
    std::string Out;
    char Code[4];
    for (unsigned char C : Text)
        if (C > ' ' && C < 0x7F && C != '%') {
            Out += static_cast<char>(C);
        } else {
            std::snprintf(Code, sizeof Code, "%%%02X", C);
            Out += Code;
        }
    return Out;
}

void Short(HWND To, Name Which) {
    SendMessageTimeoutA(To, WM_USER + ids[Which], session, reinterpret_cast<LPARAM>(self),
                        SMTO_NORMAL, kTimeout, nullptr);
}

bool Data(HWND To, const std::string& Service, const std::string& Kind, const std::string& Bytes) {
    record[kServiceAt] = static_cast<unsigned char>(Service.size());
    std::memcpy(record + kServiceAt + 1, Service.data(), Service.size());
    record[kKindAt] = static_cast<unsigned char>(Kind.size());
    std::memcpy(record + kKindAt + 1, Kind.data(), Kind.size());
    int32_t Size = static_cast<int32_t>(Bytes.size());
    std::memcpy(record + kSizeAt, &Size, 4);
    std::memcpy(record + kDataAt, Bytes.data(), Bytes.size());
    COPYDATASTRUCT Envelope{reinterpret_cast<ULONG_PTR>(self), DWORD(Bytes.size() + 73), record};
    return SendMessageTimeoutA(To, WM_COPYDATA, session, reinterpret_cast<LPARAM>(&Envelope),
                               SMTO_NORMAL, kTimeout, nullptr) != 0;
}

void DataReceived(const COPYDATASTRUCT& Envelope) {
    if (Envelope.cbData < kDataAt) return Say("short cbdata=" + std::to_string(Envelope.cbData));
    const auto* At = static_cast<const unsigned char*>(Envelope.lpData);
    int32_t Size;
    std::memcpy(&Size, At + kSizeAt, 4);
    if (Size < 0 || Size > 32768 || kDataAt + size_t(Size) > Envelope.cbData)
        return Say("malformed size=" + std::to_string(Size));
    std::string Service = Label(At + kServiceAt), Kind = Label(At + kKindAt);
    std::string Bytes(reinterpret_cast<const char*>(At + kDataAt), size_t(Size));
    auto From = reinterpret_cast<HWND>(Envelope.dwData);
    Say("data from=" + std::to_string(Envelope.dwData) + " service=" + Printable(Service) +
        " kind=" + Printable(Kind) + " size=" + std::to_string(Size) +
        " cbdata=" + std::to_string(Envelope.cbData) + " bytes=" + Printable(Bytes));
    ++answers;
    if (!server) return;
    if (Service == "*VESKLogIn") {
        partner = From;
        Short(From, LogInAccept);
    } else if (Kind == "*SimpleText") {
        Data(From, "wire", "*SimpleText", "echo:" + Bytes);
    }
}

void ShortReceived(UINT Msg, LPARAM From) {
    for (int I = 0; I < 8; ++I) {
        if (Msg != WM_USER + ids[I]) continue;
        Say(std::string("short name=") + kNames[I] + " from=" + std::to_string(From));
        auto Sender = reinterpret_cast<HWND>(From);
        if (server && I == ConnectRequest) Short(Sender, ConnectResponse);
        if (!server && I == ConnectResponse) partner = Sender;
        if (server && I == LogOut) ended = true;
    }
}

LRESULT CALLBACK Procedure(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_QUERYENDSESSION) return 1;
    if (WParam != session || Window != self) return DefWindowProcA(Window, Msg, WParam, LParam);
    if (Msg == WM_COPYDATA)
        DataReceived(*reinterpret_cast<const COPYDATASTRUCT*>(LParam));
    else if (LParam != reinterpret_cast<LPARAM>(self))
        ShortReceived(Msg, LParam);
    return 0;
}

// Takes messages until Done or the time is up.
template <typename Until>
void Pump(Until Done) {
    ULONGLONG End = GetTickCount64() + 20000;
    while (!Done() && GetTickCount64() < End) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG Message;
        while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Message);
    }
}

int RunClient() {
    SendMessageTimeoutA(HWND_BROADCAST, WM_USER + ids[ConnectRequest], session,
                        reinterpret_cast<LPARAM>(self), SMTO_NORMAL, kTimeout, nullptr);
    if (partner == nullptr) return Say("no server"), 1;
    Data(partner, "*VESKLogIn", "*Strings", "wire\r\nopen sesame\r\nuser32\r\n");
    Data(partner, "wire", "*SimpleText", "hello from user32");
    Data(partner, "wire", "*Strings", "one\r\ntwo\r\n");
    std::string Raw;
    for (int I = 0; I < 256; ++I) Raw += static_cast<char>(I);
    Data(partner, "wire", "Raw", Raw);
    Pump([] { return answers >= 3; });
    Short(partner, LogOut);
    Say("done answers=" + std::to_string(answers));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "client") != 0 && std::strcmp(argv[1], "server") != 0))
        return std::fprintf(stderr, "usage: wire_peer client|server SESSION\n"), 2;
    server = std::strcmp(argv[1], "server") == 0;
    for (int I = 0; I < 8; ++I) ids[I] = RegisterWindowMessageA(kNames[I]);
    session = RegisterWindowMessageA(argv[2]);
    WNDCLASSA Class{};
    Class.lpfnWndProc = Procedure;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "WirePeer";
    RegisterClassA(&Class);
    self = CreateWindowExA(0, "WirePeer", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           Class.hInstance, nullptr);
    if (self == nullptr || session == 0) return Say("no window"), 1;
    Say("ready hwnd=" + std::to_string(reinterpret_cast<uintptr_t>(self)));
    if (!server) return RunClient();
    Pump([] { return ended; });
    Say("done");
    return 0;
}
