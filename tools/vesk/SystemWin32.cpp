#include "System.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace vesk::tool {

namespace {

// Every line ends in LF alone, as the lines that WriteOut writes do, whichever way it is printed.
[[maybe_unused]] const bool binaryOutput =
    _setmode(_fileno(stdout), _O_BINARY) != -1 && _setmode(_fileno(stderr), _O_BINARY) != -1;

} // namespace

desktop::ProcessId ThisProcess() {
    return desktop::ProcessId(GetCurrentProcessId());
}

std::string ProgramName(desktop::ProcessId Pid) {
    HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid);
    if (Process == nullptr) return "";
    char Path[MAX_PATH];
    DWORD Size = sizeof Path;
    bool Known = QueryFullProcessImageNameA(Process, 0, Path, &Size);
    CloseHandle(Process);
    if (!Known) return "";
    // "C:\apps\chat_server.exe" is "chat_server", as /proc names it on Linux.
    std::string Name(Path, Size);
    Name.erase(0, Name.find_last_of("\\/") + 1);
    if (Name.size() > 4 && _stricmp(Name.c_str() + Name.size() - 4, ".exe") == 0)
        Name.resize(Name.size() - 4);
    return Name;
}

std::tm LocalTime(std::time_t Seconds) {
    std::tm Local{};
    localtime_s(&Local, &Seconds);
    return Local;
}

bool WriteOut(std::string_view Text) {
    HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (size_t Done = 0; Done < Text.size();) {
        DWORD Written = 0;
        if (!WriteFile(Out, Text.data() + Done, DWORD(Text.size() - Done), &Written, nullptr) ||
            Written == 0)
            return false;
        Done += Written;
    }
    return true;
}

// The desktop is the system's own ("Default"), which is always there to be used.
std::string DesktopName() {
    char Name[256] = "";
    DWORD Size = 0;
    if (!GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, Name,
                                   sizeof Name - 1, &Size))
        return "Default";
    return Name;
}

} // namespace vesk::tool
