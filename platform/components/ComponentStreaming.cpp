/*
 * Reads through a plain TComponentReader, whose LineAt gives 0, so Fail reports byte offsets.
 */
#include "vesk/components/ComponentStreaming.h"

#include "ComponentReader.h"

namespace vesk {

TComponent* ReadComponent(TStream& Stream, TComponent* Instance) {
    TComponentReader Reader(Stream);
    return Reader.ReadRoot(Instance);
}

} // namespace vesk
