// The expression machine's running state and what its operations share: the
// value-stack accessors, the data-cell check and the outcome of one
// operation. The dispatch loop (evalexpr.cpp) runs the common operations
// itself and calls the others, grouped by kind, in their own files:
// exprvalues.cpp (conversions, texts, mathematics), exprstorage.cpp (items,
// texts in cells, disk variables, files), exprsets.cpp (selections, set
// loops, subscript checks) and exprscreens.cpp (windows, menus, pick lists,
// sessions, development tools, families).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/workarea.h"

namespace vendrika {

// What an operation asks of the loop next.
enum class tFlow : uint8_t {
  next,     // the next operation
  fail,     // stop: msgno is set, the statement's pointer moves behind its end
  suspend,  // wait for input: pc and sp are saved, the call comes back later
};

// Raw value words read and written in place. The stack is memory of this
// process, not a file, so host order serves; the host is little-endian like
// the files.
static_assert(std::endian::native == std::endian::little);
inline uint32_t ldu32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int32_t ldi32(const void* p) { return int32_t(ldu32(p)); }
inline void stu32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline double ldf64(const void* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void stf64(void* p, double v) { std::memcpy(p, &v, 8); }
inline float ldf32(const void* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void stf32(void* p, float v) { std::memcpy(p, &v, 4); }

// Values closer to zero than this count as zero in divisions, logarithms,
// truth values and real compares.
constexpr double kTol = 1e-35;

// Cell words 1 to 4 stand for missing values.
inline bool missingcode(int32_t raw) { return raw >= 1 && raw <= 4; }

// A saturating conversion of a real to a word (NaN gives 0).
inline int32_t toint(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// The value a missing code reads as (0); with the special option the code is
// carried to the next real store.
double missingvalue(int32_t raw);

// The running machine. The stack grows down from hi to lo; entries are i32
// (4 bytes), f64 (8 bytes) and texts (u32 length, the bytes, a NUL).
struct tVm {
  uint8_t* pc = nullptr;  // behind the operation code being run
  uint8_t* sp = nullptr;  // top of the value stack
  uint8_t* lo = nullptr;
  uint8_t* hi = nullptr;
  uint8_t* exprstart = nullptr;
  uint8_t* codeend = nullptr;
  int32_t* cells = nullptr;  // the data area, word 0
  int32_t limit = 0;         // the last data cell a program may use
  uint8_t op = 0;            // the operation being run

  static tFlow fail(int32_t msgno) {
    setmsg(msgno);
    return tFlow::fail;
  }
  // The outcome of a service call: a message it set stops the expression.
  static tFlow checked() { return msg() ? tFlow::fail : tFlow::next; }
  static uint32_t addr(const void* p) { return uint32_t(static_cast<const char*>(p) - arenabase()); }

  // Room to push n bytes (528 when full); n bytes present to pop (555).
  [[gnu::always_inline]] bool room(int64_t n) {
    if (__builtin_expect(sp - n < lo, 0)) return setmsg(kErrStackFull), false;
    return true;
  }
  [[gnu::always_inline]] bool holds(int64_t n) {
    if (__builtin_expect(sp + n > hi, 0)) return setmsg(kErrUnknownOp), false;
    return true;
  }
  [[gnu::always_inline]] bool popint(int32_t& v) {
    if (!holds(4)) return false;
    v = ldi32(sp);
    sp += 4;
    return true;
  }
  [[gnu::always_inline]] bool popreal(double& v) {
    if (!holds(8)) return false;
    v = ldf64(sp);
    sp += 8;
    return true;
  }
  // The text on top: t its bytes, n its length; sp moves behind it.
  [[gnu::always_inline]] bool poptext(const char*& t, uint32_t& n) {
    if (!holds(5)) return false;
    n = ldu32(sp);
    if (n > uint32_t(hi - sp) - 5) return setmsg(kErrUnknownOp), false;
    t = reinterpret_cast<const char*>(sp + 4);
    sp += n + 5;
    return true;
  }
  [[gnu::always_inline]] bool pushint(int32_t v) {
    if (!room(4)) return false;
    sp -= 4;
    stu32(sp, uint32_t(v));
    return true;
  }
  [[gnu::always_inline]] bool pushreal(double v) {
    if (!room(8)) return false;
    sp -= 8;
    stf64(sp, v);
    return true;
  }
  // The source may lie in the stack itself (a popped entry).
  [[gnu::always_inline]] bool pushtext(const void* src, int64_t n) {
    if (!room(n + 5)) return false;
    std::memmove(sp - n - 1, src, size_t(n));
    sp -= n + 5;
    stu32(sp, uint32_t(n));
    sp[4 + n] = 0;
    return true;
  }
  // A real cell's value; a missing code reads as 0 and, with the special
  // option, is carried to the next real store.
  [[gnu::always_inline]] static double cellvalue(int32_t raw) {
    return __builtin_expect(missingcode(raw), 0) ? missingvalue(raw) : double(std::bit_cast<float>(raw));
  }
  [[gnu::always_inline]] bool pushcell(int32_t raw) { return pushreal(cellvalue(raw)); }
  // Cells i to i + n - 1 lie in the part of the data area a program may use
  // (547 otherwise).
  [[gnu::always_inline]] bool cellsok(int64_t i, int64_t n) {
    if (__builtin_expect(i < 1 || n < 0 || i + n - 1 > limit, 0)) return setmsg(kErrOutsideData), false;
    return true;
  }
  // Reads an inline operand word and steps over it.
  [[gnu::always_inline]] int32_t operand() {
    int32_t v = ldi32(pc);
    pc += 4;
    return v;
  }
};

// The result of a pop or push that failed: msgno is set.
#define VM_TRY(call)                 \
  do {                               \
    if (!(call)) return tFlow::fail; \
  } while (0)

// Scratch for texts built outside the stack.
inline char exprscratch[kConcatMax + 1];

// A stand-in for a service that is not installed: the call is recorded.
void standin(const char* name, std::initializer_list<int64_t> args = {}, const char* text = nullptr);

// Operations run outside the loop, named after the first operation of
// lang/ops.def each serves; the loop calls them with vm.op set.
// Values (exprvalues.cpp).
tFlow xtextreal(tVm& vm);      // 1 to 4
tFlow xrealtext(tVm& vm);      // 10
tFlow xrealcents(tVm& vm);     // 14
tFlow xnametext(tVm& vm);      // 16
tFlow xnamenumber(tVm& vm);    // 17
tFlow xdatetext(tVm& vm);      // 18
tFlow xcentstext(tVm& vm);     // 20
tFlow xbooltext(tVm& vm);      // 21
tFlow xboolcode(tVm& vm);      // 22
tFlow xerrnumber(tVm& vm);     // 23, 24
tFlow xpushtext(tVm& vm);      // 28
tFlow xpower(tVm& vm);         // 34
tFlow xcmptext(tVm& vm);       // 48, 93
tFlow xinterpolate(tVm& vm);   // 57
tFlow xminmax(tVm& vm);        // 77, 78
tFlow xmath(tVm& vm);          // 79 to 92
tFlow xconcat(tVm& vm);        // 123
tFlow xcuttext(tVm& vm);       // 137
tFlow xcentsreal(tVm& vm);     // 145
tFlow xrandom(tVm& vm);        // 146
tFlow xinttext(tVm& vm);       // 157
tFlow xpushkeyword(tVm& vm);   // 162
tFlow xcharpicture(tVm& vm);   // 211
tFlow xnumpicture(tVm& vm);    // 212
tFlow xsubstr(tVm& vm);        // 215
tFlow xcasetrim(tVm& vm);      // 216 to 220
tFlow xindex(tVm& vm);         // 221, 222
tFlow xfirstchar(tVm& vm);     // 223
tFlow xchartext(tVm& vm);      // 224
tFlow xtextlength(tVm& vm);    // 226
// Storage (exprstorage.cpp).
tFlow xitemindex(tVm& vm);     // 29
tFlow xloadtext(tVm& vm);      // 58
tFlow xdiskload(tVm& vm);      // 66 to 73
tFlow xfileexists(tVm& vm);    // 94, 95
tFlow xvarratio(tVm& vm);      // 96
tFlow xdimelement(tVm& vm);    // 97, 167
tFlow xfirstmember(tVm& vm);   // 98, 166
tFlow xstoretext(tVm& vm);     // 101
tFlow xdiskstore(tVm& vm);     // 109 to 116
tFlow xopenfiledef(tVm& vm);   // 124
tFlow xrelease(tVm& vm);       // 134, 135
tFlow xfilenamepart(tVm& vm);  // 140 to 142
tFlow xmembercount(tVm& vm);   // 149
tFlow xcelladdr(tVm& vm);      // 151, 174
tFlow xmodvar(tVm& vm);        // 159
// Sets, set loops, subscripts (exprsets.cpp).
tFlow xsetfill(tVm& vm);       // 117, 118
tFlow xsetadd(tVm& vm);        // 119
tFlow xsetrange(tVm& vm);      // 122
tFlow xsetin(tVm& vm);         // 133
tFlow xloophead(tVm& vm);      // 100
tFlow xloopnext(tVm& vm);      // 99
tFlow xchecksubs(tVm& vm, int32_t entry);  // 213 with a subscript out of range
// Windows, menus, pick lists, sessions, tools, families (exprscreens.cpp).
tFlow xmenudef(tVm& vm);       // 129
tFlow xmenuscreen(tVm& vm, bool resumed);    // 136
tFlow xwindowclose(tVm& vm);   // 130
tFlow xwindowrole(tVm& vm);    // 131
tFlow xpickelements(tVm& vm, bool resumed);  // 127
tFlow xpicknames(tVm& vm, bool resumed);     // 128
tFlow xpickfile(tVm& vm, bool resumed);      // 138
tFlow xpicklines(tVm& vm, bool resumed);     // 139
tFlow xcmdwindow(tVm& vm);     // 153
tFlow xsendsession(tVm& vm);   // 154
tFlow xscreenbuild(tVm& vm);   // 155
tFlow xelementindex(tVm& vm);  // 156
tFlow xclosewindow(tVm& vm);   // 158
tFlow xstatustext(tVm& vm);    // 161
tFlow xreshandle(tVm& vm);     // 170
tFlow xwriteprogram(tVm& vm);  // 152
tFlow xwriteobject(tVm& vm);   // 169, 172
tFlow xdesigner(tVm& vm);      // 160
tFlow xdumpwords(tVm& vm);     // 125
tFlow xmemstats(tVm& vm);      // 126
tFlow xfamily(tVm& vm);        // 185 to 206, 225
tFlow xrefreshvars(tVm& vm);   // 207
// Continues the operation a statement was suspended in (the resume state).
tFlow xresume(tVm& vm, int32_t state);

}  // namespace vendrika
