// Memory, files and arithmetic over the C runtime. Files use the unlocked
// calls: the program is single-threaded.
#include "system/System.h"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace quadwise {

const char OutOfMemory[] = "Out of memory";

namespace {

std::uint64_t budget = DefaultMemoryBudget;
std::uint64_t inUse = 0;

// The runtime keeps one or two words of its own in front of every block. A
// file that nests a million empty descriptions makes a million small blocks,
// and their headers alone would take the process tens of megabytes past the
// budget, so each block is charged them too.
constexpr std::uint64_t BlockOverhead = 2 * sizeof(void*);

constexpr std::uint32_t HugePage = 2u << 20;

std::uint64_t Charge(void* block) {
    return malloc_usable_size(block) + BlockOverhead;
}

} // namespace

void StartUp() {}

void* AllocateBlock(std::uint32_t size) {
    // The runtime rounds every block up; the budget counts what it really holds,
    // and malloc_usable_size gives the same figure back at release.
    if (inUse > budget || size + BlockOverhead > budget - inUse) {
        return nullptr;
    }
    void* block = nullptr;
    if (size >= HugePage) {
        // A table of a large object starts on a huge-page boundary and asks
        // for huge pages over the whole ones it spans: the kernel then provides
        // and maps 2 MB per fault instead of 4 KB, and its last part, under
        // 2 MB, stays in small pages so that the process holds no more memory.
        if (::posix_memalign(&block, HugePage, size) == 0) {
            ::madvise(block, size / HugePage * HugePage, MADV_HUGEPAGE);
        } else {
            block = nullptr;
        }
    } else {
        block = std::malloc(size == 0 ? 1 : size);
    }
    if (block == nullptr) {
        return nullptr;
    }
    std::uint64_t held = Charge(block);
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
    inUse -= Charge(block);
    std::free(block);
}

void* ResizeBlock(void* block, std::uint32_t size) {
    if (block == nullptr) {
        return AllocateBlock(size);
    }
    std::uint64_t oldHeld = Charge(block);
    std::uint64_t others = inUse - oldHeld;
    if (others > budget || size + BlockOverhead > budget - others) {
        return nullptr;
    }
    // realloc extends in place or remaps pages where it can, so a stack that
    // grows by a fixed step does not copy itself on every step.
    void* resized = std::realloc(block, size == 0 ? 1 : size);
    if (resized == nullptr) {
        return nullptr;
    }
    std::uint64_t held = Charge(resized);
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
    return count == 0 ? 0 : fwrite_unlocked(buffer, 1, count, file);
}

int FileHasError(FileHandle file) {
    return std::ferror(file) ? 1 : 0;
}
int FileAtEnd(FileHandle file) {
    return feof_unlocked(file) ? 1 : 0;
}

std::int64_t FileLength(FileHandle file) {
    struct stat status;
    // A pipe or a device has no length to tell.
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return std::int64_t(status.st_size);
}

std::int64_t FilePosition(FileHandle file) {
    return std::int64_t(::ftello(file));
}

int SameFile(const char* nameA, const char* nameB) {
    struct stat a;
    struct stat b;
    if (::stat(nameA, &a) != 0 || ::stat(nameB, &b) != 0) {
        return 0;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

} // namespace quadwise
