/*
 * Turns received lists and raw blocks into one-line texts, with a checksum that lets sender and
 * receiver compare a block by eye.
 */
#include "Describe.h"

#include <cstdio>

namespace chat {

std::string Joined(const vesk::TStrings& Strings) {
    std::string Text;
    for (int I = 0; I < Strings.Count(); ++I) Text += (I ? ", " : "") + Strings[I];
    return Text;
}

// FNV-1a: enough to show that a block arrived unchanged.
static uint32_t Checksum(std::string_view Bytes) {
    uint32_t Hash = 2166136261u;
    for (unsigned char Byte : Bytes) Hash = (Hash ^ Byte) * 16777619u;
    return Hash;
}

std::string BlockSummary(const vesk::TVESKBuffer& Record) {
    char Text[100];
    // The kind's length is passed along because a view need not end in a zero byte; snprintf cuts
    // a longer text to fit.
    std::snprintf(Text, sizeof Text, "%d bytes of '%.*s', checksum %08x", Record.DataSize,
                  static_cast<int>(Record.DataKind.View().size()), Record.DataKind.View().data(),
                  Checksum(Record.Payload()));
    return Text;
}

} // namespace chat
