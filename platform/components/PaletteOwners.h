#pragma once
// Who put what on the palette and in the class registry: while the loader runs a package's
// Register, what it adds is that package's, so that unloading the package takes it off again,
// but nothing that another loaded package, or the host itself, put there too.
namespace vesk {

// Names the package whose registration runs, for the scope's life (scopes do not nest).
class TRegistrationScope {
public:
    explicit TRegistrationScope(const void* Package);
    ~TRegistrationScope();
    TRegistrationScope(const TRegistrationScope&) = delete;
    TRegistrationScope& operator=(const TRegistrationScope&) = delete;
};

// Takes off the palette and out of the class registry what Package alone put there.
void ForgetRegistrations(const void* Package) noexcept;

} // namespace vesk
