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
void RemoveStaleWindow(HWND Window) {
    RecordWindowOwner(Window, 0);
    unlink(DesktopFile(WindowFileName(Window)).c_str());
    unlink(DesktopFile(PulseFileName(Window)).c_str());
}

namespace {

bool ScanDirectory(const std::string& Desktop, std::set<HWND>& Windows) {
    DIR* Directory = opendir(Desktop.c_str());
    if (!Directory) return FailErrno("cannot list the desktop " + Desktop);
    Windows.clear();
    while (dirent* Entry = readdir(Directory)) {
        if (Entry->d_type != DT_SOCK && Entry->d_type != DT_UNKNOWN) continue;
        if (auto Window = WindowOfFileName(Entry->d_name)) Windows.insert(*Window);
    }
    closedir(Directory);
    return true;
}

// The desktop's window sockets, read once and then kept up to date from inotify, so that a
// broadcast costs one read of the change queue instead of a pass over the directory. The watch
// is set before the directory is read, so no change can fall between the two. Without inotify,
// or when its queue overflowed, the directory is read again.
class WindowDirectory {
public:
    bool List(std::vector<HWND>& Out) {
        const std::string& Desktop = DesktopPath();
        if (Desktop.empty()) return false;
        std::lock_guard Lock(mutex_);
        if (Desktop != watched_) Watch(Desktop);
        if (!fresh_ || !ApplyChanges()) {
            fresh_ = watch_ >= 0;
            if (!ScanDirectory(Desktop, windows_)) return fresh_ = false;
        }
        Out.assign(windows_.begin(), windows_.end());
        return true;
    }

private:
    void Watch(const std::string& Desktop) {
        if (watch_ < 0)
            watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        else
            inotify_rm_watch(watch_, descriptor_);
        descriptor_ = watch_ < 0 ? -1
                                 : inotify_add_watch(watch_, Desktop.c_str(),
                                                     IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                                         IN_MOVED_TO | IN_ONLYDIR);
        if (descriptor_ < 0 && watch_ >= 0) close(std::exchange(watch_, -1));
        watched_ = Desktop;
        fresh_ = false;
    }

    // False when the list can no longer be trusted.
    bool ApplyChanges() {
        alignas(inotify_event) char Buffer[8192];
        for (;;) {
            ssize_t Got = read(watch_, Buffer, sizeof Buffer);
            if (Got < 0) return errno == EAGAIN;
            for (ssize_t At = 0; At < Got;) {
                const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
                At += ssize_t(sizeof(inotify_event) + Event->len);
                if (Event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) return false;
                auto Window = Event->len ? WindowOfFileName(Event->name) : std::nullopt;
                if (!Window) continue;
                if (Event->mask & (IN_CREATE | IN_MOVED_TO))
                    windows_.insert(*Window);
                else
                    windows_.erase(*Window);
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

bool ListWindowFiles(std::vector<HWND>& Windows) {
    static WindowDirectory& Directory = *new WindowDirectory;
    return Directory.List(Windows);
}

} // namespace vesk::desktop
