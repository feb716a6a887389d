// Chunk bodies go straight to the file with placeholder sizes; each size is
// patched in place by seeking back to it once the chunk is complete. Any short
// write, failed seek or failed close makes the whole output a failure.
#include "iff/IffStream.h"

#include <cerrno>

namespace quadwise {

void IffStream::NoteWriteFailure() {
    if (!writeFailed) {
        writeFailed = 1;
        failureCode = errno != 0 ? errno : EIO;
    }
}

void IffStream::SeekForWriting(std::int32_t offset) {
    if (!FileSeek(file, offset)) {
        NoteWriteFailure();
    }
}

int IffStream::CreateForm(const char* fileName, std::uint32_t formType) {
    errno = 0;
    return CreateForm(FileOpen(fileName, "wb+"), formType);
}

int IffStream::CreateForm(FileHandle opened, std::uint32_t formType) {
    file = opened;
    error = nullptr;
    chunkBytes = 0;
    writeFailed = 0;
    failureCode = 0;
    if (file == nullptr) {
        failureCode = errno;
        return 0;
    }
    WriteU32(FourCC("FORM"));
    WriteU32(0);
    chunkBytes = 0;
    WriteU32(formType);
    return 1;
}

void IffStream::BeginChunk(std::uint32_t id) {
    PadEven();
    WriteU32(id);
    WriteU32(0);
    if (!PushLevel(chunkBytes)) {
        NoteWriteFailure();
        return;
    }
    chunkBytes = 0;
}

void IffStream::EndChunk() {
    if (unpushedLevels > 0) {
        --unpushedLevels;
        return;
    }
    PadEven();
    std::int32_t size = chunkBytes;
    SeekForWriting(WrapSubtract(0, std::uint32_t(size) + 4));
    FilePutU32(file, std::uint32_t(size));
    SeekForWriting(size);
    chunkBytes = WrapAdd(PopLevel(), std::uint32_t(size));
}

void IffStream::PadEven() {
    if (chunkBytes & 1) {
        FilePutByte(file, 0);
        chunkBytes = WrapAdd(chunkBytes, 1);
    }
}

void IffStream::WriteBytes(const void* buffer, std::int32_t count) {
    if (count > 0 && FileWrite(file, buffer, std::size_t(count)) != std::size_t(count)) {
        NoteWriteFailure();
    }
    chunkBytes = WrapAdd(chunkBytes, std::uint32_t(count));
}

int IffStream::FinishForm() {
    PadEven();
    SeekForWriting(WrapSubtract(0, std::uint32_t(chunkBytes) + 4));
    FilePutU32(file, std::uint32_t(chunkBytes));
    if (FileHasError(file)) {
        NoteWriteFailure();
    }
    errno = 0;
    if (!Close()) {
        NoteWriteFailure();
    }
    return writeFailed ? 0 : 1;
}

} // namespace quadwise
