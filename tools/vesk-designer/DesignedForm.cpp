/*
 * Makes, reads and writes the root component of a form file. Reading finds the root's class in the
 * first words of the text, makes an empty root of that class in design mode, and has ReadForm fill
 * it; a new form takes the same path to its root but is given a name. Classes come from the
 * registry, so the packages that register them have to be loaded first. Writing goes through a
 * second file that then takes the place of the form. Failures leave as exceptions.
 */
#include "DesignedForm.h"

#include "Designer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vesk::designer {

namespace {

bool SameName(std::string_view A, std::string_view B) {
    // Both ends are given, so texts of different length are unequal and neither is read past its
    // end. The casts are needed because tolower is undefined for negative char values.
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
        return std::tolower(static_cast<unsigned char>(X)) ==
               std::tolower(static_cast<unsigned char>(Y));
    });
}

std::vector<std::string> ComponentClassNames() {
    std::vector<std::string> Names = {"TComponent"};
    for (const TClass* Class : RegisteredClasses())
        if (Class->InheritsFrom(TComponent::ClassInfo())) Names.push_back(Class->Name());
    return Names;
}

const TClass& RootClass(const std::string& Name) {
    // Answered before the registry is asked, so a plain TComponent root needs no package.
    if (SameName(Name, "TComponent")) return TComponent::ClassInfo();
    const TClass* Class = GetClass(Name);
    if (Class == nullptr || !Class->InheritsFrom(TComponent::ClassInfo()))
        throw Exception("Class " + Name +
                        " is not a component class that is known; the known ones are " +
                        Choices(ComponentClassNames()));
    return *Class;
}

// "object Name: TClass", or inherited or inline, on the first line that is not blank.
std::string ClassOfFirstObject(const std::filesystem::path& Path, const std::string& Text) {
    std::istringstream Lines(Text);
    std::string Word, Name, Class;
    // "object Main: TForm" splits into "object", "Main:" and "TForm". With a blank before the
    // colon the third word is ":" itself, and the class is the word after it.
    Lines >> Word >> Name >> Class;
    if ((Word != "object" && Word != "inherited" && Word != "inline") || Name.empty() ||
        (Name.back() != ':' && Class != ":")) {
        throw Exception(Path.string() +
                        " is not a form file: it does not begin with object NAME: CLASS");
    }
    if (Class == ":") Lines >> Class;
    return Class;
}

} // namespace

std::unique_ptr<TComponent> NewRoot(const std::string& ClassName, const std::string& Name) {
    const TClass& Class = RootClass(ClassName);
    // No owner is passed in either case, so the unique_ptr alone owns the root.
    std::unique_ptr<TComponent> Root(&Class == &TComponent::ClassInfo()
                                         ? new TComponent(nullptr)
                                         : dynamic_cast<TComponent*>(Class.Create(nullptr)));
    // Design mode is set before the name and before anything is read into the root, so that
    // whatever follows finds it designing.
    Root->SetDesigning(true);
    Root->SetName(Name);
    return Root;
}

std::unique_ptr<TComponent> ReadDesignedForm(const std::filesystem::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    if (!File) throw Exception("Cannot read " + Path.string() + ": " + std::strerror(errno));
    std::string Text{std::istreambuf_iterator<char>(File), {}};
    std::unique_ptr<TComponent> Root = NewRoot(ClassOfFirstObject(Path, Text), "");
    ReadForm(Text, *Root);
    return Root;
}

void WriteDesignedForm(const TComponent& Root, const std::filesystem::path& Path) {
    // The text is complete before a file is touched, so an exception here leaves the disk as it
    // was.
    std::string Text = WriteForm(Root);
    std::filesystem::path Temporary = Path;
    // Added to the full name, "Main.dfm" becoming "Main.dfm.new", which keeps it in the same
    // directory and so lets the rename stay within one file system.
    Temporary += ".new";
    {
        std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
        File << Text;
        // Closing flushes the last bytes, so a full disk shows in the test below and not in a
        // destructor that would hide it.
        File.close();
        if (!File)
            throw Exception("Cannot write " + Temporary.string() + ": " + std::strerror(errno));
    }
    // Reached only when all the text was written; until then the old form is untouched.
    std::filesystem::rename(Temporary, Path);
}

} // namespace vesk::designer
