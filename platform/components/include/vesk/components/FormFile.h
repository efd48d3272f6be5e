#pragma once
// Form files: the text form of a root component and the components it owns, read into a given
// root or written out from one.
#include "vesk/Export.h"
#include "vesk/components/Component.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk {

// Reads Text into Root as ReadComponent does (csLoading during the read, children created by
// class and owned by their enclosing component, events bound to Root's published methods, then
// Loaded on every component). Raises EParserError or EReadError naming the line, EClassNotFound
// "Class TFoo not found on line N".
VESK_API void ReadForm(std::string_view Text, TComponent& Root);
// The same from a file; raises EFilerError when the file cannot be read.
VESK_API void ReadFormFile(const std::filesystem::path& Path, TComponent& Root);

VESK_API std::string WriteForm(const TComponent& Root);

} // namespace vesk
