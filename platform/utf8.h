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

}  // namespace vendrika
