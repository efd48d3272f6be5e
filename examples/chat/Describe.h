#pragma once
// How the chat programs print what they received.
#include <vesk/VESKUnit.h>

#include <string>

namespace chat {

// "milk, eggs, bread".
std::string Joined(const vesk::TStrings& Strings);
// "32768 bytes of 'pattern', checksum 5c0e1f2a".
std::string BlockSummary(const vesk::TVESKBuffer& Record);

} // namespace chat
