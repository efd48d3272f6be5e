/*
 * Keeps the last failure text of each thread apart, so that LastError reads only what failed on
 * the calling thread; FailLastError adds the system's text for GetLastError.
 */
#include "vesk/desktop/LastError.h"
#include "win32/Native.h"

namespace vesk::desktop {

namespace {
thread_local std::string lastError;

std::string SystemMessage(DWORD Code) {
    char* Text = nullptr;
    DWORD Length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, Code, 0, reinterpret_cast<char*>(&Text), 0, nullptr);
    std::string Message(Text ? Text : "", Length);
    LocalFree(Text);
    // System texts usually end in a line break, which would otherwise end up inside the reason.
    while (!Message.empty() && (Message.back() == '\n' || Message.back() == '\r'))
        Message.pop_back();
    // A code without a system text, say 99999, becomes "error 99999".
    return Message.empty() ? "error " + std::to_string(Code) : Message;
}
} // namespace

bool Fail(std::string Reason) {
    lastError = std::move(Reason);
    return false;
}

bool FailLastError(const std::string& Reason) {
    return Fail(Reason + ": " + SystemMessage(GetLastError()));
}

std::string LastError() {
    return lastError;
}

} // namespace vesk::desktop
