#pragma once
// Running vesk as a user would: a command that ends, with its exit status, what it printed and
// what it said on standard error; or one that keeps running (serve, listen, monitor), as a peer
// whose lines the test waits for.
#include "ChildProcess.h"
#include "Platform.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

struct VeskResult {
    int Status;
    std::vector<std::string> Out;
    std::string Err;
};

// Runs vesk with args to its end.
VeskResult Vesk(std::vector<std::string> Args);

// Starts vesk with args; its standard error goes where the test's goes.
std::unique_ptr<ChildProcess> StartVesk(std::vector<std::string> Args);

// Sends the POSIX signal Number to a running vesk, as kill or the keyboard's Ctrl-C does (cases
// that do skip on Windows: VESK_POSIX_SIGNALS_ONLY).
void Signal(ChildProcess& Vesk, int Number);

// A line of vesk's --json output; fails the test when it does not parse as one object.
nlohmann::json Json(const std::string& Line);

// A file of the test's own, holding bytes; its path.
std::string WriteFile(const std::string& Name, const std::string& Bytes);

// "0x0001002a", as vesk prints a window as text.
std::string WindowText(uint32_t Window);

// FNV-1a, as vesk prints a raw block's checksum.
std::string Fnv1a(const std::string& Bytes);

} // namespace vesk::test
