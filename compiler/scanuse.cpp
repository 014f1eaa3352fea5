/*
 * Copies the lexer's text buffer, a byte length in word 0 and the bytes behind it, into a string,
 * clamping the length.
 */
#include "compiler/scanuse.h"

#include <vector>

namespace vendrika::scan {

std::string scantext() {
  std::vector<uint32_t> words(size_t(kTextWords), 0);
  int32_t n = 0;
  vendrika::scantext(words.data(), &n, kTextWords);
  uint32_t len = words[0];
  if (len > uint32_t(kTextWords - 1) * 4) len = uint32_t(kTextWords - 1) * 4;
  return std::string(reinterpret_cast<const char*>(words.data() + 1), len);
}

}  // namespace vendrika::scan
