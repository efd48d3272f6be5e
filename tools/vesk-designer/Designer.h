#pragma once
// vesk-designer: the commands, and what they share: the packages a command loads, and the
// options it was given.
#include <vesk/VESKUnit.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::designer {

// A command line that asks for something the command does not offer: told with the command's
// usage, exit status 2.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TArguments {
    std::vector<std::string> Packages; // --package, in the order given
    std::string Output;                // --output, of palette
    std::vector<std::string> Words;    // after the command's name
};

// The packages of a command, loaded in order and unloaded when it ends.
class TLoadedPackages {
public:
    explicit TLoadedPackages(const std::vector<std::string>& Paths);
    const std::vector<std::unique_ptr<TPackage>>& All() const { return FPackages; }
    // The palette bitmap of a class, from the first package that carries one.
    std::optional<std::span<const uint8_t>> BitmapOf(const TClass& Class) const;

private:
    std::vector<std::unique_ptr<TPackage>> FPackages;
};

int Palette(const TArguments& Arguments);
int Info(const TArguments& Arguments);
int New(const TArguments& Arguments);
int Add(const TArguments& Arguments);
int Set(const TArguments& Arguments);
int Show(const TArguments& Arguments);

// "A, B and C" of a list of choices.
std::string Choices(const std::vector<std::string>& Names);

} // namespace vesk::designer
