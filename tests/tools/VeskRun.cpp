#include "VeskRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#endif

namespace vesk::test {

namespace {

// In the test's desktop, which goes when the test ends; the desktop ignores what it did not make.
std::string ScratchPath(const std::string& Name) {
    return (ScratchDirectory() / ("test-" + Name)).string();
}

// Runs vesk to its end with its standard error going to the file at Errors.
#if defined(_WIN32)
// A child started now inherits the standard error of this process, made the file meanwhile.
void RunInto(VeskResult& Result, std::vector<std::string> Args, const std::string& Errors) {
    Args.insert(Args.begin(), VESK_PATH);
    SECURITY_ATTRIBUTES Inherited{sizeof Inherited, nullptr, TRUE};
    HANDLE File = CreateFileA(Errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE) << Errors;
    HANDLE Before = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, File);
    ChildProcess Run(Args);
    SetStdHandle(STD_ERROR_HANDLE, Before);
    CloseHandle(File);
    Result.Status = Run.Wait();
    Result.Out = Run.Lines();
}
#else
void RunInto(VeskResult& Result, std::vector<std::string> Args, const std::string& Errors) {
    std::vector<std::string> Argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$VESK_STDERR\"",
                                     VESK_PATH};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    setenv("VESK_STDERR", Errors.c_str(), 1);
    ChildProcess Run(Argv);
    Result.Status = Run.Wait();
    Result.Out = Run.Lines();
}
#endif

} // namespace

VeskResult Vesk(std::vector<std::string> Args) {
    static int Runs = 0;
    std::string Errors = ScratchPath("stderr-" + std::to_string(++Runs));
    VeskResult Result{-1, {}, ""};
    RunInto(Result, std::move(Args), Errors);
    // Binary, so that a line that ends in CR LF shows as such.
    std::ifstream File(Errors, std::ios::binary);
    std::ostringstream Text;
    Text << File.rdbuf();
    Result.Err = Text.str();
    std::remove(Errors.c_str());
    return Result;
}

std::unique_ptr<ChildProcess> StartVesk(std::vector<std::string> Args) {
    Args.insert(Args.begin(), VESK_PATH);
    return std::make_unique<ChildProcess>(Args);
}

void Signal([[maybe_unused]] ChildProcess& Vesk, [[maybe_unused]] int Number) {
#if defined(_WIN32)
    ADD_FAILURE() << "Windows has no signal to send";
#else
    kill(Vesk.Pid(), Number);
#endif
}

nlohmann::json Json(const std::string& Line) {
    nlohmann::json Value = nlohmann::json::parse(Line, nullptr, false);
    EXPECT_TRUE(Value.is_object()) << "not a JSON object: " << Line;
    return Value.is_object() ? Value : nlohmann::json::object();
}

std::string WriteFile(const std::string& Name, const std::string& Bytes) {
    std::string Path = ScratchPath(Name);
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
}

std::string WindowText(uint32_t Window) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%08x", Window);
    return Text;
}

std::string Fnv1a(const std::string& Bytes) {
    uint32_t Hash = 2166136261u;
    for (unsigned char Byte : Bytes) Hash = (Hash ^ Byte) * 16777619u;
    char Text[12];
    std::snprintf(Text, sizeof Text, "%08x", Hash);
    return Text;
}

} // namespace vesk::test
