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
std::string ScratchDirectory(const char* name) {
    std::string path = std::string(std::getenv("VESK_DESKTOP")) + "/" + name;
    mkdir(path.c_str(), 0700);
    return path;
}

void ExpectRefused(const std::string& path, const char* reason) {
    setenv("VESK_DESKTOP", path.c_str(), 1);
    EXPECT_EQ(AllocateHWnd([](TMessage&) {}), 0u);
    EXPECT_THAT(LastError(), testing::HasSubstr(reason));
    EXPECT_EQ(RegisterWindowMessageA("Name"), 0u);
    EXPECT_TRUE(DesktopDirectory().empty());
    EXPECT_EQ(SendMessageTimeoutA(HWND_BROADCAST, WM_USER, 0, 0, SMTO_NORMAL, 100, nullptr), 0);
}

} // namespace

TEST(DesktopDirectory, IsCreatedPrivateToItsUser) {
    std::string path = ScratchDirectory("parent") + "/desktop";
    setenv("VESK_DESKTOP", path.c_str(), 1);
    RecordingWindow window;
    EXPECT_NE(window.Handle(), 0u);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(DesktopDirectory(), path);
}

TEST(DesktopDirectory, FallsBackToTheRuntimeDirectory) {
    std::string runtime = ScratchDirectory("runtime");
    unsetenv("VESK_DESKTOP");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(DesktopDirectory(), runtime + "/vesk");
}

TEST(DesktopDirectory, OpenToOthersIsRefused) {
    std::string path = ScratchDirectory("open");
    chmod(path.c_str(), 0777);
    ExpectRefused(path, "open to other users");
}

TEST(DesktopDirectory, OwnedByAnotherUserIsRefused) {
    std::string path = ScratchDirectory("foreign");
    if (geteuid() != 0) GTEST_SKIP() << "only root can hand a directory to another user";
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ExpectRefused(path, "belongs to another user");
}

TEST(DesktopDirectory, ASymbolicLinkIsRefused) {
    std::string target = ScratchDirectory("target");
    std::string link = target + "-link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ExpectRefused(link, "cannot open the desktop");
}
