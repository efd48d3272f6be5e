#include "VeskRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vesk::test {

namespace {

// In the test's desktop, which goes when the test ends; the desktop ignores what it did not make.
std::string ScratchPath(const std::string& name) {
    return std::string(std::getenv("VESK_DESKTOP")) + "/test-" + name;
}

} // namespace

VeskResult Vesk(std::vector<std::string> args) {
    static int runs = 0;
    std::string errors = ScratchPath("stderr-" + std::to_string(++runs));
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$VESK_STDERR\"",
                                     VESK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    setenv("VESK_STDERR", errors.c_str(), 1);
    VeskResult result;
    {
        ChildProcess run(argv);
        result.Status = run.Wait();
        result.Out = run.Lines();
    }
    std::ifstream file(errors);
    std::ostringstream text;
    text << file.rdbuf();
    result.Err = text.str();
    std::remove(errors.c_str());
    return result;
}

std::unique_ptr<ChildProcess> StartVesk(std::vector<std::string> args) {
    args.insert(args.begin(), VESK_PATH);
    return std::make_unique<ChildProcess>(args);
}

nlohmann::json Json(const std::string& line) {
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(value.is_object()) << "not a JSON object: " << line;
    return value.is_object() ? value : nlohmann::json::object();
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = ScratchPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string WindowText(uint32_t window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", window);
    return text;
}

std::string Fnv1a(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 16777619u;
    char text[12];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

} // namespace vesk::test
