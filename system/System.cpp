// Memory, files and arithmetic over the C runtime. Files use the unlocked
// calls: a stream is only ever used by the thread that opened it.
#include "system/System.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>

namespace quadwise {

const char OutOfMemory[] = "Out of memory";

namespace {

// Conversions on several threads of one program share the budget; the count
// is kept without a lock.
std::atomic<std::uint64_t> budget{DefaultMemoryBudget};
std::atomic<std::uint64_t> inUse{0};

// The runtime keeps one or two words of its own in front of every block. A
// file that nests a million empty descriptions makes a million small blocks,
// and their headers alone would take the process tens of megabytes past the
// budget, so each block is charged them too.
constexpr std::uint64_t BlockOverhead = 2 * sizeof(void*);

constexpr std::uint32_t HugePage = 2u << 20;

std::uint64_t Charge(void* block) {
    return malloc_usable_size(block) + BlockOverhead;
}

// Counts amount more in use, credit less, when what is then in use stays
// within the budget; otherwise changes nothing.
bool Reserve(std::uint64_t amount, std::uint64_t credit = 0) {
    const std::uint64_t limit = budget.load(std::memory_order_relaxed);
    std::uint64_t current = inUse.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t others = current - credit;
        if (others > limit || amount > limit - others) {
            return false;
        }
        if (inUse.compare_exchange_weak(current, others + amount, std::memory_order_relaxed)) {
            return true;
        }
    }
}

} // namespace

void StartUp() {}

void* AllocateBlock(std::uint32_t size) {
    // The runtime rounds every block up; the budget counts what it really holds,
    // and malloc_usable_size gives the same figure back at release.
    const std::uint64_t asked = std::uint64_t(size) + BlockOverhead;
    if (!Reserve(asked)) {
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
        inUse.fetch_sub(asked, std::memory_order_relaxed);
        return nullptr;
    }
    if (!Reserve(Charge(block) - asked)) {
        std::free(block);
        inUse.fetch_sub(asked, std::memory_order_relaxed);
        return nullptr;
    }
    return block;
}

void ReleaseBlock(void* block) {
    if (block == nullptr) {
        return;
    }
    inUse.fetch_sub(Charge(block), std::memory_order_relaxed);
    std::free(block);
}

void* ResizeBlock(void* block, std::uint32_t size) {
    if (block == nullptr) {
        return AllocateBlock(size);
    }
    const std::uint64_t oldHeld = Charge(block);
    const std::uint64_t asked = std::uint64_t(size) + BlockOverhead;
    if (!Reserve(asked, oldHeld)) {
        return nullptr;
    }
    // realloc extends in place or remaps pages where it can, so a stack that
    // grows by a fixed step does not copy itself on every step.
    void* resized = std::realloc(block, size == 0 ? 1 : size);
    if (resized == nullptr) {
        inUse.fetch_add(oldHeld - asked, std::memory_order_relaxed);
        return nullptr;
    }
    inUse.fetch_add(Charge(resized) - asked, std::memory_order_relaxed);
    return resized;
}

void SetMemoryBudget(std::uint64_t bytes) {
    budget.store(bytes, std::memory_order_relaxed);
}
std::uint64_t MemoryBudget() {
    return budget.load(std::memory_order_relaxed);
}
std::uint64_t MemoryInUse() {
    return inUse.load(std::memory_order_relaxed);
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

namespace {

// A stream over memory through the C library's custom streams, so that the
// readers and writers run on memory exactly as on files.
struct MemoryStream {
    const std::uint8_t* input = nullptr; // reading
    std::size_t size = 0;
    std::vector<std::uint8_t>* output = nullptr; // writing
    std::size_t position = 0;

    std::size_t Length() const { return output != nullptr ? output->size() : size; }
};

ssize_t MemoryRead(void* cookie, char* buffer, std::size_t count) {
    auto& stream = *static_cast<MemoryStream*>(cookie);
    const std::size_t length = stream.Length();
    const std::size_t available = stream.position < length ? length - stream.position : 0;
    const std::size_t taken = std::min(count, available);
    if (taken > 0) {
        const std::uint8_t* bytes = stream.output != nullptr ? stream.output->data() : stream.input;
        std::memcpy(buffer, bytes + stream.position, taken);
        stream.position += taken;
    }
    return ssize_t(taken);
}

ssize_t MemoryWrite(void* cookie, const char* buffer, std::size_t count) {
    auto& stream = *static_cast<MemoryStream*>(cookie);
    if (stream.output == nullptr) {
        errno = EBADF;
        return -1;
    }
    std::vector<std::uint8_t>& bytes = *stream.output;
    if (stream.position > bytes.max_size() - count) {
        errno = EFBIG;
        return -1;
    }
    try {
        // Past the end, the gap reads as zeros, as a file's hole does.
        if (stream.position + count > bytes.size()) {
            bytes.resize(stream.position + count);
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(bytes.data() + stream.position, buffer, count);
    stream.position += count;
    return ssize_t(count);
}

int MemorySeek(void* cookie, off64_t* offset, int whence) {
    auto& stream = *static_cast<MemoryStream*>(cookie);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = std::int64_t(stream.position);
    } else if (whence == SEEK_END) {
        base = std::int64_t(stream.Length());
    }
    const std::int64_t target = base + std::int64_t(*offset);
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    stream.position = std::size_t(target);
    *offset = off64_t(target);
    return 0;
}

int MemoryClose(void* cookie) {
    delete static_cast<MemoryStream*>(cookie);
    return 0;
}

FileHandle OpenMemory(MemoryStream* stream, const char* mode) {
    if (stream == nullptr) {
        return nullptr;
    }
    const cookie_io_functions_t functions{MemoryRead, MemoryWrite, MemorySeek, MemoryClose};
    FileHandle file = fopencookie(stream, mode, functions);
    if (file == nullptr) {
        delete stream;
    }
    return file;
}

} // namespace

FileHandle MemoryOpenForReading(const void* data, std::size_t size) {
    auto* stream = new (std::nothrow) MemoryStream;
    if (stream != nullptr) {
        stream->input = static_cast<const std::uint8_t*>(data);
        stream->size = data != nullptr ? size : 0;
    }
    return OpenMemory(stream, "rb");
}

FileHandle MemoryOpenForWriting(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    auto* stream = new (std::nothrow) MemoryStream;
    if (stream != nullptr) {
        stream->output = &bytes;
    }
    return OpenMemory(stream, "wb+");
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
    if (::fileno(file) < 0) {
        // Memory has no descriptor; it tells its length by a seek to its end.
        const off_t here = ::ftello(file);
        if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) {
            return -1;
        }
        const off_t end = ::ftello(file);
        return ::fseeko(file, here, SEEK_SET) == 0 ? std::int64_t(end) : -1;
    }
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
