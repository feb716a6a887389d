/*
 * Formats the program's messages and sends each one through Emit. Emit gives the message to the
 * calling thread's installed sink, or writes it straight to the stream when no sink is installed.
 * MessageRedirect installs a sink for as long as it lives and puts the previous sink back when it
 * is destroyed. This lets redirects nest, provided they end in the reverse order they began.
 */
#include "system/Console.h"

#include "system/System.h"

#include <cstdarg>

namespace quadwise {

namespace {

constexpr std::size_t MessageBufferSize = 256;

// Because this is thread_local, a redirect only affects messages from the thread that set it up.
thread_local MessageSink* installedSink = nullptr;

void Emit(std::FILE* stream, const char* text, std::size_t length) {
    if (installedSink != nullptr) {
        installedSink->Write(stream, text, length);
    } else {
        FileWrite(stream, text, length);
    }
}

void WriteFormatted(std::FILE* stream, const char* format, std::va_list arguments) {
    char buffer[MessageBufferSize];
    FormatText(buffer, sizeof buffer, format, arguments);
    // The length comes from the terminator, so a message that was cut writes only the 255 bytes
    // that fit.
    Emit(stream, buffer, std::size_t(TextLength(buffer)));
}

} // namespace

MessageRedirect::MessageRedirect(MessageSink& sink) : previous(installedSink) {
    installedSink = &sink;
}

MessageRedirect::~MessageRedirect() {
    installedSink = previous;
}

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

// Builds the message by hand in its own buffer. The text, the digits and the end share a limit of
// 255 bytes, and whatever does not fit is dropped.
void PrintNumber(const char* text, long value, const char* end) {
    char buffer[MessageBufferSize];
    std::size_t length = 0;
    auto append = [&](const char* part) {
        for (; *part != 0 && length < MessageBufferSize - 1; ++part) {
            buffer[length++] = *part;
        }
    };
    append(text);
    // Digits from the least significant, in unsigned arithmetic so that the
    // most negative value has a magnitude too.
    char digits[24];
    int digitCount = 0;
    unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[digitCount++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // For -42, the magnitude is 42 and the digits are stored as '2', '4', '-'. They are read back
    // in reverse to give "-42".
    if (value < 0) {
        digits[digitCount++] = '-';
    }
    while (digitCount > 0 && length < MessageBufferSize - 1) {
        buffer[length++] = digits[--digitCount];
    }
    append(end);
    Emit(stdout, buffer, length);
}

void PutLineTo(std::FILE* stream, const char* text) {
    PrintTo(stream, "%s\n", text);
}

void PutLine(const char* text) {
    Print("%s\n", text);
}

} // namespace quadwise
