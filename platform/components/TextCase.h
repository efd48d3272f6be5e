#pragma once
// Name comparison as the framework does it for class, property, method and component names:
// ASCII letters compare without regard to case, every other byte exactly.
#include <string_view>

namespace vesk {

bool SameText(std::string_view A, std::string_view B);

// A Pascal-style identifier: a letter or '_', then letters, digits and '_'.
bool IsValidIdent(std::string_view Name);

} // namespace vesk
