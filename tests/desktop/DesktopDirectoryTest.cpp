// Which directory is the desktop, and which ones are refused.
#include "PeerFixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk::desktop;
using namespace vesk::test;

namespace {

// A directory inside this test's own desktop, not yet used as one.
std::string ScratchDirectory(const char* Name) {
    std::string Path = std::string(std::getenv("VESK_DESKTOP")) + "/" + Name;
    // The umask can only clear bits of this mode, so the directory starts out closed to group and
    // others.
    mkdir(Path.c_str(), 0700);
    return Path;
}

// Creating a window, registering a message, looking up the directory and broadcasting must all
// fail on Path; the reason is read right after the first, before a later call can replace it.
void ExpectRefused(const std::string& Path, const char* Reason) {
    setenv("VESK_DESKTOP", Path.c_str(), 1);
    EXPECT_EQ(AllocateHWnd([](TMessage&) {}), 0u);
    EXPECT_THAT(LastError(), testing::HasSubstr(Reason));
    EXPECT_EQ(RegisterWindowMessageA("Name"), 0u);
    EXPECT_TRUE(DesktopDirectory().empty());
    EXPECT_EQ(SendMessageTimeoutA(HWND_BROADCAST, WM_USER, 0, 0, SMTO_NORMAL, 100, nullptr), 0);
}

} // namespace

TEST(DesktopDirectory, IsCreatedPrivateToItsUser) {
    // Only the parent exists here; creating the last component is left to the window.
    std::string Path = ScratchDirectory("parent") + "/desktop";
    setenv("VESK_DESKTOP", Path.c_str(), 1);
    RecordingWindow Window;
    EXPECT_NE(Window.Handle(), 0u);
    struct stat Info;
    ASSERT_EQ(stat(Path.c_str(), &Info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: 040700 becomes
    // 0700.
    EXPECT_EQ(Info.st_mode & 07777, 0700u);
    EXPECT_EQ(DesktopDirectory(), Path);
}

TEST(DesktopDirectory, FallsBackToTheRuntimeDirectory) {
    std::string Runtime = ScratchDirectory("runtime");
    // Must follow ScratchDirectory, which builds its path from this variable.
    unsetenv("VESK_DESKTOP");
    setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    EXPECT_EQ(DesktopDirectory(), Runtime + "/vesk");
}

TEST(DesktopDirectory, OpenToOthersIsRefused) {
    std::string Path = ScratchDirectory("open");
    // Unlike the mode given to mkdir, this one is not cut down by the umask.
    chmod(Path.c_str(), 0777);
    ExpectRefused(Path, "open to other users");
}

TEST(DesktopDirectory, OwnedByAnotherUserIsRefused) {
    std::string Path = ScratchDirectory("foreign");
    if (geteuid() != 0) GTEST_SKIP() << "only root can hand a directory to another user";
    ASSERT_EQ(chown(Path.c_str(), 65534, 65534), 0);
    ExpectRefused(Path, "belongs to another user");
}

TEST(DesktopDirectory, ASymbolicLinkIsRefused) {
    std::string Target = ScratchDirectory("target");
    std::string Link = Target + "-link";
    // The target is itself a private directory, so only the link can cause the refusal.
    ASSERT_EQ(symlink(Target.c_str(), Link.c_str()), 0);
    ExpectRefused(Link, "cannot open the desktop");
}
