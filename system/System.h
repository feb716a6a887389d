// The thin layer over the runtime: memory with a process-wide budget, buffered
// binary files, big-endian integers on files, a square root and termination.
// Every multi-byte integer on a file is big-endian; this is the one place that
// says so.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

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

// The budget that AllocateBlock draws on: 1 GiB unless code sets another.
// It bounds what any input file can make the process allocate.
constexpr std::uint64_t DefaultMemoryBudget = std::uint64_t(1) << 30;
void SetMemoryBudget(std::uint64_t bytes);
std::uint64_t MemoryBudget();
// Bytes currently held through AllocateBlock.
std::uint64_t MemoryInUse();

// Formats into a caller's buffer of bufferSize bytes, always zero-terminated;
// a longer text is cut at bufferSize - 1 characters.
void FormatText(char* buffer, std::size_t bufferSize, const char* format, std::va_list arguments);

// Flushes and closes every open stream and ends the program with status.
[[noreturn]] void Terminate(int status);

// "rb" or "wb+"; none when the file cannot be opened.
FileHandle FileOpen(const char* name, const char* mode);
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

// 0 to 255, or -1 at end of file or on a read error.
int FileGetByte(FileHandle file);
// Big-endian; a byte missing at end of file counts as 0xFF.
std::uint32_t FileGetU16(FileHandle file);
std::uint32_t FileGetU32(FileHandle file);
void FilePutByte(FileHandle file, std::uint32_t value);
// Writes bits 15..0, high byte first; higher bits are dropped.
void FilePutU16(FileHandle file, std::uint32_t value);
void FilePutU32(FileHandle file, std::uint32_t value);

// The correctly rounded single-precision square root.
float SquareRoot(float value);
