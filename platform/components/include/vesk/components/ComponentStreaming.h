#pragma once
// A component and the components it owns, to any depth, in the classic binary component stream:
// "TPF0", then each component as its header (class and name), its stored properties in declared
// order, an end marker, its owned components, another end marker.
#include "vesk/Export.h"
#include "vesk/components/Component.h"
#include "vesk/components/Stream.h"

namespace vesk {

// Raises EFilerError when a value has no stream form (a name over 255 bytes, say).
VESK_API void WriteComponent(TStream& Stream, const TComponent& Instance);

// Reads into Instance, or, when it is null, into a new component of the class the stream names,
// made without owner, which the caller then owns. Owned components in the stream are created by
// their registered class and owned by the component that encloses them; an owned component of
// the same name and class that already exists is read into instead. Events bind by method name to
// the methods that the outermost component's class publishes. Every component read has csLoading
// until all are read, then Loaded, outermost first. Raises EReadError naming the offset,
// EClassNotFound for an unregistered class; a component created by a failed read is freed.
VESK_API TComponent* ReadComponent(TStream& Stream, TComponent* Instance);

} // namespace vesk
