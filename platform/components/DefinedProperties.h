#pragma once
// The filers that the component streams hand to DefineProperties: one that writes each datum
// with data under its dotted name, and one that finds the datum a stream names.
#include "vesk/components/Filer.h"

#include <string>

namespace vesk {

class TDefinedWriter final : public TFiler {
public:
    // Prefix is the dotted path of the object ("Font."), empty for a component.
    TDefinedWriter(TWriter& Writer, TStream& Output, std::string Prefix)
        : Writer(Writer), Output(Output), Prefix(std::move(Prefix)) {}

    // Raises EFilerError when Write writes anything but one value.
    void DefineProperty(std::string_view Name, const TReaderProc& Read, const TWriterProc& Write,
                        bool HasData) override;
    void DefineBinaryProperty(std::string_view Name, const TStreamProc& Read,
                              const TStreamProc& Write, bool HasData) override;

private:
    TWriter& Writer;
    TStream& Output;
    std::string Prefix;
};

class TDefinedFinder final : public TFiler {
public:
    explicit TDefinedFinder(std::string_view Name) : Name(Name) {}

    void DefineProperty(std::string_view Name, const TReaderProc& Read, const TWriterProc& Write,
                        bool HasData) override;
    void DefineBinaryProperty(std::string_view Name, const TStreamProc& Read,
                              const TStreamProc& Write, bool HasData) override;

    // What the datum of that name reads with: one of the two when it is defined, neither when
    // it is not.
    TReaderProc Read;
    TStreamProc ReadBinary;

private:
    std::string_view Name;
};

} // namespace vesk
