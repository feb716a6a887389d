/*
 * Closes the stream, records its errors and keeps the stack of enclosing chunk counters for
 * IffStream. Only the first failure is kept, whether a constant text or one formatted into
 * errorText. A level that cannot be pushed is counted in unpushedLevels instead, and LeaveChunk
 * decrements that count rather than popping.
 */
#include "iff/IffStream.h"

#include <cstdarg>

namespace quadwise {

IffStream::~IffStream() {
    Close();
    chunkStack.Release();
}

int IffStream::Close() {
    if (file == nullptr) {
        return 1;
    }
    int closed = FileClose(file);
    file = nullptr;
    return closed;
}

void IffStream::SetError(const char* text, ErrorKind kind) {
    if (error == nullptr) {
        error = text;
        errorKind = kind;
    }
}

void IffStream::SetErrorFormat(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    RecordFormat(ErrorKind::Other, format, arguments);
    va_end(arguments);
}

void IffStream::SetDamagedFormat(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    RecordFormat(ErrorKind::Damaged, format, arguments);
    va_end(arguments);
}

void IffStream::RecordFormat(ErrorKind kind, const char* format, std::va_list arguments) {
    if (error != nullptr) {
        return;
    }
    // The early return above means an earlier text already in errorText is never overwritten by a
    // later one.
    FormatText(errorText, sizeof errorText, format, arguments);
    error = errorText;
    errorKind = kind;
}

int IffStream::PushLevel(std::int32_t enclosing) {
    if (chunkStack.Push(enclosing)) {
        return 1;
    }
    SetError(OutOfMemory, ErrorKind::Memory);
    // Counting the level stops LeaveChunk from popping a counter that belongs to an enclosing
    // level.
    ++unpushedLevels;
    return 0;
}

std::int32_t IffStream::PopLevel() {
    return chunkStack.Pop();
}

} // namespace quadwise
