// Name codes: the first six characters of a name in base 37, the first one
// the most significant: '_' 0, letters 1 to 26 (either case), digits 27 to
// 36. A shorter name has a smaller code (data banks pad it, namepad). Every
// layer that codes or shows names does it through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vendrika {

constexpr uint32_t kNameBase = 37;
constexpr size_t kNameChars = 6;

// The digit of a name character, or -1 for a character that ends a name.
constexpr int32_t namedigit(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= '0' && c <= '9') return c - '0' + 27;
  if (c == '_') return 0;
  return -1;
}

// The code of the name at the start of text. *used gets the number of name
// characters there, past the sixth too (the code holds only six).
constexpr uint32_t nameencode(std::string_view text, size_t* used = nullptr) {
  uint32_t code = 0;
  size_t n = 0;
  for (; n < text.size(); ++n) {
    const int32_t d = namedigit(text[n]);
    if (d < 0) break;
    if (n < kNameChars) code = code * kNameBase + uint32_t(d);
  }
  if (used) *used = n;
  return code;
}

// The characters of a code, the first one first, into out (room for 8) with
// a terminator; returns their count (at most 7). Letters come in the case
// asked; digit 0 is written as `zero`.
inline int32_t namedecode(uint32_t code, char* out, bool lower, char zero = '_') {
  char rev[8];
  int32_t n = 0;
  for (; code != 0; code /= kNameBase) rev[n++] = char(code % kNameBase);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d = rev[n - 1 - i];
    out[i] = d == 0 ? zero : d <= 26 ? char((lower ? 'a' : 'A') + d - 1) : char('0' + d - 27);
  }
  out[n] = 0;
  return n;
}

}  // namespace vendrika
