#pragma once
// What differs between the platforms a suite runs on: cases about a mechanism of the Linux desktop
// alone skip elsewhere with their reason, and the environment is set the same way everywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#define VESK_LINUX_DESKTOP_ONLY(Reason) GTEST_SKIP() << "on the Linux desktop only: " << Reason
#else
#define VESK_LINUX_DESKTOP_ONLY(Reason) static_cast<void>(0)
#endif

// A case about POSIX signals, which Windows has no form of that a process can send another.
#if defined(_WIN32)
#define VESK_POSIX_SIGNALS_ONLY() GTEST_SKIP() << "POSIX signals only: Windows has none to send"
#else
#define VESK_POSIX_SIGNALS_ONLY() static_cast<void>(0)
#endif

// A case where Wine's user32 answers otherwise than Windows does.
#define VESK_NOT_UNDER_WINE(Reason)                                                                \
    if (vesk::test::RunningUnderWine()) GTEST_SKIP() << "Wine differs from Windows here: " << Reason

namespace vesk::test {

bool RunningUnderWine();

// A folder for the files of this test process: on Linux its desktop's directory, which goes when
// the test ends; on Windows, where a desktop is no directory, one named after its desktop in the
// temporary folder, made when first asked for.
std::filesystem::path ScratchDirectory();

inline void SetEnvironment(const char* Name, const std::string& Value) {
#if defined(_WIN32)
    _putenv_s(Name, Value.c_str());
#else
    setenv(Name, Value.c_str(), 1);
#endif
}

inline void UnsetEnvironment(const char* Name) {
#if defined(_WIN32)
    _putenv_s(Name, "");
#else
    unsetenv(Name);
#endif
}

} // namespace vesk::test
