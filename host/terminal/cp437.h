#pragma once
// Code page 437, the character set of the text screen, and its Unicode counterparts.
#include <cstdint>
#include <string>

namespace terminal {

// The glyph a text-mode screen shows for the byte: the control bytes 1-31 and 127 as their
// pictures (smileys, arrows, ...), byte 0 as a blank.
char32_t cp437ToUnicode(std::uint8_t character);
// The code page 437 byte for a Unicode character, or -1 when the code page has none. The
// printable ASCII characters map to themselves.
int unicodeToCp437(char32_t character);
// UTF-8 of one Unicode character.
void appendUtf8(std::string& out, char32_t character);
// Code page 437 text as UTF-8; the bytes below 32 (line breaks, tabs, ...) are kept as they are.
std::string cp437TextToUtf8(const char* text, std::size_t length);

}  // namespace terminal
