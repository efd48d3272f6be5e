/*
 * Spawns copies of the running executable, keeps their process ids until they are reaped, and
 * hands the desktop's directory on through the environment, so MakeFreshDesktop has to run before
 * StartAgain.
 */
#include "Processes.h"

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
std::vector<pid_t> Others;
} // namespace

bool StartAgain(const char* Program, const char* Who) {
    char* Argv[] = {const_cast<char*>(Program), const_cast<char*>("--as"), const_cast<char*>(Who),
                    nullptr};
    pid_t Pid = 0;
    // /proc/self/exe finds the executable whatever Program says, which becomes only the child's
    // argv[0].
    if (posix_spawn(&Pid, "/proc/self/exe", nullptr, nullptr, Argv, environ) != 0) return false;
    Others.push_back(Pid);
    return true;
}

void WaitForOthers() {
    for (pid_t Other : Others) waitpid(Other, nullptr, 0);
    Others.clear();
}

std::string MakeFreshDesktop() {
    if (std::getenv("VESK_DESKTOP")) return "";
    std::string Fresh = (std::filesystem::temp_directory_path() / "vesk-demo-XXXXXX").string();
    if (!mkdtemp(Fresh.data())) return "";
    setenv("VESK_DESKTOP", Fresh.c_str(), 1);
    return Fresh;
}
