// The endpoint's round trips on Windows (under Wine), next to user32's own: texts and full 32 KB
// records sent through TVESKBase to a peer endpoint, and WM_COPYDATA envelopes of the same size
// sent with a bare SendMessageTimeoutA to a bare user32 window of the same peer process. The two
// alternate in short rounds, so that a busy machine slows both alike; each ratio is the median of
// the rounds' ratios. Google Benchmark has no Windows build here, hence the plain clock.
#include "vesk/endpoint/VESKBase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

using namespace vesk;

namespace {

constexpr const char* kSession = "wine-bench";
constexpr int kRounds = 31, kSendsPerRound = 200;
const std::string kText(16, 't');

LRESULT CALLBACK BareProcedure(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_COPYDATA) return 0;
    return DefWindowProcA(Window, Msg, WParam, LParam);
}

// The peer: an endpoint whose handlers take what arrives, and a bare window; both answer 0.
int RunPeer() {
    TVESKBase Endpoint(nullptr);
    Endpoint.SessionName = kSession;
    Endpoint.SetActive(true);
    Endpoint.OnTextMessage = [](TObject*, int32_t, const std::string&, const std::string&) {};
    Endpoint.OnIPCBuffer = [](TObject*, int32_t, PVESKBuffer) {};
    WNDCLASSA Class{};
    Class.lpfnWndProc = BareProcedure;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "WineBenchBare";
    RegisterClassA(&Class);
    HWND Bare = CreateWindowExA(0, Class.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                Class.hInstance, nullptr);
    std::printf("%u %u\n", Endpoint.Handle(),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(Bare)));
    std::fflush(stdout);
    HANDLE Input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        desktop::ProcessMessages();
        DWORD Waiting = 0;
        if (!PeekNamedPipe(Input, nullptr, 0, nullptr, &Waiting, nullptr)) return 0; // runner gone
    }
}

struct Peer {
    PROCESS_INFORMATION Process{};
    HANDLE Input = nullptr;
    desktop::HWND Endpoint = 0, Bare = 0;

    explicit Peer(const char* Self) {
        SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
        HANDLE InRead, OutRead, OutWrite;
        CreatePipe(&InRead, &Input, &Inherited, 0);
        CreatePipe(&OutRead, &OutWrite, &Inherited, 0);
        SetHandleInformation(Input, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA Startup{};
        Startup.cb = sizeof Startup;
        Startup.dwFlags = STARTF_USESTDHANDLES;
        Startup.hStdInput = InRead;
        Startup.hStdOutput = OutWrite;
        Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string Line = std::string("\"") + Self + "\" peer";
        CreateProcessA(Self, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup,
                       &Process);
        CloseHandle(InRead);
        CloseHandle(OutWrite);
        char Text[64] = {};
        DWORD Got = 0;
        ReadFile(OutRead, Text, sizeof Text - 1, &Got, nullptr);
        CloseHandle(OutRead);
        std::sscanf(Text, "%u %u", &Endpoint, &Bare);
    }
    ~Peer() {
        CloseHandle(Input);
        WaitForSingleObject(Process.hProcess, 5000);
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
    }
};

using Clock = std::chrono::steady_clock;

template <typename Send>
double MicrosecondsEach(Send&& One) {
    auto Start = Clock::now();
    for (int I = 0; I < kSendsPerRound; ++I) One();
    return std::chrono::duration<double, std::micro>(Clock::now() - Start).count() / kSendsPerRound;
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// One pair of sends measured in alternating rounds: the endpoint's, then the bare one's.
template <typename Ours, typename Theirs>
void Compare(const char* What, Ours&& Endpoint, Theirs&& Bare) {
    std::vector<double> Mine, Raw, Ratios;
    for (int Round = 0; Round < kRounds; ++Round) {
        Mine.push_back(MicrosecondsEach(Endpoint));
        Raw.push_back(MicrosecondsEach(Bare));
        Ratios.push_back(Mine.back() / Raw.back());
    }
    std::printf("  %-22s endpoint %7.1f us  bare SendMessageTimeoutA %7.1f us  ratio %.3f\n", What,
                Median(Mine), Median(Raw), Median(Ratios));
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "peer") == 0) return RunPeer();
    Peer Other(argv[0]);
    if (Other.Endpoint == 0) return std::fprintf(stderr, "the peer did not start\n"), 1;
    TVESKBase Sender(nullptr);
    Sender.SessionName = kSession;
    Sender.TimeOut = 10000;
    Sender.SetActive(true);
    auto To = static_cast<int32_t>(Other.Endpoint);
    HWND Bare = reinterpret_cast<HWND>(static_cast<uintptr_t>(Other.Bare));
    std::vector<char> Block(VESKMaxData, 'b');
    static unsigned char Record[32841];
    auto BareSend = [&](DWORD CbData) {
        COPYDATASTRUCT Envelope{Sender.Handle(), CbData, Record};
        DWORD_PTR Result = 0;
        SendMessageTimeoutA(Bare, WM_COPYDATA, Sender.SessionMsg(),
                            reinterpret_cast<LPARAM>(&Envelope), SMTO_NORMAL, 10000, &Result);
    };
    std::printf("round trips under %s, median of %d rounds of %d sends\n",
                GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") ? "Wine"
                                                                                  : "Windows",
                kRounds, kSendsPerRound);
    Compare(
        "text of 16 bytes", [&] { Sender.SendIPCMessage(To, kText); },
        [&] { BareSend(static_cast<DWORD>(kText.size() + 73)); });
    Compare(
        "record of 32768 bytes",
        [&] { Sender.SendIPCMessage(To, Block.data(), VESKMaxData, "", ""); },
        [&] { BareSend(VESKMaxData + 73); });
    return 0;
}
