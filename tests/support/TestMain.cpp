// Every test process runs on a desktop of its own, so suites can run in parallel and no test sees
// another's windows or registered names. Peers that a test starts inherit it.
#include "vesk/desktop/LastError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
// Wine's CreateProcess fails now and then under load with an internal error, before anything of
// the tests has run; that start is tried again, a few times.
bool StartTests(std::string& CommandLine, STARTUPINFOA& Startup, PROCESS_INFORMATION& Process) {
    for (int Attempt = 1;; Attempt++) {
        if (CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &Startup, &Process))
            return true;
        DWORD Error = GetLastError();
        if (Error != ERROR_INTERNAL_ERROR || Attempt == 3) return SetLastError(Error), false;
        std::fprintf(stderr, "cannot start the tests: error %lu; trying again\n", Error);
        Sleep(200 * Attempt);
    }
}

// A new desktop's window comes when a thread on it first needs one: Wine starts an explorer for
// it, whose window it is, and which gives the desktop its graphics driver. Should that start
// fail, as process starts now and then do under load, the desktop gets a window of the server's
// own, owned by no process, and no driver: every top-level window made on it fails for good
// (Cannot Allocate Window Handle). So its window is asked for first, from a thread of this
// process that then ends, and a desktop whose window no process owns is given up for another.
// (Making a window here would tell as much, but a process whose first window failed so has lost
// its driver for good, and could try no other desktop.)
DWORD WINAPI DesktopWindowOwner(void* Desktop) {
    if (!SetThreadDesktop(static_cast<HDESK>(Desktop))) return 0;
    DWORD Owner = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &Owner);
    return Owner;
}

bool HasAnExplorer(HDESK Desktop) {
    HANDLE Thread = CreateThread(nullptr, 0, DesktopWindowOwner, Desktop, 0, nullptr);
    if (Thread == nullptr) return false;
    // Wine bounds its own wait for the explorer; a thread that outlasts that is on a desktop
    // that will not do either, and is left to itself.
    DWORD Owner = 0;
    if (WaitForSingleObject(Thread, 30000) == WAIT_OBJECT_0) GetExitCodeThread(Thread, &Owner);
    CloseHandle(Thread);
    return Owner != 0;
}

// A desktop with its explorer, under a name no other test has; empty when none could be made.
std::string MakeDesktop(HDESK& Desktop) {
    for (int Attempt = 1; Attempt <= 3; Attempt++) {
        // Process ids come back soon after: the counter keeps a later process off a desktop
        // that one of the same id may still be leaving.
        LARGE_INTEGER Now;
        QueryPerformanceCounter(&Now);
        std::string Name = "vesk-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(Now.QuadPart);
        Desktop = CreateDesktopA(Name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (Desktop == nullptr) {
            std::fprintf(stderr, "cannot create a desktop: error %lu\n", GetLastError());
            return "";
        }
        if (HasAnExplorer(Desktop)) return Name;
        std::fprintf(stderr, "the desktop %s got no explorer from Wine; making another\n",
                     Name.c_str());
        CloseDesktop(Desktop);
        Sleep(200 * Attempt);
    }
    return "";
}

// A desktop of the window station: broadcasts and EnumWindows reach only its windows. Every thread
// starts on the desktop its process started on, so the tests run in a copy of this process
// started there, and the peers they start inherit it. Registered names are the window station's,
// shared with every other test. Returns the copy's exit status, or -1 in the copy itself.
int RunOnADesktopOfItsOwn() {
    if (std::getenv("VESK_DESKTOP") != nullptr) return -1;
    HDESK Desktop = nullptr;
    std::string Name = MakeDesktop(Desktop);
    if (Name.empty()) return 2;
    _putenv_s("VESK_DESKTOP", Name.c_str());
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    Startup.lpDesktop = Name.data();
    PROCESS_INFORMATION Process{};
    std::string CommandLine = GetCommandLineA();
    DWORD Status = 2;
    if (StartTests(CommandLine, Startup, Process)) {
        WaitForSingleObject(Process.hProcess, INFINITE);
        GetExitCodeProcess(Process.hProcess, &Status);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
        // A crash says nothing of its own.
        if (Status >= 0xC0000000u)
            std::fprintf(stderr, "the tests' process ended with status 0x%08lX\n", Status);
    } else {
        std::fprintf(stderr, "cannot start the tests: error %lu\n", GetLastError());
    }
    CloseDesktop(Desktop);
    return static_cast<int>(Status);
}
#else
// A desktop is a directory: a fresh one, removed at the end.
std::filesystem::path desktopDirectory;

int RunOnADesktopOfItsOwn() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    if (mkdtemp(Pattern.data()) == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    setenv("VESK_DESKTOP", Pattern.c_str(), 1);
    desktopDirectory = Pattern;
    return -1;
}
#endif

// Why the desktop last refused this thread something: what a failed test most often needs.
class LastDesktopError : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& Test) override {
        std::string Why = vesk::desktop::LastError();
        if (Test.result()->Failed() && !Why.empty())
            std::fprintf(stderr, "the desktop's last error: %s\n", Why.c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (int Status = RunOnADesktopOfItsOwn(); Status >= 0) return Status;
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new LastDesktopError);
    int Result = RUN_ALL_TESTS();
#if !defined(_WIN32)
    std::error_code Ignored;
    std::filesystem::remove_all(desktopDirectory, Ignored);
#endif
    return Result;
}
