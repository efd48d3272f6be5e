/*
 * Gives the chat programs their argument check, number parsing, flushed output and error wording.
 * RunConsole passes each line through RunLine, which prints a vesk Exception and answers true, so
 * one failed command does not end the session.
 */
#include "Console.h"

#include "vesk/components/Application.h"
#include "vesk/components/Exception.h"
#include "vesk/desktop/Desktop.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace chat {

std::string Explained(const vesk::Exception& E) {
    std::string Reason = vesk::desktop::LastError();
    // The desktop's reason is added only to this one message, compared word for word; elsewhere
    // the last error could be unrelated.
    if (E.Message() != "Cannot Allocate Window Handle" || Reason.empty()) return E.Message();
    return E.Message() + ": " + Reason;
}

int CheckArguments(int Argc, char** Argv, int Least, int Most, std::string_view Usage) {
    std::string Program = std::filesystem::path(Argv[0]).filename().string();
    std::string Mistake;
    // The first mistake ends the scan, so "--bad --help" gives 2 while "--help --bad" prints the
    // help and gives 0.
    for (int I = 1; I < Argc && Mistake.empty(); I++) {
        std::string_view Arg = Argv[I];
        if (Arg == "-h" || Arg == "--help") {
            std::fwrite(Usage.data(), 1, Usage.size(), stdout);
            return 0;
        }
        if (Arg.starts_with('-')) Mistake = "unknown option " + std::string(Arg);
    }
    if (Mistake.empty() && Argc - 1 < Least) Mistake = "too few arguments";
    if (Mistake.empty() && Argc - 1 > Most) Mistake = "too many arguments";
    if (Mistake.empty()) return -1;
    std::string_view FirstLine = Usage.substr(0, Usage.find('\n'));
    std::fprintf(stderr, "%s: %s\n%.*s\n", Program.c_str(), Mistake.c_str(), int(FirstLine.size()),
                 FirstLine.data());
    return 2;
}

bool Number(std::string_view Text, int32_t& Value, int32_t Least, int32_t Most) {
    int32_t Read = 0;
    auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Read);
    // End must reach the end of Text, which refuses "12x"; a number too large for 32 bits sets
    // Error. Value is untouched on failure.
    if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() || Read < Least ||
        Read > Most)
        return false;
    Value = Read;
    return true;
}

void Say(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool RunLine(const std::function<bool(const std::string&)>& Command, const std::string& Line) {
    try {
        return Command(Line);
    } catch (const vesk::Exception& E) {
        Say("error: " + E.Message());
        return true;
    }
}

} // namespace chat
