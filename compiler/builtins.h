// Keywords the compiler core holds as name codes rather than taking from the
// language description: the built-in operand names, the set attributes, the
// table selectors and the loop words. Only their codes are compared.
#pragma once

#include <cstdint>

#include "compiler/scanuse.h"

namespace vendrika {

struct tBuiltinWords {
  // Built-in operand names 1 to 5 (5 is no operand).
  const char* names[5] = {"time", "cursor", "step", "seed", "nothing"};
  // Selectors of a table function's first and second variable.
  const char* selectors[2] = {"x", "y"};
  // Set attributes, by position 1 to 8.
  const char* setattrs[8] = {"size", "sel", "member", "limit", "values", "weights", "codes", "labels"};
  // The one-letter decimals keyword, meaning 10.
  const char* decimals = "e";
  // Missing-value keywords for the codes 1 to 5.
  const char* missing[5] = {"na", "nd", "nr", "nk", "nu"};
  // Built-in index keywords of argument lists.
  const char* indexes[2] = {"row", "column"};
  // Loop words of the loop statement.
  const char* loops[7] = {"forever", "times", "over", "while", "until", "each", "records"};
  // All elements of a set.
  const char* all = "all";
  // Condition keywords of the block statements.
  const char* conditions[2] = {"if", "unless"};
};

inline const tBuiltinWords builtinwords;

inline uint32_t wordcode(const char* w) { return namecodeconst(w); }

// Position (1-based) of code among n words, 0 when absent.
inline int32_t wordindex(uint32_t code, const char* const* words, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (code && wordcode(words[i]) == code) return i + 1;
  return 0;
}

}  // namespace vendrika
