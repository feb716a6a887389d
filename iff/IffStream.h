// An IFF FORM read or written through one open file: a byte counter for the
// innermost open chunk and a stack with the counters of the enclosing ones.
// Counters are signed 32-bit and wrap like the 32-bit machine the format was
// made for; all their arithmetic is done unsigned.
#pragma once

#include "mesh/ValueStack.h"
#include "system/System.h"

#include <cstdarg>
#include <cstdint>

namespace quadwise {

// One unit of a FRACT, the file's signed 16.16 fixed-point number: 2^-16, exact
// in double precision.
constexpr double FractUnit = 1.0 / 65536.0;

// A four-character code, first character in the most significant byte.
constexpr std::uint32_t FourCC(const char (&id)[5]) {
    return (std::uint32_t(std::uint8_t(id[0])) << 24) | (std::uint32_t(std::uint8_t(id[1])) << 16) |
           (std::uint32_t(std::uint8_t(id[2])) << 8) | std::uint32_t(std::uint8_t(id[3]));
}

class IffStream {
  public:
    ValueStack<std::int32_t> chunkStack; // counters of the enclosing levels
    FileHandle file = nullptr;
    const char* error = nullptr; // the first recorded failure wins
    // What the first failure was: the memory budget ran out, the file ends
    // before its chunks do, or anything else.
    enum class ErrorKind { None, Memory, Damaged, Other };
    ErrorKind errorKind = ErrorKind::None;
    // Reading: bytes not yet consumed at the innermost level (may go negative).
    // Writing: bytes written so far into the innermost open body.
    std::int32_t chunkBytes = 0;
    std::uint32_t chunkId = 0; // reading: the ID of the last chunk header
    // Reading: the size of the last chunk header as the file gives it, before
    // rounding; and the length of the file, -1 when it cannot be told.
    std::uint32_t declaredSize = 0;
    std::int64_t fileLength = -1;
    // Levels entered while the chunk stack could not grow; leaving them pops nothing.
    std::int32_t unpushedLevels = 0;
    // Writing: set at the first short write, failed seek or failed close.
    int writeFailed = 0;
    int failureCode = 0;      // the errno of that first failure
    char errorText[128] = {}; // a formatted error text lives here

    IffStream() = default;
    IffStream(const IffStream&) = delete;
    IffStream& operator=(const IffStream&) = delete;
    ~IffStream();

    // Closes the file if it is open; 1 unless closing reported a write error.
    int Close();
    // Records text unless a text is recorded already. The text must outlive
    // the stream: a constant, or the stream's own errorText.
    void SetError(const char* text, ErrorKind kind = ErrorKind::Other);
    // Formats into errorText and records it, unless a text is recorded already.
    void SetErrorFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // As SetErrorFormat, for a file that ends before its chunks do.
    void SetDamagedFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Reading. OpenForm gives the FORM type, or 0 for a file that cannot be
    // opened or does not begin with "FORM" (records no error). End of file is
    // never an error: missing bytes read as 0xFF.
    std::uint32_t OpenForm(const char* fileName);
    // As OpenForm on a stream already open (a file or memory), which the
    // IffStream closes; none is a file that cannot be opened.
    std::uint32_t OpenForm(FileHandle opened);
    // Reads a chunk header and opens its level; the ID, also kept in chunkId.
    std::uint32_t EnterChunk();
    // Skips what is left of the chunk and returns to the enclosing level.
    void LeaveChunk();
    // Moves count bytes from the current position, backwards when negative. On
    // an input that cannot seek (a pipe) it reads forward instead, and records
    // "Cannot seek back in the input; read it from a file" for a move back.
    void Skip(std::int32_t count);
    void SkipRest();
    // 0..255, or -1 at end of file.
    int ReadByte();
    std::uint32_t ReadU16();
    std::uint32_t ReadU32();
    // A signed 16.16 fixed-point value rounded to the nearest float.
    float ReadFract();
    // Counts the full count; returns the bytes actually read.
    std::int32_t ReadBytes(void* buffer, std::int32_t count);
    // As ReadBytes, with the bytes past the end of the file set to 0xFF, as the
    // scalar reads give them: a table read a block at a time holds the same
    // values as one read value by value. Returns the bytes actually read.
    std::int32_t ReadBlock(std::uint8_t* buffer, std::int32_t count);
    // 1 once a read has met the end of the file since the last seek.
    int AtEnd() const;
    // 1 when a body of size bytes starting at the current position would run
    // past the end of the file.
    int EndsPastFile(std::uint32_t size) const;

