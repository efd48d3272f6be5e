/*
 * Parses the arguments of one command and writes its help from the same option tables. The
 * constructor does the whole parse in one pass and files each option under its long name,
 * whichever form was typed; Has, Value and Number then only read that store. An unknown or
 * incomplete option raises UsageError during construction, while a bad number is found only when a
 * command asks for it through Number.
 */
#include "Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vesk::tool {

namespace {

// Help() and Json() look these entries up by long name, so a name changed here must change there
// too.
constexpr OptionUsage kCommon[] = {
    {"help", 'h', "", "show this help and exit"},
    {"json", 0, "", "print one JSON object per line instead of text"},
};

// The common table is searched first, so a command's own option that reuses "help", "json" or 'h'
// is never reached.
const OptionUsage* Find(const CommandUsage& Usage, auto Matches) {
    for (std::span<const OptionUsage> Table :
         {std::span<const OptionUsage>(kCommon), Usage.Options})
        for (const OptionUsage& Option : Table)
            if (Matches(Option)) return &Option;
    return nullptr;
}

std::string Shown(const OptionUsage& Option) {
    return "--" + std::string(Option.Long);
}

// A lone "-" is a word, and so is a dash before a digit: "-5" is not an option, hence no short
// option can be a digit. The cast is needed because isdigit is undefined for negative values.
bool IsWord(std::string_view Arg) {
    return Arg.size() < 2 || Arg[0] != '-' || std::isdigit(static_cast<unsigned char>(Arg[1]));
}

} // namespace

Options::Options(const CommandUsage& Usage, std::span<char* const> Args) {
    for (size_t I = 0; I < Args.size(); I++) {
        std::string_view Arg = Args[I];
        if (Arg == "--") {
            // The "--" itself is dropped; what follows is kept as words, even if it starts with a
            // dash.
            words_.insert(words_.end(), Args.begin() + long(I) + 1, Args.end());
            break;
        }
        if (IsWord(Arg)) {
            words_.emplace_back(Arg);
            continue;
        }
        const OptionUsage* Option = nullptr;
        std::string_view InlineValue;
        // Tells "--name=" (an empty value was given) from "--name" (the value is the next
        // argument).
        bool HasInlineValue = false;
        if (Arg.starts_with("--")) {
            std::string_view Name = Arg.substr(2);
            // Only the first '=' splits: "--service=a=b" gives the name "service" and the value
            // "a=b".
            if (size_t Equals = Name.find('='); Equals != std::string_view::npos) {
                InlineValue = Name.substr(Equals + 1);
                HasInlineValue = true;
                Name = Name.substr(0, Equals);
            }
            Option = Find(Usage, [&](const OptionUsage& O) { return O.Long == Name; });
            if (!Option) throw UsageError("unknown option --" + std::string(Name));
        } else {
            // Options without a letter hold 0, which cannot match, since a character inside a C
            // string is never 0.
            Option = Find(Usage, [&](const OptionUsage& O) { return O.Short == Arg[1]; });
            if (!Option) throw UsageError("unknown option " + std::string(Arg.substr(0, 2)));
            // The rest of the argument is the value, so "-t500" gives "500". Flags cannot be
            // bundled: "-hx" raises UsageError.
            if (Arg.size() > 2) {
                InlineValue = Arg.substr(2);
                HasInlineValue = true;
            }
        }
        if (Option->Value.empty()) {
            if (HasInlineValue) throw UsageError(Shown(*Option) + " takes no value");
            given_.emplace_back(Option->Long, "");
        } else if (HasInlineValue) {
            given_.emplace_back(Option->Long, InlineValue);
        } else if (I + 1 < Args.size()) {
            // The next argument is taken as it stands, even with a leading dash, and the increment
            // keeps the loop from reading it again.
            given_.emplace_back(Option->Long, Args[++I]);
        } else {
            throw UsageError(Shown(*Option) + " needs a value: " + Shown(*Option) + " " +
                             std::string(Option->Value));
        }
    }
}

bool Options::Has(std::string_view Name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& G) { return G.first == Name; });
}

std::string Options::Value(std::string_view Name, std::string_view Fallback) const {
    // Searched from the back, so the last of several repeated options wins.
    for (auto G = given_.rbegin(); G != given_.rend(); ++G)
        if (G->first == Name) return G->second;
    return std::string(Fallback);
}

int64_t Options::Number(std::string_view Name, int64_t Fallback, int64_t Min, int64_t Max) const {
    // The fallback is returned as it is, without a check against Min and Max.
    if (!Has(Name)) return Fallback;
    return ParseNumber(Value(Name), "--" + std::string(Name), Min, Max);
}

int64_t ParseNumber(std::string_view Text, std::string_view What, int64_t Min, int64_t Max) {
    std::string_view Digits = Text;
    int Base = 10;
    if (Digits.starts_with("0x") || Digits.starts_with("0X")) {
        Digits.remove_prefix(2);
        Base = 16;
    }
    int64_t Value = 0;
    auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value, Base);
    // The End test rejects trailing characters, as in "12ms"; Error covers overflow, and the empty
    // test a bare "0x".
    if (Digits.empty() || Error != std::errc() || End != Digits.data() + Digits.size() ||
        Value < Min || Value > Max)
        throw UsageError(std::string(What) + " takes a number from " + std::to_string(Min) +
                         " to " + std::to_string(Max) + ", not '" + std::string(Text) + "'");
    return Value;
}

std::string HelpText(const CommandUsage& Usage) {
    std::string Text = "usage: vesk " + std::string(Usage.Name) + " " +
                       std::string(Usage.Synopsis) + "\n\n" + std::string(Usage.Summary) +
                       "\n\noptions:\n";
    for (std::span<const OptionUsage> Table :
         {Usage.Options, std::span<const OptionUsage>(kCommon)})
        for (const OptionUsage& Option : Table) {
            std::string Left = Option.Short ? std::string("-") + Option.Short + ", " : "    ";
            Left += Shown(Option);
            if (!Option.Value.empty()) Left += " " + std::string(Option.Value);
            // Pads the left column to 26 characters, or by two spaces when it is longer: "-h,
            // --help" has 10 and gets 16 spaces.
            Left.resize(std::max<size_t>(Left.size() + 2, 26), ' ');
            Text += "  " + Left + std::string(Option.Help) + "\n";
        }
    if (!Usage.Details.empty()) Text += "\n" + std::string(Usage.Details);
    return Text;
}

} // namespace vesk::tool
