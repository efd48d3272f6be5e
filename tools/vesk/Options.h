#pragma once
// The command line of one vesk command. Each command declares its options once, with their help,
// in a table; the same table parses the arguments, writes the --help text and names what was
// wrong. Every command also takes -h/--help and --json.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::tool {

struct OptionUsage {
    std::string_view Long;  // "session", given as --session
    char Short;             // 's', given as -s; 0 for none
    std::string_view Value; // "NAME" for an option that takes one; empty for a flag
    std::string_view Help;
};

struct CommandUsage {
    std::string_view Name;     // "send"
    std::string_view Synopsis; // what follows "vesk send" in the usage line
    std::string_view Summary;  // one line: what the command does
    std::span<const OptionUsage> Options;
    std::string_view Details; // what else a user needs: what is printed, the exit status
};

// A mistake in the command line; the tool prints it with a pointer to --help, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Options {
public:
    // Reads args (the words after the command's name). Options and other words may mix; "--"
    // ends the options. Raises UsageError for an unknown option or a missing value.
    Options(const CommandUsage& Usage, std::span<char* const> Args);

    bool Has(std::string_view Name) const;
    // The value given last; fallback when the option was not given.
    std::string Value(std::string_view Name, std::string_view Fallback = {}) const;
    // A whole number from min to max (decimal, or hexadecimal after 0x); raises UsageError.
    int64_t Number(std::string_view Name, int64_t Fallback, int64_t Min, int64_t Max) const;
    // The words that are not options, in order.
    const std::vector<std::string>& Words() const { return words_; }

    bool Help() const { return Has("help"); }
    bool Json() const { return Has("json"); }

private:
    std::vector<std::pair<std::string, std::string>> given_; // long name, value
    std::vector<std::string> words_;
};

// A whole number from min to max in text (decimal, or hexadecimal after 0x); what names it in
// the error. Raises UsageError.
int64_t ParseNumber(std::string_view Text, std::string_view What, int64_t Min, int64_t Max);

// The --help text of a command.
std::string HelpText(const CommandUsage& Usage);

} // namespace vesk::tool
