// A package that registers a class of its own and tells what its framework's registry holds.
#include <vesk/components/Components.h>

namespace {

class TProbe : public vesk::TComponent {
public:
    using TComponent::TComponent;
    static const vesk::TClass& ClassInfo() {
        static const vesk::TClass Class = vesk::TClass::Of<TProbe, vesk::TComponent>("TProbe");
        return Class;
    }
    const vesk::TClass& ClassType() const override { return ClassInfo(); }
};

} // namespace

extern "C" {
void Initialize() {}
void Register() {
    vesk::RegisterClass<TProbe>();
}
void Finalize() {}
// The metaclass that the package's registry finds under Name.
const vesk::TClass* ProbeGetClass(const char* Name) {
    return vesk::GetClass(Name);
}
}
