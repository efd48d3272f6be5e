// Every test process runs on a desktop of its own, so suites can run in parallel and no test sees
// another's windows or registered names. Peers that a test starts inherit VESK_DESKTOP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    setenv("VESK_DESKTOP", pattern.c_str(), 1);
    testing::InitGoogleMock(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
