// The text compiler fed with arbitrary texts: a malformed one raises EParserError and nothing
// else; a text that compiles gives a stream that the printer accepts and that prints back into
// text compiling to the very same bytes.
#include "vesk/components/Exception.h"
#include "vesk/components/TextForm.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TStringStream Text(std::string(reinterpret_cast<const char*>(Data), Size)), Binary;
    try {
        ObjectTextToBinary(Text, Binary);
    } catch (const EParserError&) {
        return 0;
    }
    Binary.SetPosition(0);
    TStringStream Printed, Again;
    ObjectBinaryToText(Binary, Printed);
    Printed.SetPosition(0);
    ObjectTextToBinary(Printed, Again);
    if (Again.DataString() != Binary.DataString()) abort();
    return 0;
}
