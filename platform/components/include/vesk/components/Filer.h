#pragma once
// Custom data: what a persistent class stores beyond its published properties, in a form of its
// own. The class overrides DefineProperties (calling its parent's) and names each datum there;
// the streams call it after the published properties, to write each datum that has data and to
// read each one a stream holds. A datum is stored by name like any property:
//
//   void TChart::DefineProperties(TFiler& Filer) {
//       TComponent::DefineProperties(Filer);
//       Filer.DefineProperty("Points", [this](TReader& R) { ReadPoints(R); },
//                            [this](TWriter& W) { WritePoints(W); }, !Points.empty());
//       Filer.DefineBinaryProperty("Icon", [this](TStream& S) { ReadIcon(S); },
//                                  [this](TStream& S) { WriteIcon(S); }, !Icon.empty());
//   }
#include "vesk/Export.h"
#include "vesk/components/Reader.h"
#include "vesk/components/Stream.h"
#include "vesk/components/Writer.h"

#include <functional>
#include <string_view>

namespace vesk {

class VESK_API TFiler {
public:
    using TReaderProc = std::function<void(TReader& Reader)>;
    using TWriterProc = std::function<void(TWriter& Writer)>;
    using TStreamProc = std::function<void(TStream& Stream)>;

    // Read reads exactly one value (a list counts as one) and Write writes exactly one; Write is
    // called only when HasData. Anything else is an error of the stream that names the datum.
    virtual void DefineProperty(std::string_view Name, const TReaderProc& Read,
                                const TWriterProc& Write, bool HasData) = 0;
    // A block of bytes, stored as a binary value ({hex} in the text form): Write fills an empty
    // stream, Read gets a stream that holds the block, positioned at its start.
    virtual void DefineBinaryProperty(std::string_view Name, const TStreamProc& Read,
                                      const TStreamProc& Write, bool HasData) = 0;

protected:
    ~TFiler() = default;
};

} // namespace vesk
