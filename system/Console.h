// Every message of the program goes through these operations. Each formatting
// call has its own 256-byte buffer; a longer message is cut to 255 characters.
// They write to the standard streams unless the calling thread has a sink
// installed: a library hands its messages to its caller instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quadwise {

#define QUADWISE_PRINTF(formatIndex, firstArgument)                                                \
    __attribute__((format(printf, formatIndex, firstArgument)))

// Takes the messages of one thread in place of the standard streams.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // length bytes of text, meant for stream (standard output or error).
    virtual void Write(std::FILE* stream, const char* text, std::size_t length) = 0;
};

// Sends the calling thread's messages to sink while it lives; the sink in
// place before comes back after.
class MessageRedirect {
  public:
    explicit MessageRedirect(MessageSink& sink);
    ~MessageRedirect();
    MessageRedirect(const MessageRedirect&) = delete;
    MessageRedirect& operator=(const MessageRedirect&) = delete;

  private:
    MessageSink* previous;
};

// Bytes before the terminating zero.
std::int32_t TextLength(const char* text);
// Formats into a local buffer and writes it to stream in one raw write; errors ignored.
void PrintTo(std::FILE* stream, const char* format, ...) QUADWISE_PRINTF(2, 3);
// PrintTo on standard output.
void Print(const char* format, ...) QUADWISE_PRINTF(1, 2);
// text, value in decimal and end on standard output: what Print gives for
// "%s%ld%s", without a formatting call. For a message printed once per part.
void PrintNumber(const char* text, long value, const char* end);
// The text and a line feed; a '%' in the text is printed as it is.
void PutLineTo(std::FILE* stream, const char* text);
void PutLine(const char* text);

} // namespace quadwise
