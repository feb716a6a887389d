// Text on its way from old files and the system into UTF-8.
#include "system/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quadwise;

// Each Latin-1 byte becomes the code point of the same value; 0x00 to 0x1F and 0x7F become control
// pictures (0x00 to U+2400, 0x7F to U+2421), and 0x80 to 0x9F become U+FFFD.
TEST(Text, Latin1NamesBecomeUtf8WithVisibleControls) {
    EXPECT_EQ(Utf8FromLatin1(""), "");
    EXPECT_EQ(Utf8FromLatin1("W\xFCrfel"), "W\u00FCrfel");
    EXPECT_EQ(Utf8FromLatin1("\xA0\xFF"), "\u00A0\u00FF");
    EXPECT_EQ(Utf8FromLatin1(std::string("\0\x1F\x7F", 3)), "\u2400\u241F\u2421");
    EXPECT_EQ(Utf8FromLatin1("\x80\x9F"), "\uFFFD\uFFFD");
    // Bytes that happen to form UTF-8 are still Latin-1 letters.
    EXPECT_EQ(Utf8FromLatin1("\xC3\xBC"), "\u00C3\u00BC");
}

// Well-formed UTF-8 is kept, every other byte is read as Latin-1, and tab, CR and LF pass through
// unchanged.
TEST(Text, SystemTextKeepsUtf8AndReadsOtherBytesAsLatin1) {
    const struct {
        const char* title;
        std::string in, out;
    } cases[] = {
        {"UTF-8 path", "W\u00FCrfel/\u20AC.iob", "W\u00FCrfel/\u20AC.iob"},
        {"Latin-1 path", "W\xFCrfel.iob", "W\u00FCrfel.iob"},
        {"both in one text", "\u00FC and \xFC", "\u00FC and \u00FC"},
        {"lines keep their breaks", "a\tb\r\nc\n", "a\tb\r\nc\n"},
        {"other controls are pictures",
         "a\x01"
         "b\x1B\x7F",
         "a\u2401b\u241B\u2421"},
        {"a C1 character in UTF-8", "\xC2\x85", "\uFFFD"},
        {"overlong slash", "\xC0\xAF", "\u00C0\u00AF"},
        {"surrogate", "\xED\xA0\x80", "\u00ED\u00A0\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\u00F4\uFFFD\uFFFD\uFFFD"},
        {"cut short at the end", "x\xE2\x82", "x\u00E2\uFFFD"},
        {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Whatever the input, the output always passes IsUtf8; a lone byte from 0x80 to 0x9F, as
        // in the surrogate case, becomes U+FFFD.
        EXPECT_EQ(Utf8FromSystemText(c.in), c.out);
        EXPECT_TRUE(IsUtf8(Utf8FromSystemText(c.in)));
    }
}

TEST(Text, IsUtf8RejectsEveryMalformedSequence) {
    EXPECT_TRUE(IsUtf8(""));
    EXPECT_TRUE(IsUtf8("plain"));
    EXPECT_TRUE(IsUtf8("\u00FC\u20AC\xF0\x9F\x98\x80"));
    // Lone lead and continuation bytes, an overlong form, a surrogate, a value beyond U+10FFFF, a
    // five-byte form and a lead followed by a lead.
    for (const char* bad : {"\xFC", "\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                            "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xC3\xC3"}) {
        EXPECT_FALSE(IsUtf8(bad)) << bad;
    }
}

} // namespace
