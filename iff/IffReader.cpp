// The reader finds the end of a chunk by counting, never by looking for a
// marker or for the end of the file. A reader that consumed more than its chunk
// holds leaves the counter negative, and a backwards Skip puts it right.
#include "iff/IffStream.h"

#include <cstring>

namespace quadwise {

std::uint32_t IffStream::OpenForm(const char* fileName) {
    return OpenForm(FileOpen(fileName, "rb"));
}

std::uint32_t IffStream::OpenForm(FileHandle opened) {
    file = opened;
    error = nullptr;
    chunkBytes = 8;
    if (file == nullptr) {
        return 0;
    }
    if (ReadU32() != FourCC("FORM")) {
        Close();
        return 0;
    }
    chunkBytes = std::int32_t(RoundUpEven(ReadU32()));
    chunkId = ReadU32();
    fileLength = FileLength(file);
    return chunkId;
}

std::uint32_t IffStream::EnterChunk() {
    chunkId = ReadU32();
    declaredSize = ReadU32();
    std::uint32_t size = RoundUpEven(declaredSize);
    chunkBytes = WrapSubtract(chunkBytes, size);
    if (!PushLevel(chunkBytes)) {
        return 0;
    }
    chunkBytes = std::int32_t(size);
    return chunkId;
}

void IffStream::LeaveChunk() {
    if (unpushedLevels > 0) {
        --unpushedLevels;
        return;
    }
    if (chunkBytes > 0) {
        Skip(chunkBytes);
    }
    chunkBytes = PopLevel();
}

void IffStream::Skip(std::int32_t count) {
    chunkBytes = WrapSubtract(chunkBytes, std::uint32_t(count));
    if (count == 0 || FileSeek(file, count)) {
        return;
    }
    // A pipe cannot seek. Forward, the bytes are read and dropped, which is
    // where a seek would have gone; back over an overrun there is no way, and
    // reading on from the wrong place would pass invented chunks for the file's.
    if (count < 0) {
        SetError("Cannot seek back in the input; read it from a file");
        return;
    }
    char discarded[4096];
    for (std::int32_t left = count; left > 0;) {
        std::int32_t step =
            left < std::int32_t(sizeof discarded) ? left : std::int32_t(sizeof discarded);
        if (FileRead(file, discarded, std::size_t(step)) != std::size_t(step)) {
            return; // the end of the file: every later read gives 0xFF, as after a seek past it
        }
        left -= step;
    }
}

void IffStream::SkipRest() {
    Skip(chunkBytes);
}

std::int32_t IffStream::ReadBytes(void* buffer, std::int32_t count) {
    chunkBytes = WrapSubtract(chunkBytes, std::uint32_t(count));
    if (count <= 0) {
        return 0;
    }
    return std::int32_t(FileRead(file, buffer, std::size_t(count)));
}

std::int32_t IffStream::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
    std::int32_t got = ReadBytes(buffer, count);
    if (got < count) {
        std::memset(buffer + got, 0xFF, std::size_t(count - got));
    }
    return got;
}

int IffStream::AtEnd() const {
    return file == nullptr || FileAtEnd(file);
}

int IffStream::EndsPastFile(std::uint32_t size) const {
    if (file == nullptr || fileLength < 0) {
        return 0;
    }
    std::int64_t position = FilePosition(file);
    return position < 0 || std::int64_t(size) > fileLength - position ? 1 : 0;
}

} // namespace quadwise
