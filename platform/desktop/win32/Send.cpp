// Sends are user32's own, flags, broadcasts and WM_COPYDATA passed straight through.
#include "vesk/desktop/Send.h"
#include "vesk/desktop/Window.h"
#include "win32/Native.h"

#include <algorithm>
#include <map>

namespace vesk::desktop {

namespace {

// The answers of one QueryEndSession, found again by the callbacks of its sends. A callback that
// comes after its query has returned finds none.
constexpr uint32_t kMaxCopyData = 16 << 20;

struct EndSessionQuery {
    std::vector<EndSessionAnswer>* Answers;
    size_t Waiting;
};

thread_local std::map<uint32_t, EndSessionQuery> endSessionQueries;
thread_local uint32_t lastQuery = 0;

void CALLBACK EndSessionAnswered(::HWND, ::UINT, ULONG_PTR Data, LRESULT Result) {
    auto Query = endSessionQueries.find(static_cast<uint32_t>(Data >> 32));
    if (Query == endSessionQueries.end()) return;
    EndSessionAnswer& Answer = (*Query->second.Answers)[Data & 0xFFFFFFFF];
    if (Answer.Delivered) return;
    Answer.Delivered = true;
    Answer.Result = Result;
    --Query->second.Waiting;
}

// Takes the thread's messages, the answers among them, until none is awaited or time is up.
void AwaitAnswers(const EndSessionQuery& Query, std::chrono::milliseconds Timeout) {
    ULONGLONG Deadline = GetTickCount64() + ULONGLONG(std::max<long long>(Timeout.count(), 0));
    for (;;) {
        MSG Message;
        while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Message);
        ULONGLONG Now = GetTickCount64();
        if (Query.Waiting == 0 || Now >= Deadline) return;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(Deadline - Now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

// The desktop's own bounds of WM_COPYDATA, the same on every platform: bytes that are not there,
// or more than 16 MiB, are refused before anything is sent.
bool CopyDataFits(UINT Msg, LPARAM LParam) {
    if (Msg != WM_COPYDATA || LParam == 0) return true;
    const auto* Envelope = reinterpret_cast<const desktop::COPYDATASTRUCT*>(LParam);
    if (Envelope->cbData > 0 && Envelope->lpData == nullptr)
        return Fail("WM_COPYDATA of " + std::to_string(Envelope->cbData) + " bytes at null");
    if (Envelope->cbData > kMaxCopyData)
        return Fail("WM_COPYDATA of " + std::to_string(Envelope->cbData) +
                    " bytes is over the limit: at most " + std::to_string(kMaxCopyData));
    return true;
}

} // namespace

LRESULT SendMessageA(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Window != HWND_BROADCAST && !IsWindow(Window))
        return Fail("window " + std::to_string(Window) + " is not a window"), 0;
    if (!CopyDataFits(Msg, LParam)) return 0;
    return ::SendMessageA(Native(Window), Msg, WParam, LParam);
}

LRESULT SendMessageTimeoutA(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam, UINT Flags,
                            UINT TimeoutMs, DWORD_PTR* Result) {
    if (!CopyDataFits(Msg, LParam)) return 0;
    LRESULT Sent =
        ::SendMessageTimeoutA(Native(Window), Msg, WParam, LParam, Flags, TimeoutMs, Result);
    if (Sent != 0) return Sent;
    // user32 says time ran out for a receiver it judges hung too.
    DWORD Code = GetLastError();
    if ((Flags & SMTO_ABORTIFHUNG) != 0 && Window != HWND_BROADCAST &&
        IsHungAppWindow(Native(Window)))
        return Fail("window " + std::to_string(Window) + " is not responding"), 0;
    SetLastError(Code);
    FailLastError("SendMessageTimeoutA to window " + std::to_string(Window));
    return 0;
}

// Sent to every window at once with SendMessageCallbackA, so that each may take the whole
// time-out, as a broadcast allows.
std::vector<EndSessionAnswer> QueryEndSession(std::chrono::milliseconds Timeout) {
    std::vector<EndSessionAnswer> Answers;
    for (HWND Window : EnumWindows()) Answers.push_back({Window, false, 0});
    uint32_t Id = ++lastQuery;
    EndSessionQuery& Query = endSessionQueries[Id] = {&Answers, Answers.size()};
    for (size_t I = 0; I < Answers.size(); ++I) {
        ULONG_PTR Data = (ULONG_PTR(Id) << 32) | I;
        if (!SendMessageCallbackA(Native(Answers[I].Window), WM_QUERYENDSESSION, 0, 0,
                                  EndSessionAnswered, Data) &&
            !Answers[I].Delivered)
            --Query.Waiting;
    }
    AwaitAnswers(Query, Timeout);
    endSessionQueries.erase(Id);
    std::sort(
        Answers.begin(), Answers.end(),
        [](const EndSessionAnswer& A, const EndSessionAnswer& B) { return A.Window < B.Window; });
    return Answers;
}

} // namespace vesk::desktop
