#include "iff/IffStream.h"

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
