#include "Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vesk::tool {

namespace {

constexpr OptionSpec kCommon[] = {
    {"help", 'h', "", "show this help and exit"},
    {"json", 0, "", "print one JSON object per line instead of text"},
};

const OptionSpec* Find(const CommandSpec& spec, auto matches) {
    for (std::span<const OptionSpec> table : {std::span<const OptionSpec>(kCommon), spec.Options})
        for (const OptionSpec& option : table)
            if (matches(option)) return &option;
    return nullptr;
}

std::string Shown(const OptionSpec& option) {
    return "--" + std::string(option.Long);
}

bool IsWord(std::string_view arg) {
    return arg.size() < 2 || arg[0] != '-' || std::isdigit(static_cast<unsigned char>(arg[1]));
}

} // namespace

Options::Options(const CommandSpec& spec, std::span<char* const> args) {
    for (size_t i = 0; i < args.size(); i++) {
        std::string_view arg = args[i];
        if (arg == "--") {
            words_.insert(words_.end(), args.begin() + long(i) + 1, args.end());
            break;
        }
        if (IsWord(arg)) {
            words_.emplace_back(arg);
            continue;
        }
        const OptionSpec* option = nullptr;
        std::string_view inlineValue;
        bool hasInlineValue = false;
        if (arg.starts_with("--")) {
            std::string_view name = arg.substr(2);
            if (size_t equals = name.find('='); equals != std::string_view::npos) {
                inlineValue = name.substr(equals + 1);
                hasInlineValue = true;
                name = name.substr(0, equals);
            }
            option = Find(spec, [&](const OptionSpec& o) { return o.Long == name; });
            if (!option) throw UsageError("unknown option --" + std::string(name));
        } else {
            option = Find(spec, [&](const OptionSpec& o) { return o.Short == arg[1]; });
            if (!option) throw UsageError("unknown option " + std::string(arg.substr(0, 2)));
            if (arg.size() > 2) {
                inlineValue = arg.substr(2);
                hasInlineValue = true;
            }
        }
        if (option->Value.empty()) {
            if (hasInlineValue) throw UsageError(Shown(*option) + " takes no value");
            given_.emplace_back(option->Long, "");
        } else if (hasInlineValue) {
            given_.emplace_back(option->Long, inlineValue);
        } else if (i + 1 < args.size()) {
            given_.emplace_back(option->Long, args[++i]);
        } else {
            throw UsageError(Shown(*option) + " needs a value: " + Shown(*option) + " " +
                             std::string(option->Value));
        }
    }
}

bool Options::Has(std::string_view name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& g) { return g.first == name; });
}

std::string Options::Value(std::string_view name, std::string_view fallback) const {
    for (auto g = given_.rbegin(); g != given_.rend(); ++g)
        if (g->first == name) return g->second;
    return std::string(fallback);
}

int64_t Options::Number(std::string_view name, int64_t fallback, int64_t min, int64_t max) const {
    if (!Has(name)) return fallback;
    return ParseNumber(Value(name), "--" + std::string(name), min, max);
}

int64_t ParseNumber(std::string_view text, std::string_view what, int64_t min, int64_t max) {
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < min || value > max)
        throw UsageError(std::string(what) + " takes a number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not '" + std::string(text) + "'");
    return value;
}

std::string HelpText(const CommandSpec& spec) {
    std::string text = "usage: vesk " + std::string(spec.Name) + " " + std::string(spec.Synopsis) +
                       "\n\n" + std::string(spec.Summary) + "\n\noptions:\n";
    for (std::span<const OptionSpec> table : {spec.Options, std::span<const OptionSpec>(kCommon)})
        for (const OptionSpec& option : table) {
            std::string left = option.Short ? std::string("-") + option.Short + ", " : "    ";
            left += Shown(option);
            if (!option.Value.empty()) left += " " + std::string(option.Value);
            left.resize(std::max<size_t>(left.size() + 2, 26), ' ');
            text += "  " + left + std::string(option.Help) + "\n";
        }
    if (!spec.Details.empty()) text += "\n" + std::string(spec.Details);
    return text;
}

} // namespace vesk::tool
