#pragma once
// Running vesk-designer as a person does, to its end: its exit status, what it printed and what
// it said on standard error.
#include <string>
#include <vector>

namespace vesk::test {

struct TDesignerRun {
    int Status;
    std::string Out;
    std::string Err;
};

TDesignerRun Designer(const std::vector<std::string>& Arguments);

// A path in the test's own folder (the desktop's).
std::string TestFile(const std::string& Name);
std::string ReadWhole(const std::string& Path);

// --package and the path of one of the built packages.
std::vector<std::string> WithPackage(const std::string& Name, std::vector<std::string> Arguments);
std::string PackagePath(const std::string& Name);

} // namespace vesk::test
