// The text printer fed with arbitrary streams: a malformed one raises EReadError and nothing
// else; a stream that prints gives a text that compiles, and whose stream prints the same text.
#include "vesk/components/Exception.h"
#include "vesk/components/TextForm.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TStringStream Binary(std::string(reinterpret_cast<const char*>(Data), Size)), Text;
    try {
        ObjectBinaryToText(Binary, Text);
    } catch (const EReadError&) {
        return 0;
    }
    Text.SetPosition(0);
    TStringStream Compiled, Printed;
    ObjectTextToBinary(Text, Compiled);
    Compiled.SetPosition(0);
    ObjectBinaryToText(Compiled, Printed);
    if (Printed.DataString() != Text.DataString()) abort();
    return 0;
}
