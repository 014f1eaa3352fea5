// Keywords the compiler core holds as name codes rather than taking from the
// language description: the built-in operand names, the set attributes, the
// table selectors, the loop words and the rest of the shared names table.
// Only their codes are compared.
#pragma once

#include <cstdint>

#include "compiler/lexer.h"

namespace vendrika {

namespace names {
#define NAME(id, text) inline constexpr uint32_t id = namecodeconst(text);
#include "lang/names.def"
#undef NAME
}  // namespace names

struct tBuiltinWords {
  // Built-in operand names 1 to 5 (5 is no operand).
  uint32_t names[5] = {names::builtin1, names::builtin2, names::builtin3, names::builtin4, names::builtin5};
  // Selectors of a table function's first and second variable.
  uint32_t selectors[2] = {names::tablefirst, names::tablesecond};
  // Set attributes, by position 1 to 8.
  uint32_t setattrs[8] = {names::setsize,   names::setsel,     names::setmember, names::setlimit,
                          names::setvalues, names::setweights, names::setcodes,  names::setlabels};
  // The one-letter decimals keyword, meaning 10.
  uint32_t decimals = names::decimalsexp;
  // Missing-value keywords for the codes 1 to 5.
  uint32_t missing[5] = {names::missing1, names::missing2, names::missing3, names::missing4, names::missing5};
  // Built-in index keywords of argument lists.
  uint32_t indexes[2] = {names::indexrow, names::indexcolumn};
  // Loop words of the loop statement.
  uint32_t loops[7] = {names::loopforever, names::looptimes, names::loopover,   names::loopwhile,
                       names::loopuntil,   names::loopeach,  names::looprecords};
  // All elements of a set.
  uint32_t all = names::setall;
  // Condition keywords of the block statements.
  uint32_t conditions[2] = {names::condif, names::condunless};
};

inline const tBuiltinWords builtinwords;

inline constexpr uint32_t wordcode(uint32_t code) { return code; }

// Position (1-based) of code among n codes, 0 when absent.
inline int32_t wordindex(uint32_t code, const uint32_t* codes, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (code && codes[i] == code) return i + 1;
  return 0;
}

}  // namespace vendrika
