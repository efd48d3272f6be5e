// vesk-designer: shows the palette that component packages register, tells what a package
// holds, and makes and edits form files with components created in design mode, which have no
// window and send nothing.
#include "Designer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

using namespace vesk::designer;

namespace {

// One command: Name is what Parse matches, Run does the work and returns the exit status, Usage is
// the line in the command list, and Help the longer text of --help.
struct TCommand {
    const char* Name;
    int (*Run)(const TArguments&);
    const char* Usage;
    const char* Help;
};

// The order here is the order in which the command list prints. A new command needs its entry here
// and its name in Parse's message about unknown commands, which is written out by hand.
constexpr TCommand Commands[] = {
    {"palette", Palette, "palette [--output DIR] PACKAGE...",
     "Loads the packages, runs their registration, and prints each page of the palette with its\n"
     "components in order. Each page is also drawn as DIR/PAGE.png (DIR is the current folder\n"
     "unless --output names one): the palette bitmaps side by side, with their class names.\n"},
    {"info", Info, "info PACKAGE",
     "Prints what the package says of itself (description, the packages it requires, its units\n"
     "in order, its usage, its version), the loader's entry points it exports and its "
     "resources.\n"},
    {"new", New, "new FORMFILE ROOTCLASS [ROOTNAME]",
     "Makes a form file with a root of class ROOTCLASS (TComponent, or a component class of a\n"
     "package) and nothing in it. The root is called ROOTNAME, or ROOTCLASS without its T.\n"},
    {"add", Add, "add FORMFILE CLASS NAME",
     "Adds a component of a class on the palette, called NAME, to the form's root.\n"},
    {"set", Set, "set FORMFILE NAME.PROPERTY=VALUE...",
     "Sets properties of the root or of a component of the form. A text is taken as it stands,\n"
     "an enumeration or a Boolean by its name, an event by the name of one of the root's\n"
     "methods, a string list as lines, a component by its name; an empty value clears an event.\n"},
    {"show", Show, "show FORMFILE", "Prints the form file as the designer reads it.\n"},
};

constexpr const char* Options =
    "  --package PATH   load this package first (for the classes of a form); may repeat\n"
    "  -h, --help       show this help\n";

// Out is a parameter because the same text is an answer on stdout when help was asked for and a
// complaint on stderr when the command is missing.
void Overview(FILE* Out) {
    std::fputs("usage: vesk-designer [--package PATH]... COMMAND ARGUMENTS\n\n"
               "Shows the palette of component packages and edits form files.\n\ncommands:\n",
               Out);
    for (const TCommand& Command : Commands) std::fprintf(Out, "  %s\n", Command.Usage);
    std::fprintf(Out, "\noptions:\n%s\n'vesk-designer COMMAND --help' tells more of each.\n",
                 Options);
}

void Help(const TCommand& Command) {
    std::printf("usage: vesk-designer [--package PATH]... %s\n\n%s\noptions:\n%s", Command.Usage,
                Command.Help, Options);
    // The output option is not part of the shared Options text, so it is added for palette alone,
    // straight after that list.
    if (std::strcmp(Command.Name, "palette") == 0)
        std::printf("  -o, --output DIR the folder of the PNG files\n");
}

// Only the exact name matches, with no abbreviations or change of case; null tells Parse that the
// word is no command.
const TCommand* Find(std::string_view Name) {
    for (const TCommand& Command : Commands)
        if (Name == Command.Name) return &Command;
    return nullptr;
}

// Options may stand anywhere; the first other word is the command.
TArguments Parse(int Count, char** Words, const TCommand*& Command, bool& WantsHelp) {
    // Command and WantsHelp are filled through references, so main still knows the command when a
    // later word makes this throw. For "info --package a b" the result is Command info, Packages
    // {a} and Words {b}.
    TArguments Arguments;
    for (int I = 1; I < Count; ++I) {
        std::string_view Word = Words[I];
        auto Value = [&](const char* Option) -> std::string {
            if (I + 1 >= Count) throw EUsage(std::string(Option) + " needs a value");
            return Words[++I];
        };
        if (Word == "-h" || Word == "--help")
            WantsHelp = true;
        else if (Word == "--package")
            Arguments.Packages.push_back(Value("--package"));
        else if (Word == "-o" || Word == "--output")
            Arguments.Output = Value("--output");
        else if (Word.size() > 1 && Word[0] == '-' && Word != "-")
            throw EUsage("unknown option " + std::string(Word));
        else if (Command == nullptr && !(Command = Find(Word)))
            throw EUsage("unknown command '" + std::string(Word) +
                         "'; the commands are palette, info, new, add, set and show");
        else if (Command != nullptr && Word != Command->Name)
            Arguments.Words.emplace_back(Word);
    }
    return Arguments;
}

} // namespace

int main(int argc, char** argv) {
    // Declared outside the try block, since the handler for EUsage reads it to name the command in
    // its hint.
    const TCommand* Command = nullptr;
    bool WantsHelp = false;
    try {
        TArguments Arguments = Parse(argc, argv, Command, WantsHelp);
        // Without a command the list is printed either way, but the status is 0 only when help was
        // asked for; a bare call counts as a usage mistake with status 2.
        if (Command == nullptr) {
            Overview(WantsHelp ? stdout : stderr);
            return WantsHelp ? 0 : 2;
        }
        // Tested before Run, so "info --help" prints help instead of complaining about the missing
        // package.
        if (WantsHelp) {
            Help(*Command);
            return 0;
        }
        return Command->Run(Arguments);
    } catch (const EUsage& Error) {
        // With a known command the hint reads "Try 'vesk-designer info --help'.", otherwise the
        // name and its space drop out. The temporary string lives until the call ends, so its
        // c_str() stays valid for the printing.
        std::fprintf(stderr, "vesk-designer: %s\nTry 'vesk-designer %s--help'.\n", Error.what(),
                     Command ? (std::string(Command->Name) + " ").c_str() : "");
        return 2;
    } catch (const std::exception& Error) {
        // Failures other than usage mistakes end with status 1, which lets a script tell the two
        // apart.
        std::fprintf(stderr, "vesk-designer: %s\n", Error.what());
        return 1;
    }
}
