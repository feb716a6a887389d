// Console output: PutLine never treats its text as a format, and a message is
// cut to 255 characters instead of running past the call's 256-byte buffer.
#include "system/Console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace quadwise;

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(Console, PutLinePrintsPercentSignsLiterally) {
    CaptureStdout();
    PutLine("100%s done %d %%");
    EXPECT_EQ(GetCapturedStdout(), "100%s done %d %%\n");
}

TEST(Console, EmptyPutLinePrintsOneLineFeed) {
    CaptureStdout();
    PutLine("");
    EXPECT_EQ(GetCapturedStdout(), "\n");
}

TEST(Console, PutLineToAndPrintToWriteToTheGivenStream) {
    CaptureStdout();
    CaptureStderr();
    PutLineTo(stderr, "Usage: %s");
    PrintTo(stderr, "Error: %s\n", "Bad file");
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    EXPECT_EQ(err, "Usage: %s\nError: Bad file\n");
    EXPECT_EQ(out, "");
}

TEST(Console, ConversionsUsedByTheMessages) {
    CaptureStdout();
    Print("Merged %ld faces,%ld were ambigous\n", long(12), long(-3));
    Print("Aligning part %ld\r", long(INT32_MAX));
    Print("at %08lx|%08lx\n", 0xABCUL, 0x12345678UL);
    Print("(%f,%f,%f)\n", double(1.5f), double(-0.25f), double(0.1f));
    Print("Initializing object '%s'\n", "Cube");
    EXPECT_EQ(GetCapturedStdout(), "Merged 12 faces,-3 were ambigous\n"
                                   "Aligning part 2147483647\r"
                                   "at 00000abc|12345678\n"
                                   "(1.500000,-0.250000,0.100000)\n"
                                   "Initializing object 'Cube'\n");
}

TEST(Console, LongMessageIsCutTo255Characters) {
    // 300 characters: the buffer holds 255 and the terminating zero.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += char('a' + i % 26);
    }
    CaptureStdout();
    PutLine(text.c_str());
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, text.substr(0, 255)); // the line feed is the 257th character and is cut

    CaptureStdout();
    Print("[%s]", text.c_str());
    out = GetCapturedStdout();
    EXPECT_EQ(out, "[" + text.substr(0, 254));

    // 254 characters and the line feed make 255, which still fit.
    CaptureStdout();
    PutLine(text.substr(0, 254).c_str());
    EXPECT_EQ(GetCapturedStdout(), text.substr(0, 254) + "\n");
}

TEST(Console, TextLengthCountsBytesBeforeTheZero) {
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength("LWOB"), 4);
    EXPECT_EQ(TextLength("ab\0cd"), 2);
    EXPECT_EQ(TextLength("\xE9t\xE9"), 3); // 8-bit characters count as one byte each
}
