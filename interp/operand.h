// Operand descriptors, subscript vectors and element iteration.
//
// An operand descriptor is a small run of code words that says how to find
// one operand's current element; statements that work on every element of
// several variables in step read them with the subscript vector advanced by
// subscriptstep.
#pragma once

#include <cstdint>
#include <string>

#include "interp/workarea.h"

namespace vendrika {

enum : int32_t {
  kErrBeyondLimit = 526,
  kErrNoStorage = 527,
  kErrIndexVariable = 539,
  kErrSubscriptRange = 558,
  kErrTooManyDims = 575,
};

// A value read by getoperand or written by it.
struct tOperandValue {
  int32_t kind = 0;     // value kind: 0 real, -1 integer, ..., n > 0 text of n bytes
  int32_t word = 0;     // raw cell (integer or f32 bits)
  double real = 0;      // the real form (modes >= 2 and < 0)
  std::string text;     // text values
};

// Where a descriptor leads: a cell of the data area or a dictionary word.
struct tOperandRef {
  int32_t kind = 0;      // value kind
  bool indict = false;   // a dictionary word rather than a data cell
  int32_t ref = 0;       // word index of the cell (a packed reference when on a unit)
  int32_t unit = 0;      // 1 to 6: the value stays on that unit, in its bank
  int32_t width = 1;     // words of the value
  bool constant = false; // kinds 0, 5, 6, 7: a value, not storage
  tOperandValue value;   // the value of a constant kind
};

int32_t subscriptstep();
// Writes the descriptor of operand v at the code fill; its length in words,
// 0 after an error (the fill is not moved).
int32_t operanddesc(int32_t v);
// Resolves the descriptor at code index *at and moves *at behind it.
bool operandref(int32_t* at, tOperandRef& out);
// mode 1 reads raw, 2 and above reads in the real form; 0 writes raw, below
// 0 writes from the real form. *at moves behind the descriptor.
bool getoperand(int32_t* at, int32_t mode, tOperandValue& v);
int32_t subscriptvalue(int32_t element, int32_t variable);
// The dictionary index of a set's selection list (count, then the 1-based
// members), or 0.
int32_t sellist(int32_t set);
// The first value of variable v (mode 1 of getoperand), in memory or in its
// bank; false with msgno set (527 when it has no storage).
bool firstvalue(int32_t v, tOperandValue& out);
int32_t typeinfo(int32_t at, int32_t* width, int32_t* extra);
// sp: arena address of the value-stack word of the last subscript.
void checksubscripts(int32_t e, uint32_t sp);

// The output line of the run time; null writes to nowhere.
inline void (*operandoutline)(const std::string& line) = nullptr;

// Helpers over dictionary entries shared with the compiler.
// The extent of a dimension word: a set's element count or n for -n.
int32_t dimextent(int32_t dimword);
// The value kind of variable e from its type record (0 without one).
int32_t varkind(int32_t e);
// Words per value of variable e.
int32_t varwidth(int32_t e);
// A name code as text.
std::string decodename(uint32_t code);

}  // namespace vendrika