    // Writing. CreateForm writes the 12-byte FORM header with a placeholder size;
    // 0 when the file cannot be created.
    int CreateForm(const char* fileName, std::uint32_t formType);
    // As CreateForm on a stream already open for writing and reading (a file
    // or memory), which FinishForm closes; none is a file that cannot be
    // created, its reason in errno.
    int CreateForm(FileHandle opened, std::uint32_t formType);
    void BeginChunk(std::uint32_t id);
    // Pads the body to even length and patches the chunk size.
    void EndChunk();
    void PadEven();
    void WriteU16(std::uint32_t value);
    void WriteU32(std::uint32_t value);
    void WriteBytes(const void* buffer, std::int32_t count);
    // Pads the FORM, patches its size and closes the file. 1 when every byte
    // reached the file; 0 after any write, seek or close failure.
    int FinishForm();

  private:
    void RecordFormat(ErrorKind kind, const char* format, std::va_list arguments);
    void NoteWriteFailure();
    void SeekForWriting(std::int32_t offset);
    // Saves the enclosing counter; records "Out of memory" when the stack cannot grow.
    int PushLevel(std::int32_t enclosing);
    std::int32_t PopLevel();
};

// A FRACT's 32 bits as the nearest float: exact in double, then one rounding.
inline float FractValue(std::uint32_t bits) {
    return float(double(std::int32_t(bits)) * FractUnit);
}

// Big-endian values in a block of bytes that is read or written at once.
inline std::uint32_t BlockU16(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 8) | std::uint32_t(bytes[1]);
}
inline std::uint32_t BlockU32(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}
// Bits 15..0 of value; higher bits are dropped, as WriteU16 drops them.
inline void PutBlockU16(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = std::uint8_t(value >> 8);
    bytes[1] = std::uint8_t(value);
}
inline void PutBlockU32(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = std::uint8_t(value >> 24);
    bytes[1] = std::uint8_t(value >> 16);
    bytes[2] = std::uint8_t(value >> 8);
    bytes[3] = std::uint8_t(value);
}

// Size rounded up to even in unsigned 32-bit arithmetic: 0xFFFFFFFF gives 0.
constexpr std::uint32_t RoundUpEven(std::uint32_t size) {
    return (size + 1) & ~std::uint32_t(1);
}

// a - b and a + b on wrapping signed 32-bit counters.
constexpr std::int32_t WrapSubtract(std::int32_t a, std::uint32_t b) {
    return std::int32_t(std::uint32_t(a) - b);
}
constexpr std::int32_t WrapAdd(std::int32_t a, std::uint32_t b) {
    return std::int32_t(std::uint32_t(a) + b);
}

// The scalar reads and writes run for every value of every point, edge and
// face; they are defined here to be inlined.

inline int IffStream::ReadByte() {
    chunkBytes = WrapSubtract(chunkBytes, 1);
    return FileGetByte(file);
}

inline std::uint32_t IffStream::ReadU16() {
    chunkBytes = WrapSubtract(chunkBytes, 2);
    return FileGetU16(file);
}

inline std::uint32_t IffStream::ReadU32() {
    chunkBytes = WrapSubtract(chunkBytes, 4);
    return FileGetU32(file);
}

inline float IffStream::ReadFract() {
    chunkBytes = WrapSubtract(chunkBytes, 4);
    return FractValue(FileGetU32(file));
}

inline void IffStream::WriteU16(std::uint32_t value) {
    FilePutU16(file, value);
    chunkBytes = WrapAdd(chunkBytes, 2);
}

inline void IffStream::WriteU32(std::uint32_t value) {
    FilePutU32(file, value);
    chunkBytes = WrapAdd(chunkBytes, 4);
}

} // namespace quadwise
