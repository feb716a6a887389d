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

void IffStream::SetError(const char* text) {
    if (error == nullptr) {
        error = text;
    }
}

void IffStream::SetErrorFormat(const char* format, ...) {
    if (error != nullptr) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    FormatText(errorText, sizeof errorText, format, arguments);
    va_end(arguments);
    error = errorText;
}

int IffStream::PushLevel(std::int32_t enclosing) {
    if (chunkStack.Push(enclosing)) {
        return 1;
    }
    SetError("Out of memory");
    ++unpushedLevels;
    return 0;
}

std::int32_t IffStream::PopLevel() {
    return chunkStack.Pop();
}

} // namespace quadwise
