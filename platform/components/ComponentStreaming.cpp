#include "components/ComponentStreaming.h"

#include "components/ComponentReader.h"

namespace vesk {

TComponent* ReadComponent(TStream& Stream, TComponent* Instance) {
    TComponentReader Reader(Stream);
    return Reader.ReadRoot(Instance);
}

} // namespace vesk
