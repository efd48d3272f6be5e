/*
 * Answers the tool's questions to the system through POSIX calls, /proc and the desktop library;
 * the functions stand alone and share no state.
 */
#include "System.h"

#include "vesk/desktop/Desktop.h"

#include <cerrno>
#include <fstream>
#include <unistd.h>

namespace vesk::tool {

desktop::ProcessId ThisProcess() {
    return desktop::ProcessId(getpid());
}

std::string ProgramName(desktop::ProcessId Pid) {
    std::ifstream Comm("/proc/" + std::to_string(Pid) + "/comm");
    std::string Name;
    std::getline(Comm, Name);
    return Name;
}

std::tm LocalTime(std::time_t Seconds) {
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    return Local;
}

bool WriteOut(std::string_view Text) {
    for (size_t Done = 0; Done < Text.size();) {
        // One write may take only part of the text: when 4 of 10 bytes go, the next turn starts at
        // byte 4.
        ssize_t Written = write(STDOUT_FILENO, Text.data() + Done, Text.size() - Done);
        if (Written < 0 && errno == EINTR) continue;
        if (Written <= 0) return false;
        Done += size_t(Written);
    }
    return true;
}

std::string DesktopName() {
    return desktop::DesktopDirectory().string();
}

} // namespace vesk::tool
