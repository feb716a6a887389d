#include "system/Console.h"

#include "system/System.h"

#include <cstdarg>

namespace {

constexpr std::size_t MessageBufferSize = 256;

void WriteFormatted(std::FILE* stream, const char* format, std::va_list arguments) {
    char buffer[MessageBufferSize];
    FormatText(buffer, sizeof buffer, format, arguments);
    FileWrite(stream, buffer, std::size_t(TextLength(buffer)));
}

} // namespace

std::int32_t TextLength(const char* text) {
    std::int32_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

void PrintTo(std::FILE* stream, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(stream, format, arguments);
    va_end(arguments);
}

void Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(stdout, format, arguments);
    va_end(arguments);
}

void PutLineTo(std::FILE* stream, const char* text) {
    PrintTo(stream, "%s\n", text);
}

void PutLine(const char* text) {
    Print("%s\n", text);
}
