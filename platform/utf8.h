// UTF-8, as the desktop and SDL speak it, against Windows-1252, the system's
// text. A character the code page cannot hold is never stored changed: the
// strict conversion refuses the whole text instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vendrika {

// Decodes the character at s[0..n): its length (1-4), 0 for bytes that are
// not UTF-8 (a bad lead or follow byte, a cut or overlong form, a surrogate).
size_t putf8next(const char* s, size_t n, uint32_t* u);
// The Windows-1252 byte of a Unicode character, -1 when it has none.
int32_t pcp1252of(uint32_t u);
std::string pcp1252toutf8(std::string_view text);
// The text in Windows-1252; false (out unspecified) when it is not UTF-8 or
// holds a character the code page lacks.
bool putf8tocp1252(std::string_view utf8, std::string& out);
// Appends the UTF-8 form of a character (below 0x10000).
void putf8append(std::string& out, uint32_t u);
// The Unicode character of a code page 437 byte (the console font's code
// page: line drawing, blocks), and a text of them in UTF-8.
uint32_t pcp437unicode(uint8_t c);
std::string pcp437toutf8(std::string_view text);

}  // namespace vendrika
