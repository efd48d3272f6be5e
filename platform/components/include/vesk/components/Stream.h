#pragma once

// Byte streams in the classic component-framework style: a position, a size, and reads that may
// come up short. The component stream reader and writer work on any TStream; TMemoryStream and
// TStringStream hold their bytes in memory. A stream may hold NUL bytes anywhere.

#include "vesk/Export.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class VESK_API TStream {
public:
    virtual ~TStream();

    // Reads up to Count bytes from the position; returns how many were read (0 at the end).
    virtual size_t Read(void* Buffer, size_t Count) = 0;
    // Writes Count bytes at the position; returns how many were written.
    virtual size_t Write(const void* Buffer, size_t Count) = 0;
    // Moves the position and returns the new one; a position before the start raises Exception.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t Position() const { return CurrentPosition(); }
    void SetPosition(int64_t Position) { Seek(Position, soBeginning); }
    int64_t Size() const { return CurrentSize(); }

    // As Read and Write, but all or nothing: a short read raises EReadError "Stream read error",
    // a short write EFilerError "Stream write error".
    void ReadBuffer(void* Buffer, size_t Count);
    void WriteBuffer(const void* Buffer, size_t Count);

    // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
    int64_t CopyFrom(TStream& Source, int64_t Count);

protected:
    virtual int64_t CurrentPosition() const = 0;
    virtual int64_t CurrentSize() const = 0;
};

class VESK_API TMemoryStream : public TStream {
public:
    size_t Read(void* Buffer, size_t Count) override;
    size_t Write(const void* Buffer, size_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    const char* Memory() const { return Bytes.data(); }
    // Empties the stream and moves the position to 0.
    void Clear();
    // Cuts or zero-extends the bytes; the position moves back to the new end if it lay beyond.
    void SetSize(int64_t NewSize);

protected:
    int64_t CurrentPosition() const override { return Pos; }
    int64_t CurrentSize() const override { return static_cast<int64_t>(Bytes.size()); }

    std::string Bytes;
    int64_t Pos = 0;
};

class VESK_API TStringStream : public TMemoryStream {
public:
    // The stream starts holding Data, positioned at its start.
    explicit TStringStream(std::string Data = {});
    // All the bytes of the stream, whatever the position.
    std::string DataString() const { return Bytes; }
};

} // namespace vesk
