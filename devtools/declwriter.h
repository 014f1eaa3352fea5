// The declaration writer: the dictionary's declaration chains as DEFINE
// blocks in dictionary order, then the relation block. Its variable and
// type forms also serve procedure parameters.
#pragma once

#include <cstdint>

namespace vendrika {

void writedefine();
// The declarations walked in parts: each call writes, in dictionary order,
// those whose entries lie before `before` (0: all that are left), so that
// declarations made between procedures are written between them again.
struct tDeclWalk {
  int32_t cursor[11] = {};
  bool started = false, related = false;
};
void writedefine(tDeclWalk& w, int32_t before);
void writevardecl(int32_t e);
void writetypename(const int32_t* type);
void writesetdecl(int32_t e);
void writefiletype(int32_t e);
// The data bank (its dictionary entry) a variable is kept in by its own
// name, 0 for any other variable.
int32_t bankof(int32_t e);
void writerelation();
// A set's relation (1 TIME, 2 ROW, 3 COLUMN, 4 KEY) as SELECT reads it, the
// word SELECT left to the caller: "TIME SET BY VARIABLE", "ROW SET = VARIABLE".
void writerelationline(int32_t kind, int32_t set, int32_t target);
// The " = (...)" clause of a variable whose values are not all zero.
void writevalues(int32_t e);
// A 4-byte real in the shortest plain decimal that reads back to its bits.
void lstputreal(uint32_t bits);
// A text between double quotes, with \" and \\ for the characters that
// would end it.
void lstputquoted(const char* text, int32_t n);

}  // namespace vendrika
