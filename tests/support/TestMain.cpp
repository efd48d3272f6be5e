// Every test process runs on a desktop of its own, so suites can run in parallel and no test sees
// another's windows or registered names. Peers that a test starts inherit VESK_DESKTOP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string Pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    if (mkdtemp(Pattern.data()) == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    setenv("VESK_DESKTOP", Pattern.c_str(), 1);
    testing::InitGoogleMock(&argc, argv);
    int Result = RUN_ALL_TESTS();
    std::error_code Ignored;
    std::filesystem::remove_all(Pattern, Ignored);
    return Result;
}
