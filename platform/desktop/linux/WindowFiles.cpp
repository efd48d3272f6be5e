#include "linux/WindowFiles.h"

#include "linux/DesktopFiles.h"
#include "linux/Failure.h"
#include "linux/WindowTable.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace vesk::desktop {

// Safe to remove by name: a refused name belongs to a process that has ended, and its handle is
// never given again, so no live window can have taken the name meanwhile (see ListenAt).
void RemoveStaleWindow(HWND window) {
    RecordWindowOwner(window, 0);
    unlink(DesktopFile(WindowFileName(window)).c_str());
    unlink(DesktopFile(PulseFileName(window)).c_str());
}

namespace {

bool ScanDirectory(const std::string& desktop, std::set<HWND>& windows) {
    DIR* directory = opendir(desktop.c_str());
    if (!directory) return FailErrno("cannot list the desktop " + desktop);
    windows.clear();
    while (dirent* entry = readdir(directory)) {
        if (entry->d_type != DT_SOCK && entry->d_type != DT_UNKNOWN) continue;
        if (auto window = WindowOfFileName(entry->d_name)) windows.insert(*window);
    }
    closedir(directory);
    return true;
}

// The desktop's window sockets, read once and then kept up to date from inotify, so that a
// broadcast costs one read of the change queue instead of a pass over the directory. The watch
// is set before the directory is read, so no change can fall between the two. Without inotify,
// or when its queue overflowed, the directory is read again.
class WindowDirectory {
public:
    bool List(std::vector<HWND>& out) {
        const std::string& desktop = DesktopPath();
        if (desktop.empty()) return false;
        std::lock_guard lock(mutex_);
        if (desktop != watched_) Watch(desktop);
        if (!fresh_ || !ApplyChanges()) {
            fresh_ = watch_ >= 0;
            if (!ScanDirectory(desktop, windows_)) return fresh_ = false;
        }
        out.assign(windows_.begin(), windows_.end());
        return true;
    }

private:
    void Watch(const std::string& desktop) {
        if (watch_ < 0)
            watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        else
            inotify_rm_watch(watch_, descriptor_);
        descriptor_ = watch_ < 0 ? -1
                                 : inotify_add_watch(watch_, desktop.c_str(),
                                                     IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                                         IN_MOVED_TO | IN_ONLYDIR);
        if (descriptor_ < 0 && watch_ >= 0) close(std::exchange(watch_, -1));
        watched_ = desktop;
        fresh_ = false;
    }

    // False when the list can no longer be trusted.
    bool ApplyChanges() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            ssize_t got = read(watch_, buffer, sizeof buffer);
            if (got < 0) return errno == EAGAIN;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) return false;
                auto window = event->len ? WindowOfFileName(event->name) : std::nullopt;
                if (!window) continue;
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    windows_.insert(*window);
                else
                    windows_.erase(*window);
            }
        }
    }

    std::mutex mutex_;
    std::string watched_;
    int watch_ = -1, descriptor_ = -1;
    bool fresh_ = false;
    std::set<HWND> windows_;
};

} // namespace

bool ListWindowFiles(std::vector<HWND>& windows) {
    static WindowDirectory& directory = *new WindowDirectory;
    return directory.List(windows);
}

} // namespace vesk::desktop
