// The expression compiler: operands, names with subscripts, set loops and
// the precedence engine over the language description's operator and
// conversion tables, emitting expression byte code behind a statement's job
// word.
#pragma once

#include <cstdint>
#include <vector>

namespace vendrika {

// Operations the compiler emits by number.
namespace op {
enum : uint8_t {
  NOP = 0, TEXTWIDTH = 5, TOINT = 8, REALTOTEXT = 10, INT = 26, REAL = 27, TEXT = 28, ITEMREF = 29,
  TABLEFN = 57, LOADIDX = 58, LOADREF = 66, DIMELEM = 97, SETFIRST = 98, LOOPEND = 99,
  LOOPHEAD = 100, STOREIDX = 101, STOREREF = 109, SELALL = 117, SELNONE = 118, SELADD = 119,
  END = 120, CONDITION = 121, SELRANGE = 122, TEXTCUT = 137, COMBINE = 143, COMBINELAST = 144,
  SETSIZE = 149, COMBINEIMPLAST = 150, NAMEDSET = 156, MODVAR = 159, KEYWORD = 162,
  SETPUSH = 163, IMMEDIATE = 164, CONTEXTSET = 166, GROUPELEM = 167, COMBINEIMP = 168,
  MODVARREF = 173, MODLIST = 178, MODLISTKIND = 179, PROPERTY = 182, MEMBER = 183,
  MEMBERSTORE = 184, SUBCHECK = 213,
};
}  // namespace op

// Value types of the operator tables.
enum : int32_t {
  kTypeText = 0, kTypeInteger = 1, kTypeElement = 2, kTypeReal = 3, kTypeCode = 4,
  kTypeDate = 5, kTypeMoney = 6, kTypeCondition = 7,
};

enum : int32_t {
  kErrCodeFull = 562,
  kErrTextTooLong = 560,
  kErrBadTable = 561,
  kErrIndexUnused = 401,  // an aggregate's index names no set and its term does not use it
};

// Emitter.
void emitbegin();
bool emitroom(int32_t n);
void emitbyte(int32_t b);
void emitword(int32_t w);
void emitstring(const char* text, int32_t n);
void emitpatch(int32_t pos, int32_t w);
void emitinsert(const uint8_t* bytes, int32_t n, int32_t* positions, int32_t index, int32_t count);
uint8_t* emitbytes();

// Conversion sequence from type a to b appended to seq; the last cell read.
int32_t xlatpath(int32_t from, int32_t to, std::vector<uint8_t>& seq);

// Compiles an expression converted to the wanted type; returns the type
// the expression had before that conversion, -1 after an error.
int32_t compileexpr(int32_t setcontext, int32_t wanted);
const uint8_t* compileoperand(int32_t setcontext, int32_t* type, int32_t wanted, int32_t* outset);
int32_t xlatparen(int32_t setcontext, int32_t wanted);
// Emits a name operand of the class parseoperand found; the type, -1 after
// an error. flag: its address was pushed as a packed reference. width: words
// of a text value.
int32_t xlatname(int32_t* flag, int32_t* outset, int32_t* width);
int32_t xlatvarref(int32_t entry, int32_t mode, int32_t* flag);
void xlatdimsets(int32_t strict);
void xlatvardims(int32_t entry);
int32_t emitsetloop();
// Drops the innermost dimension group (its first entry base); the enclosing
// group starts at outerbase again.
void dropgroup(int32_t base, int32_t outerbase);
int32_t findelement(int32_t set, int32_t labelled);

// The value type of a dictionary variable (its set context in *ctx), -1
// for a kind outside the type table.
int32_t vartype(int32_t entry, int32_t* ctx, int32_t* width);

}  // namespace vendrika
