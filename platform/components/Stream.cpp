/*
 * Implements stream operations that insist on full counts on top of Read and Write, which may do
 * less, and a stream held in memory. The memory stream keeps one position for reading and writing,
 * so a caller must seek back before reading what it wrote.
 */
#include "vesk/components/Stream.h"

#include "vesk/components/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vesk {

TStream::~TStream() = default;

void TStream::ReadBuffer(void* Buffer, size_t Count) {
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, size_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) throw EFilerError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    // A count of 0 means the whole source from its start, wherever it stood; other counts copy
    // from its current position.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    char Chunk[16384];
    for (int64_t Left = Count; Left > 0;) {
        // 40000 bytes go as 16384, 16384 and 7232.
        size_t Part = static_cast<size_t>(std::min<int64_t>(Left, sizeof Chunk));
        Source.ReadBuffer(Chunk, Part);
        WriteBuffer(Chunk, Part);
        Left -= static_cast<int64_t>(Part);
    }
    return Count;
}

size_t TMemoryStream::Read(void* Buffer, size_t Count) {
    int64_t Left = CurrentSize() - Pos;
    // Seeking beyond the end is allowed, so Left may be negative; that reads as end of data.
    if (Left <= 0 || Count == 0) return 0;
    size_t Part = std::min(Count, static_cast<size_t>(Left));
    std::memcpy(Buffer, Bytes.data() + Pos, Part);
    Pos += static_cast<int64_t>(Part);
    return Part;
}

size_t TMemoryStream::Write(const void* Buffer, size_t Count) {
    if (Count == 0) return 0;
    size_t End = static_cast<size_t>(Pos) + Count;
    // Writing beyond the end grows the buffer and fills the gap with zeros.
    if (End > Bytes.size()) Bytes.resize(End);
    std::memcpy(Bytes.data() + Pos, Buffer, Count);
    Pos = static_cast<int64_t>(End);
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? Pos : CurrentSize();
    // Compares before adding, so neither a negative position nor an overflow can arise.
    if (Offset < -Base || Offset > INT64_MAX - Base)
        throw Exception("Stream position out of range");
    Pos = Base + Offset;
    return Pos;
}

void TMemoryStream::Clear() {
    Bytes.clear();
    Pos = 0;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0) throw Exception("Stream size out of range");
    Bytes.resize(static_cast<size_t>(NewSize));
    // Shrinking pulls the position back to the new end; growing leaves it.
    Pos = std::min(Pos, NewSize);
}

TStringStream::TStringStream(std::string Data) {
    Bytes = std::move(Data);
}

} // namespace vesk
