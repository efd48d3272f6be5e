// A package that goes wrong: built without Register (NO_REGISTER), or with a Register that puts a
// component on the palette and a class of its own in the registry and then fails.
#include <vesk/VESKUnit.h>
#include <vesk/components/PackageImage.h>

namespace {

class TStray : public vesk::TComponent {
public:
    using TComponent::TComponent;
    static const vesk::TClass& ClassInfo() {
        static const vesk::TClass Class = vesk::TClass::Of<TStray, vesk::TComponent>("TStray");
        return Class;
    }
    const vesk::TClass& ClassType() const override { return ClassInfo(); }
};

} // namespace

VESK_PACKAGE_EXPORT void Initialize() {}
VESK_PACKAGE_EXPORT void Finalize() {}
#ifndef NO_REGISTER
VESK_PACKAGE_EXPORT void Register() {
    vesk::RegisterComponents("kvr", {&vesk::TVESKServer::ClassInfo(), &TStray::ClassInfo()});
    vesk::RegisterComponents("faulty", {&vesk::TVESKClient::ClassInfo()});
    throw vesk::Exception("the registration failed half way");
}
#endif
