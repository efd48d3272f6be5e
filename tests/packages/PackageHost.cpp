// A host program for the tests of packages across processes, told what to do by its arguments:
//   package_host hold PACKAGE...            loads the packages, says "loaded", and on a line of
//                                           its input unloads them, says "unloaded", and waits
//                                           for one more line
//   package_host login PACKAGE SESSION NAME loads the package, makes a client of its class,
//                                           logs in as NAME and says "login result=N"
#include <vesk/VESKUnit.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace vesk;

namespace {

void Say(const std::string& Line) {
    std::cout << Line << std::endl;
}

int Hold(int Count, char** Paths) {
    std::vector<std::unique_ptr<TPackage>> Loaded;
    for (int I = 0; I < Count; ++I) Loaded.push_back(LoadPackage(Paths[I]));
    Say("loaded");
    std::string Line;
    std::getline(std::cin, Line);
    Loaded.clear();
    Say("unloaded");
    std::getline(std::cin, Line);
    return 0;
}

int LogIn(const char* Path, const char* Session, const char* Name) {
    auto Package = LoadPackage(Path);
    std::unique_ptr<TPersistent> Made(FindClass("TVESKClient").Create(nullptr));
    auto& Client = dynamic_cast<TVESKClient&>(*Made);
    Client.SessionName = Session;
    Client.ClientName = Name;
    Client.SetActive(true);
    Say("login result=" + std::to_string(Client.LogIn("", 5000)));
    Made.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string Verb = argc > 1 ? argv[1] : "";
    try {
        if (Verb == "hold") return Hold(argc - 2, argv + 2);
        if (Verb == "login" && argc == 5) return LogIn(argv[2], argv[3], argv[4]);
    } catch (const Exception& E) {
        std::fprintf(stderr, "package_host: %s\n", E.Message().c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: package_host hold PACKAGE... | login PACKAGE SESSION NAME\n");
    return 2;
}
