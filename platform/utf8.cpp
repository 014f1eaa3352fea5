/*
 * Moves text between UTF-8 and single-byte code pages one character at a time. The strict
 * direction decodes with putf8next, looks the character up with pcp1252of and stops at the first
 * failure of either; the other direction goes through the code page tables and putf8append.
 */
#include "platform/utf8.h"

#include "platform/font.h"

namespace vendrika {

size_t putf8next(const char* s, size_t n, uint32_t* u) {
  if (n == 0) return 0;
  uint8_t b = uint8_t(s[0]);
  size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  uint32_t v = len == 1 ? b : len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
  for (size_t k = 1; k < len; ++k) {
    uint8_t c = uint8_t(s[k]);
    if ((c & 0xC0) != 0x80) return 0;
    v = v << 6 | (c & 0x3Fu);
  }
  // Overlong forms are not the character they seem to be.
  static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The bytes C0 AF decode to 0x2F, which is below the 0x80 a two-byte form must reach, so they
  // are refused.
  if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *u = v;
  return len;
}

int32_t pcp1252of(uint32_t u) {
  // Characters 0x80 to 0x9F must go through the search: byte 0x80 is the euro sign, so character
  // 0x80 has no byte and gives -1.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return int32_t(u);
  for (uint32_t k = 0x80; k < 0xA0; ++k)
    if (pcp1252unicode(uint8_t(k)) == u) return int32_t(k);
  return -1;
}

void putf8append(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    // Character 0xE9 becomes C3 A9: the top bits give 3, the low six 0x29.
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

std::string pcp1252toutf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) putf8append(out, pcp1252unicode(uint8_t(ch)));
  return out;
}

std::string pcp437toutf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) putf8append(out, pcp437unicode(uint8_t(ch)));
  return out;
}

bool putf8tocp1252(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    uint32_t u = 0;
    size_t n = putf8next(s.data() + i, s.size() - i, &u);
    int32_t c = n ? pcp1252of(u) : -1;
    if (c < 0) return false;
    out += char(c);
    i += n;
  }
  return true;
}

}  // namespace vendrika
