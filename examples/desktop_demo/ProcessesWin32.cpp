/*
 * Spawns copies of the running executable and keeps their process handles until each has been
 * waited for.
 */
#include "Processes.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

namespace {
std::vector<HANDLE> Others;
} // namespace

bool StartAgain(const char*, const char* Who) {
    char Program[MAX_PATH];
    DWORD Length = GetModuleFileNameA(nullptr, Program, sizeof Program);
    // A length equal to the buffer's size means that the path was cut off.
    if (Length == 0 || Length == sizeof Program) return false;
    // The quotes keep a path with spaces in one piece; Who goes in bare, so it must hold none.
    std::string CommandLine = "\"" + std::string(Program) + "\" --as " + Who;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    if (!CreateProcessA(Program, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &Startup, &Process))
        return false;
    CloseHandle(Process.hThread);
    Others.push_back(Process.hProcess);
    return true;
}

void WaitForOthers() {
    for (HANDLE Other : Others) {
        WaitForSingleObject(Other, INFINITE);
        CloseHandle(Other);
    }
    Others.clear();
}

std::string MakeFreshDesktop() {
    return "";
}
