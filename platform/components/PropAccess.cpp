/*
 * Holds the fallback for each operation on a property, whatever its kind. Every accessor here ends
 * in the same exception, so a call that does not fit the property's kind stops at once instead of
 * yielding a made-up value.
 */
#include "vesk/components/PropAccess.h"

#include <stdexcept>

namespace vesk::detail {

// Streaming code switches on the kind before it calls; reaching one of these is a bug there.
namespace {
// Being noreturn, it lets the functions below that have a result, even a reference, do without a
// return statement. It raises a logic_error because the fault lies in the calling code and not in
// the stream.
[[noreturn]] void WrongKind() {
    throw std::logic_error("property accessed as another kind");
}
} // namespace

TPropAccess::~TPropAccess() = default;
// The bounds refuse as well: a default of 0 could be taken for a real limit.
int64_t TPropAccess::MinValue() const {
    WrongKind();
}
int64_t TPropAccess::MaxValue() const {
    WrongKind();
}
int64_t TPropAccess::GetInteger(const TPersistent&) const {
    WrongKind();
}
void TPropAccess::SetInteger(TPersistent&, int64_t) const {
    WrongKind();
}
std::span<const std::string_view> TPropAccess::ValueNames() const {
    WrongKind();
}
double TPropAccess::GetFloat(const TPersistent&) const {
    WrongKind();
}
void TPropAccess::SetFloat(TPersistent&, double) const {
    WrongKind();
}
std::string TPropAccess::GetString(const TPersistent&) const {
    WrongKind();
}
void TPropAccess::SetString(TPersistent&, std::string) const {
    WrongKind();
}
std::u16string TPropAccess::GetWideString(const TPersistent&) const {
    WrongKind();
}
void TPropAccess::SetWideString(TPersistent&, std::u16string) const {
    WrongKind();
}
// The two overloads differ in constness, so a const owner gives out only a const object.
const TPersistent& TPropAccess::GetObject(const TPersistent&) const {
    WrongKind();
}
TPersistent& TPropAccess::GetObject(TPersistent&) const {
    WrongKind();
}
TComponent* TPropAccess::GetComponent(const TPersistent&) const {
    WrongKind();
}
bool TPropAccess::SetComponent(TPersistent&, TComponent*) const {
    WrongKind();
}
const TClass& TPropAccess::ComponentClass() const {
    WrongKind();
}
std::string TPropAccess::GetMethodName(const TPersistent&) const {
    WrongKind();
}
bool TPropAccess::SetMethod(TPersistent&, TObject&, const TMethodInfo&) const {
    WrongKind();
}
void TPropAccess::ClearMethod(TPersistent&) const {
    WrongKind();
}

TMethodAccess::~TMethodAccess() = default;
TFieldAccess::~TFieldAccess() = default;

} // namespace vesk::detail
