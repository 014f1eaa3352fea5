// Symbol lookup: a name resolved to a symbol class, from the dictionary's
// class chains, the name lists of the loaded module levels, the control
// types of the language description and the built-in names.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kClsBuiltin = 0, kClsSet = 1, kClsVariable = 2, kClsWorksheet = 3, kClsTable = 4,
  kClsProcedure = 5, kClsFile = 6, kClsVariable2 = 7, kClsFurther = 8, kClsControl = 9,
  kClsWindow = 10, kClsIndirect = 11, kClsDataset = 12, kClsScreen = 13, kClsPicture = 14,
  kClsPreference = 15, kClsPulldown = 16, kClsDatasetName = 17, kClsProperty = 18,
  kClsOperation = 19, kClsTypeValue = 20,
};

// The dictionary chain head word of class c (1..10) in the code area.
inline int32_t chainhead(int32_t c) { return c + 9; }

int32_t findsymbol(uint32_t code, int32_t cls);
void parseoperand();
// A format suffix behind an operand (\N, :WIDTH, :WIDTH:DECIMALS) into the
// format hint; the scan stays when none follows.
void formatsuffix();
int32_t finddictword(uint32_t handle);
// Imports a definition (a variable, else a set) from a file definition's
// database unit, or from the definition library.
int32_t findsymdef(int32_t code, int32_t where);

// The resource directory head of a module class (12..16, 20), 0 for others.
int32_t classhead(int32_t cls);

// Appends a dictionary entry (name code, link) to class chain c and returns
// the entry (its link word). words: further words reserved behind the link.
int32_t dictappend(uint32_t code, int32_t cls, int32_t words);

}  // namespace vendrika
