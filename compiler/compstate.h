// Per-session words of the statement compiler's core: symbol lookup,
// recogniser, expression compiler and emitter. A later merge moves them into
// the session struct; until then one current pointer reaches them.
#pragma once

#include <cstdint>

#include "interp/workarea.h"

namespace vendrika {

struct tCompState {
  // Results of a name resolution.
  int32_t operandclass = -1;
  int32_t foundentry = 0;
  int32_t foundvalue = 0;
  int32_t formathint = 0;
  uint32_t foundtype = 0;  // address of the dictionary variable's type record, 0 none

  // Emitter.
  int32_t emitpos = 0;  // byte behind the last one written, from emitbytes

  int32_t itermode = 0;
  int32_t precedence = 1;     // operator precedence on
  int32_t subscriptcheck = 0; // the statement option that checks subscripts
  int32_t missingmode = 0;    // missing-value keywords in number lists
  int32_t selecting = 0;      // the set being selected, 0 none
  int32_t elementzero = 0;    // a number that names no element was compiled as element 0
  // A subscript computed at run time is checked against its dimension; 0
  // only to measure what the check costs.
  int32_t checkcomputed = 1;

  // Statement number of the line being compiled (the x of its code).
  int32_t stmtx = 0;
  // The operand the recogniser resolved for a kind-11 line.
  int32_t firstclass = -1, firstentry = 0;

  // Matched interface phrase.
  uint32_t templateaddr = 0;
  int32_t interfacenumber = 0;
};

inline tCompState* curcomp = nullptr;
inline tCompState& compilestate() { return *curcomp; }

// The language description body (offset table at byte 0), or null.
inline const uint8_t* langbody = nullptr;
inline int32_t langsize = 0;

}  // namespace vendrika
