#pragma once
// How the tests and their scripted client put arbitrary bytes into a line of words: every byte that
// is not a plain printable character, and '%' and '=', becomes %XX.
#include <string>
#include <string_view>

namespace vesk::test {

std::string Escape(std::string_view Value);
std::string Unescape(std::string_view Text);

} // namespace vesk::test
