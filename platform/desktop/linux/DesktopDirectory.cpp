#include "vesk/desktop/DesktopDirectory.h"

#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/HandleText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::desktop {

namespace {

std::string ChosenPath() {
    if (const char* explicitPath = std::getenv("VESK_DESKTOP"); explicitPath && *explicitPath)
        return explicitPath;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/vesk";
    return "/tmp/vesk-" + std::to_string(geteuid());
}

// Opening without following a symbolic link keeps another user from pointing our desktop at a
// directory of theirs (think of /tmp/vesk-<uid> planted before we first ran).
bool CheckDesktop(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return FailErrno("cannot create the desktop " + path);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FailErrno("cannot open the desktop " + path);
    struct stat info;
    int rc = fstat(fd, &info);
    close(fd);
    if (rc != 0) return FailErrno("cannot inspect the desktop " + path);
    if (info.st_uid != geteuid())
        return Fail("refusing the desktop " + path + ": it belongs to another user (uid " +
                    std::to_string(info.st_uid) + ")");
    if (info.st_mode & 077) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return Fail("refusing the desktop " + path + ": it is open to other users (mode " + mode +
                    "; it must be 0700)");
    }
    sockaddr_un address;
    if (sizeof address.sun_path <= path.size() + 1 + NewWindowFileName(0).size())
        return Fail("the desktop path " + path + " is too long for a socket address");
    return true;
}

} // namespace

// Checked once per process; a refusal is checked again on the next call, so a fixed directory
// is picked up. The path is never freed: threads still tearing down at exit may need it.
const std::string& DesktopPath() {
    static std::mutex mutex;
    static const std::string* accepted = nullptr;
    static const std::string refused;
    std::lock_guard lock(mutex);
    if (accepted) return *accepted;
    std::string path = ChosenPath();
    if (!CheckDesktop(path)) return refused;
    accepted = new std::string(std::move(path));
    return *accepted;
}

std::filesystem::path DesktopDirectory() {
    return DesktopPath();
}

std::string WindowFileName(HWND window) {
    return HandleText(window).substr(2);
}
std::string PulseFileName(HWND window) {
    return WindowFileName(window) + ".pulse";
}
std::string NewWindowFileName(HWND window) {
    return ".new-" + WindowFileName(window);
}

std::optional<HWND> WindowOfFileName(std::string_view name) {
    if (name.size() != 8) return std::nullopt;
    HWND window = 0;
    for (char c : name) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        window = window << 4 | HWND(digit);
    }
    return window;
}

std::string DesktopFile(const std::string& fileName) {
    return DesktopPath() + "/" + fileName;
}

bool DesktopAddress(const std::string& fileName, sockaddr_un& address) {
    std::string path = DesktopFile(fileName);
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return Fail("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace vesk::desktop
