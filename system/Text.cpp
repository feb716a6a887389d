// The one place that decides how Latin-1 bytes and control characters reach
// UTF-8 text: every format writer and the report go through it.
#include "system/Text.h"

#include <cstdint>

namespace quadwise {

namespace {

constexpr char32_t Replacement = 0xFFFD;
// A C0 byte c maps to 0x2400 + c, so 0x01 becomes 0x2401. DEL takes 0x2421, one past the 0x20
// pictures used for C0.
constexpr char32_t ControlPictures = 0x2400; // U+2400 "␀" to U+241F, U+2421 "␡"

// The encoding takes one to four bytes, by the range of c. For example, 0x2401 becomes E2 90 81:
// 0xE0|0x2, then 0x80|0x10, then 0x80|0x01. Callers pass no more than 0x10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The visible stand-in of a control character, or the character itself.
char32_t Visible(char32_t c) {
    if (c < 0x20) {
        return ControlPictures + c;
    }
    if (c == 0x7F) {
        return ControlPictures + 0x21;
    }
    // The C1 range has no visible form, so every byte in it collapses to the one replacement
    // character.
    if (c >= 0x80 && c < 0xA0) {
        return Replacement;
    }
    return c;
}

// The length of the well-formed UTF-8 sequence at text[at] and its code
// point, or 0 when the bytes there form none.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // The length is checked before any continuation byte is read, so decoding never reads past the
    // text. Callers guarantee that at is below text.size().
    if (length > text.size() - at) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms are caught by the minimum. For example, E0 80 80 decodes to 0, which is below
    // 0x800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

// Latin-1 byte values equal the first 256 code points, so each byte is taken as its own code
// point. The reserve is only a lower bound.
std::string Utf8FromLatin1(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char byte : name) {
        AppendUtf8(out, Visible(static_cast<unsigned char>(byte)));
    }
    return out;
}

std::string Utf8FromSystemText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        std::size_t length = DecodeUtf8(text, at, code);
        // A byte that starts no valid sequence is read alone as Latin-1. For example, a lone 0xE9
        // becomes U+00E9, which is written as C3 A9.
        if (length == 0) {
            code = static_cast<unsigned char>(text[at]);
            length = 1;
        }
        // Tab, line feed and carriage return stay raw so that paths and console text keep their
        // layout.
        const bool layout = code == '\t' || code == '\n' || code == '\r';
        AppendUtf8(out, layout ? code : Visible(code));
        at += length;
    }
    return out;
}

// An empty text counts as well-formed.
bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, at, code);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace quadwise
