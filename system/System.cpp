// Memory, files and arithmetic over the C runtime. Files use the unlocked
// character calls: the program is single-threaded and reads and writes a byte
// at a time in its hot loops.
#include "system/System.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <malloc.h>

namespace {

std::uint64_t budget = DefaultMemoryBudget;
std::uint64_t inUse = 0;

} // namespace

void StartUp() {}

void* AllocateBlock(std::uint32_t size) {
    // The runtime rounds every block up; the budget counts what it really holds,
    // and malloc_usable_size gives the same figure back at release.
    if (size > budget || inUse > budget - size) {
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        return nullptr;
    }
    std::uint64_t held = malloc_usable_size(block);
    if (held > budget - inUse) {
        std::free(block);
        return nullptr;
    }
    inUse += held;
    return block;
}

void ReleaseBlock(void* block) {
    if (block == nullptr) {
        return;
    }
    inUse -= malloc_usable_size(block);
    std::free(block);
}

void* ResizeBlock(void* block, std::uint32_t size) {
    if (block == nullptr) {
        return AllocateBlock(size);
    }
    std::uint64_t oldHeld = malloc_usable_size(block);
    std::uint64_t others = inUse - oldHeld;
    if (size > budget || others > budget - size) {
        return nullptr;
    }
    // realloc extends in place or remaps pages where it can, so a stack that
    // grows by a fixed step does not copy itself on every step.
    void* resized = std::realloc(block, size == 0 ? 1 : size);
    if (resized == nullptr) {
        return nullptr;
    }
    std::uint64_t held = malloc_usable_size(resized);
    inUse = others + held;
    return resized;
}

void SetMemoryBudget(std::uint64_t bytes) {
    budget = bytes;
}
std::uint64_t MemoryBudget() {
    return budget;
}
std::uint64_t MemoryInUse() {
    return inUse;
}

void FormatText(char* buffer, std::size_t bufferSize, const char* format, std::va_list arguments) {
    if (bufferSize == 0) {
        return;
    }
    if (std::vsnprintf(buffer, bufferSize, format, arguments) < 0) {
        buffer[0] = 0;
    }
}

void Terminate(int status) {
    std::exit(status);
}

FileHandle FileOpen(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

int FileClose(FileHandle file) {
    int failed = std::ferror(file);
    failed |= std::fclose(file) != 0;
    return failed ? 0 : 1;
}

int FileSeek(FileHandle file, std::int32_t offset) {
    return std::fseek(file, long(offset), SEEK_CUR) == 0 ? 1 : 0;
}

std::size_t FileRead(FileHandle file, void* buffer, std::size_t count) {
    return count == 0 ? 0 : std::fread(buffer, 1, count, file);
}

std::size_t FileWrite(FileHandle file, const void* buffer, std::size_t count) {
    return count == 0 ? 0 : std::fwrite(buffer, 1, count, file);
}

int FileHasError(FileHandle file) {
    return std::ferror(file) ? 1 : 0;
}
int FileAtEnd(FileHandle file) {
    return std::feof(file) ? 1 : 0;
}

int FileGetByte(FileHandle file) {
    int c = getc_unlocked(file);
    return c == EOF ? -1 : c;
}

std::uint32_t FileGetU16(FileHandle file) {
    std::uint32_t high = std::uint32_t(FileGetByte(file)) & 0xFF;
    std::uint32_t low = std::uint32_t(FileGetByte(file)) & 0xFF;
    return (high << 8) | low;
}

std::uint32_t FileGetU32(FileHandle file) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | (std::uint32_t(FileGetByte(file)) & 0xFF);
    }
    return value;
}

void FilePutByte(FileHandle file, std::uint32_t value) {
    putc_unlocked(int(value & 0xFF), file);
}

void FilePutU16(FileHandle file, std::uint32_t value) {
    FilePutByte(file, value >> 8);
    FilePutByte(file, value);
}

void FilePutU32(FileHandle file, std::uint32_t value) {
    FilePutByte(file, value >> 24);
    FilePutByte(file, value >> 16);
    FilePutByte(file, value >> 8);
    FilePutByte(file, value);
}

float SquareRoot(float value) {
    return float(std::sqrt(double(value)));
}
