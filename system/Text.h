// Text as the formats that speak UTF-8 (glTF, OBJ and MTL, JSON, HTML) must
// hold it. Text inside a TDDD file (object, surface, texture and brush names)
// is Amiga Latin-1: every byte is the ISO 8859-1 character of its number. The
// other text the program handles (file paths, console text) is UTF-8 where it
// is valid and Latin-1 where it is not. LWOB and Quadwise keep the bytes.
#pragma once

#include <string>
#include <string_view>

namespace quadwise {

// A name from a TDDD file in UTF-8. A control byte never passes raw: C0 and
// DEL become their Unicode control pictures (0x01 as U+2401 "␁", DEL as
// U+2421 "␡"), and C1 bytes (0x80 to 0x9F), which have no picture and no
// letter in Latin-1, become U+FFFD "�".
std::string Utf8FromLatin1(std::string_view name);

// A path or console text in UTF-8: valid UTF-8 sequences stay, every other
// byte is read as Latin-1, and control characters other than tab, line feed
// and carriage return are replaced as in Utf8FromLatin1.
std::string Utf8FromSystemText(std::string_view text);

// True when text is well-formed UTF-8: no stray or missing continuation byte,
// no overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

} // namespace quadwise
