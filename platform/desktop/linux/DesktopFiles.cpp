/*
 * Chooses and checks the desktop's directory, and turns window handles into file names, paths and
 * socket addresses inside it. DesktopPath remembers the first path that passes the checks;
 * DesktopFile and DesktopAddress build on it, so the first use of either may create the directory.
 */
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

// An empty variable counts as unset. With XDG_RUNTIME_DIR at /run/user/1000 the result is
// /run/user/1000/vesk; with neither variable set, user 1000 gets /tmp/vesk-1000.
std::string ChosenPath() {
    if (const char* ExplicitPath = std::getenv("VESK_DESKTOP"); ExplicitPath && *ExplicitPath)
        return ExplicitPath;
    if (const char* Runtime = std::getenv("XDG_RUNTIME_DIR"); Runtime && *Runtime)
        return std::string(Runtime) + "/vesk";
    return "/tmp/vesk-" + std::to_string(geteuid());
}

// Opening without following a symbolic link keeps another user from pointing our desktop at a
// directory of theirs (think of /tmp/vesk-<uid> planted before we first ran).
bool CheckDesktop(const std::string& Path) {
    // A directory that already exists is no error; the checks below decide whether it will do.
    if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST)
        return FailErrno("cannot create the desktop " + Path);
    int Fd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) return FailErrno("cannot open the desktop " + Path);
    struct stat Info;
    // Owner and mode come from the directory just opened, not from a second lookup of the path.
    int Rc = fstat(Fd, &Info);
    close(Fd);
    if (Rc != 0) return FailErrno("cannot inspect the desktop " + Path);
    if (Info.st_uid != geteuid())
        return Fail("refusing the desktop " + Path + ": it belongs to another user (uid " +
                    std::to_string(Info.st_uid) + ")");
    // Any permission for group or others refuses it: 0750 & 077 leaves 050, while 0700 leaves 0.
    if (Info.st_mode & 077) {
        char Mode[8];
        std::snprintf(Mode, sizeof Mode, "%04o", unsigned(Info.st_mode & 07777));
        return Fail("refusing the desktop " + Path + ": it is open to other users (mode " + Mode +
                    "; it must be 0700)");
    }
    sockaddr_un Address;
    // Measured with the longer name a socket has during setup. With 108 bytes in sun_path and 13
    // characters as in .new-0001002a, a path of 93 still fits, counting the slash and the final
    // NUL.
    if (sizeof Address.sun_path <= Path.size() + 1 + NewWindowFileName(0).size())
        return Fail("the desktop path " + Path + " is too long for a socket address");
    return true;
}

} // namespace

// Checked once per process; a refusal is checked again on the next call, so a fixed directory
// is picked up. The path is never freed: threads still tearing down at exit may need it.
const std::string& DesktopPath() {
    static std::mutex Mutex;
    static const std::string* Accepted = nullptr;
    static const std::string Refused;
    // Held during the checks too, so threads calling for the first time do not run them side by
    // side.
    std::lock_guard Lock(Mutex);
    if (Accepted) return *Accepted;
    std::string Path = ChosenPath();
    if (!CheckDesktop(Path)) return Refused;
    Accepted = new std::string(std::move(Path));
    return *Accepted;
}

std::string WindowFileName(HWND Window) {
    // Drops the 0x prefix: 0x0001002a becomes 0001002a.
    return HandleText(Window).substr(2);
}
std::string PulseFileName(HWND Window) {
    return WindowFileName(Window) + ".pulse";
}
std::string NewWindowFileName(HWND Window) {
    return ".new-" + WindowFileName(Window);
}

std::optional<HWND> WindowOfFileName(std::string_view Name) {
    // The length alone rules out the .pulse and .new- names; "monitors" also has eight characters
    // and fails at its first letter.
    if (Name.size() != 8) return std::nullopt;
    HWND Window = 0;
    for (char C : Name) {
        // Capital letters are refused, so a handle has just one valid spelling.
        int Digit = C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
        if (Digit < 0) return std::nullopt;
        // Each digit moves the earlier ones up four bits: in 0001002a the last step turns 0x1002
        // into 0x1002a.
        Window = Window << 4 | HWND(Digit);
    }
    return Window;
}

std::string DesktopFile(const std::string& FileName) {
    return DesktopPath() + "/" + FileName;
}

bool DesktopAddress(const std::string& FileName, sockaddr_un& Address) {
    std::string Path = DesktopFile(FileName);
    Address = {};
    Address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, for the copy below includes the final NUL.
    if (Path.size() >= sizeof Address.sun_path) return Fail("socket path too long: " + Path);
    std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
    return true;
}

} // namespace vesk::desktop
