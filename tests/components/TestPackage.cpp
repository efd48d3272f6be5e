// A package for the loader's tests: records its entry points in the environment, where the
// test can see them, and puts one component on the palette page "tests".
#include "vesk/components/Component.h"
#include "vesk/components/Palette.h"

#include <cstdlib>
#include <string>

namespace {

class TPackagedThing : public vesk::TComponent {
public:
    using TComponent::TComponent;
    static const vesk::TClass& ClassInfo() {
        static const vesk::TClass Class =
            vesk::TClass::Of<TPackagedThing, vesk::TComponent>("TPackagedThing");
        return Class;
    }
    const vesk::TClass& ClassType() const override { return ClassInfo(); }
};

void Record(const char* Step) {
    const char* Before = std::getenv("VESK_TEST_PACKAGE_STEPS");
    std::string Steps = Before ? Before : "";
#if defined(_WIN32)
    _putenv_s("VESK_TEST_PACKAGE_STEPS", (Steps + Step + ";").c_str());
#else
    setenv("VESK_TEST_PACKAGE_STEPS", (Steps + Step + ";").c_str(), 1);
#endif
}

} // namespace

extern "C" {
void Initialize() {
    Record("Initialize");
}
void Register() {
    Record("Register");
    vesk::RegisterComponents("tests", {&TPackagedThing::ClassInfo()});
}
void Finalize() {
    Record("Finalize");
}
}
