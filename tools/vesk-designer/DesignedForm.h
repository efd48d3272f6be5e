#pragma once
// A form file open in the designer: its root and the components it owns, all in design mode, so
// that none of them has a window, registers a name or sends anything.
#include <vesk/VESKUnit.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vesk::designer {

// A new root of a component class that the class registry knows (or TComponent), named Name.
std::unique_ptr<TComponent> NewRoot(const std::string& ClassName, const std::string& Name);
// Reads the form file into a root of the class its first line names.
std::unique_ptr<TComponent> ReadDesignedForm(const std::filesystem::path& Path);
// Writes the form over the file, whole or not at all.
void WriteDesignedForm(const TComponent& Root, const std::filesystem::path& Path);

// A component of a class on the palette, owned by Root and named Name.
void AddComponent(TComponent& Root, const std::string& ClassName, const std::string& Name);
// Sets a property of the root or of a component it owns, from its text: "Client.TimeOut",
// "5000". An event takes the name of one of the root's published methods, a component property
// the name of a component of the form, a string list its lines. Raises an Exception that names
// the choices when the component, the property or the value is not one of them.
void SetProperty(TComponent& Root, const std::string& Path, const std::string& Value);

} // namespace vesk::designer
