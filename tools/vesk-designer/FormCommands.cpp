// new, add, set and show: the form file commands, each reading the form in design mode, making
// its change, and writing the form back.
#include "DesignedForm.h"
#include "Designer.h"

#include <cstdio>
#include <filesystem>

namespace vesk::designer {

namespace {

// Count is the exact number of words after the command's name; options are not among them.
void Expect(const TArguments& Arguments, size_t Count, const char* Usage) {
    if (Arguments.Words.size() != Count) throw EUsage(std::string("usage: ") + Usage);
}

} // namespace

int New(const TArguments& Arguments) {
    if (Arguments.Words.size() < 2 || Arguments.Words.size() > 3)
        throw EUsage("usage: new FORMFILE ROOTCLASS [ROOTNAME]");
    // Declared ahead of the form in each of these commands, so it is destroyed after it: the
    // components are gone before the packages that hold their classes are unloaded.
    TLoadedPackages Packages(Arguments.Packages);
    const std::string& ClassName = Arguments.Words[1];
    // Without a name, the class name less its leading T serves: "TMainForm" gives "MainForm",
    // while "Form1" and a lone "T" stay as they are.
    std::string Name = Arguments.Words.size() == 3 ? Arguments.Words[2]
                       : ClassName.size() > 1 && (ClassName[0] == 'T' || ClassName[0] == 't')
                           ? ClassName.substr(1)
                           : ClassName;
    std::filesystem::path Path = Arguments.Words[0];
    // WriteDesignedForm replaces what is at the path, so an existing form has to be refused here.
    if (std::filesystem::exists(Path))
        throw Exception(Path.string() + " exists already; new makes a form file that is not there");
    WriteDesignedForm(*NewRoot(ClassName, Name), Path);
    return 0;
}

int Add(const TArguments& Arguments) {
    Expect(Arguments, 3, "add FORMFILE CLASS NAME");
    TLoadedPackages Packages(Arguments.Packages);
    auto Root = ReadDesignedForm(Arguments.Words[0]);
    AddComponent(*Root, Arguments.Words[1], Arguments.Words[2]);
    WriteDesignedForm(*Root, Arguments.Words[0]);
    return 0;
}

int Set(const TArguments& Arguments) {
    if (Arguments.Words.size() < 2) throw EUsage("usage: set FORMFILE NAME.PROPERTY=VALUE...");
    TLoadedPackages Packages(Arguments.Packages);
    auto Root = ReadDesignedForm(Arguments.Words[0]);
    // Assignments are made in order on the form in memory, and the file is written only after the
    // last one. If one of them fails, none reaches the file.
    for (size_t I = 1; I < Arguments.Words.size(); ++I) {
        const std::string& Assignment = Arguments.Words[I];
        // The first equals sign divides, so a value may hold more of them: "Client.Kind=a=b" sets
        // "a=b". Nothing after the sign means an empty value.
        size_t Equals = Assignment.find('=');
        if (Equals == std::string::npos)
            throw EUsage("'" + Assignment + "' is not NAME.PROPERTY=VALUE");
        SetProperty(*Root, Assignment.substr(0, Equals), Assignment.substr(Equals + 1));
    }
    WriteDesignedForm(*Root, Arguments.Words[0]);
    return 0;
}

int Show(const TArguments& Arguments) {
    Expect(Arguments, 1, "show FORMFILE");
    TLoadedPackages Packages(Arguments.Packages);
    // Prints the form as it would be written after a read, which need not match the file byte for
    // byte. The file itself is not changed.
    std::fputs(WriteForm(*ReadDesignedForm(Arguments.Words[0])).c_str(), stdout);
    return 0;
}

} // namespace vesk::designer
