// The thin layer over the runtime: memory with a process-wide budget, buffered
// binary files and memory read or written as files, big-endian integers on
// files, a square root and termination.
// Every multi-byte integer on a file is big-endian; this is the one place that
// says so.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quadwise {

// The text of every failure for want of memory, in a stage or a stream. It is
// one object, so that a caller tells such a failure by its address, never by
// comparing words.
extern const char OutOfMemory[];

using FileHandle = std::FILE*;

// Called first by the entry point; nothing to do on this platform.
void StartUp();

// Uninitialised storage, or none when the request would take the memory in use
// over the budget (or the runtime has no memory left).
void* AllocateBlock(std::uint32_t size);
// Returns a block from AllocateBlock; none is ignored.
void ReleaseBlock(void* block);
// The block grown or shrunk to size, its contents kept up to the smaller size;
// it may move. None when that would go over the budget, and block is then
// untouched. A block of none is allocated afresh.
void* ResizeBlock(void* block, std::uint32_t size);

// The budget that AllocateBlock draws on unless code sets another. It bounds
// what any input file can make the process allocate: 1 GiB for the whole
// process, less 16 MiB for the program image, the stacks and stdio buffers.
// Every thread draws on it, and may release what another allocated.
constexpr std::uint64_t DefaultMemoryBudget = (std::uint64_t(1) << 30) - (std::uint64_t(16) << 20);
void SetMemoryBudget(std::uint64_t bytes);
std::uint64_t MemoryBudget();
// Bytes currently held through AllocateBlock, the runtime's block headers included.
std::uint64_t MemoryInUse();

// Formats into a caller's buffer of bufferSize bytes, always zero-terminated;
// a longer text is cut at bufferSize - 1 characters.
void FormatText(char* buffer, std::size_t bufferSize, const char* format, std::va_list arguments);

// Flushes and closes every open stream and ends the program with status.
[[noreturn]] void Terminate(int status);

// "rb" or "wb+"; none when the file cannot be opened.
FileHandle FileOpen(const char* name, const char* mode);
// size bytes at data read as a file, seekable; the bytes must outlive the
// handle. None when the runtime cannot make the stream.
FileHandle MemoryOpenForReading(const void* data, std::size_t size);
// A file whose bytes go into bytes (emptied first): writing past the end
// grows them, writing after a seek back overwrites, and the length is the
// furthest byte written. bytes must outlive the handle; FileClose flushes.
FileHandle MemoryOpenForWriting(std::vector<std::uint8_t>& bytes);
// Flushes and closes; 1 when everything reached the file, 0 on a write or close error.
int FileClose(FileHandle file);
// Seeks relative to the current position; 1 on success, 0 when the file cannot seek there.
int FileSeek(FileHandle file, std::int32_t offset);
std::size_t FileRead(FileHandle file, void* buffer, std::size_t count);
std::size_t FileWrite(FileHandle file, const void* buffer, std::size_t count);
// 1 once a read or write on the file has failed.
int FileHasError(FileHandle file);
// 1 once a read has met the end of the file (cleared by a seek).
int FileAtEnd(FileHandle file);
// The length in bytes of a regular file or of memory; -1 for anything else
// or when it cannot be told.
std::int64_t FileLength(FileHandle file);
// The byte offset of the next read or write, or -1 when it cannot be told.
std::int64_t FilePosition(FileHandle file);
// 1 when both names lead to one existing file (same device and inode, so other
// spellings of a path and hard links count); 0 otherwise, including when
// either does not exist.
int SameFile(const char* nameA, const char* nameB);

// The byte calls below run once per byte of every point, edge and face read
// or written; they are defined here to be inlined. They use the unlocked
// character calls: the program is single-threaded.

// 0 to 255, or -1 at end of file or on a read error.
inline int FileGetByte(FileHandle file) {
    int c = getc_unlocked(file);
    return c == EOF ? -1 : c;
}

// Big-endian; a byte missing at end of file counts as 0xFF.
inline std::uint32_t FileGetU16(FileHandle file) {
    std::uint32_t high = std::uint32_t(FileGetByte(file)) & 0xFF;
    std::uint32_t low = std::uint32_t(FileGetByte(file)) & 0xFF;
    return (high << 8) | low;
}

inline std::uint32_t FileGetU32(FileHandle file) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | (std::uint32_t(FileGetByte(file)) & 0xFF);
    }
    return value;
}

inline void FilePutByte(FileHandle file, std::uint32_t value) {
    putc_unlocked(int(value & 0xFF), file);
}

// Writes bits 15..0, high byte first; higher bits are dropped.
inline void FilePutU16(FileHandle file, std::uint32_t value) {
    FilePutByte(file, value >> 8);
    FilePutByte(file, value);
}

inline void FilePutU32(FileHandle file, std::uint32_t value) {
    FilePutByte(file, value >> 24);
    FilePutByte(file, value >> 16);
    FilePutByte(file, value >> 8);
    FilePutByte(file, value);
}

// The correctly rounded single-precision square root: the root of the value
// widened to double, rounded once to single. Inlined, as it runs for every side
// of every face.
inline float SquareRoot(float value) {
    return float(std::sqrt(double(value)));
}

} // namespace quadwise
