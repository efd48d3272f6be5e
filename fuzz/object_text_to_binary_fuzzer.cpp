// The text compiler fed with arbitrary texts: a malformed one raises EParserError and nothing
// else; a text that compiles gives a stream that the printer accepts, and the printed text
// compiles to a stream that prints the same text and compiles to the very same bytes again. The
// first stream may differ from the second only where a byte string spells UTF-8: it comes back
// as the wide string it spells.
#include "vesk/components/Exception.h"
#include "vesk/components/TextForm.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vesk;

namespace {

std::string Compile(const std::string& Text) {
    TStringStream Input(Text), Output;
    ObjectTextToBinary(Input, Output);
    return Output.DataString();
}

std::string Print(const std::string& Binary) {
    TStringStream Input(Binary), Output;
    ObjectBinaryToText(Input, Output);
    return Output.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string Binary;
    try {
        Binary = Compile(std::string(reinterpret_cast<const char*>(Data), Size));
    } catch (const EParserError&) {
        return 0;
    }
    std::string Printed = Print(Binary);
    std::string Again = Compile(Printed);
    if (Print(Again) != Printed || Compile(Print(Again)) != Again) abort();
    return 0;
}
