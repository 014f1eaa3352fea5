/*
 * Evaluates one expression: it declares a few variables in new work areas, compiles the text to
 * byte code, runs it and turns the result into text. klvceval looks for a message after declaring,
 * compiling and running, and stops there if it finds one, so a failed compile is not run. The
 * fixture makes itself current when built and sets the global pointers to null when destroyed, so
 * a caller with a session of its own has to make that current again afterwards.
 */
#include "tools/klvc/evaluate.h"

#include <cstdio>
#include <cstring>

#include "compiler/compstate.h"
#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "runtime/arena.h"
#include "runtime/format.h"

namespace vendrika {

namespace {

struct tFixture {
  tWorkState work;
  tModuleState mods;
  tCompState comp;
  tSessionState sess;
  tExprState expr;
  bool ok = false;

  tFixture() {
    if (!workcreate(work, 8192, 8192, 8192)) return;
    curwork = &work;
    curmodules = &mods;
    curcomp = &comp;
    cursession = &sess;
    curexpr = &expr;
    ok = true;
  }
  ~tFixture() {
    if (ok) workfree(work);
    curwork = nullptr;
    curmodules = nullptr;
    curcomp = nullptr;
    cursession = nullptr;
    curexpr = nullptr;
  }

  tArea& d() { return work.dictionary; }
  int32_t take(int32_t n) {
    int32_t at = d().fill;
    d().fill += n;
    return at;
  }
  // A variable of kind k (0 real, -1 integer, n > 0 text of n bytes).
  int32_t var(const char* name, int32_t kind, int32_t set = 0) {
    int32_t e = dictappend(namecodeof(name, int32_t(std::strlen(name)), nullptr), kClsVariable, set ? 7 : 6);
    if (!e) return 0;
    int32_t t = take(3);
    d().at(t) = kind;
    d().at(t + 1) = kind > 0 ? kind : 8;
    // Texts are stored in whole words: 12 bytes take (12 - 1) / 4 + 1 = 3. A set multiplies this
    // by its size, so the real x over three elements also takes 3.
    int32_t width = kind > 0 ? (kind - 1) / 4 + 1 : 1;
    int32_t count = width * (set ? d().at(set + 1) : 1);
    d().at(e + 1) = count;
    d().at(e + 3) = work.dataarea.fill;
    work.dataarea.fill += count;
    d().at(e + 5) = t;
    d().at(e + 6) = set ? 1 : 0;
    if (set) d().at(e + 7) = set;
    return e;
  }
  int32_t set(const char* name, int32_t n) {
    int32_t e = dictappend(namecodeof(name, int32_t(std::strlen(name)), nullptr), kClsSet, 9);
    if (!e) return 0;
    int32_t l = take(1 + n);
    d().at(l) = n;
    for (int32_t i = 1; i <= n; ++i) d().at(l + i) = i;
    d().at(e + 1) = n;
    d().at(e + 3) = l;
    return e;
  }
  // k counts words from the variable's first data word; a real fills one, as a 32-bit float.
  void real(int32_t e, int32_t k, float v) { putf32(work.dataarea.word(d().at(e + 3) + k), v); }

  void declare() {
    real(var("a", 0), 0, 2.5f);
    real(var("b", 0), 0, 4.0f);
    work.dataarea.at(d().at(var("n", -1) + 3)) = 7;
    std::memcpy(work.dataarea.word(d().at(var("t", 12) + 3)), "hello", 5);
    int32_t s = set("s", 3);
    int32_t x = var("x", 0, s);
    for (int k = 0; k < 3; ++k) real(x, k, float(10 * (k + 1)));
  }
};

// 15 significant digits hide the rounding of binary fractions: 0.1 + 0.2 in doubles gives 0.3.
std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

bool klvceval(const std::string& text, std::string* value, std::string* error) {
  auto failwith = [&](int32_t n) {
    std::string t = langbody ? msgtext(n) : std::string();
    *error = "message " + std::to_string(n) + (t.empty() ? "" : ": " + t);
    return false;
  };
  if (!langbody) {
    *error = "no language description is loaded";
    return false;
  }
  tFixture f;
  if (!f.ok) {
    *error = "no memory for the work areas";
    return false;
  }
  f.declare();
  if (int32_t m = msg()) return failwith(m);
  if (text.size() > size_t(kLineMax)) return failwith(560);
  setline(text);
  int32_t job = f.work.codearea.fill;
  // Word 11 opens an expression job; the byte code is emitted after it.
  f.work.codearea.at(f.work.codearea.fill++) = 11;
  emitbegin();
  int32_t type = compileexpr(0, -1);
  // The token that ended the expression must be the end of the line.
  if (!msg() && !scan::atend()) setmsg(249);
  emitbyte(op::END);
  if (int32_t m = msg()) return failwith(m);
  // Turns a word index into a byte address: job 10 lies 40 bytes past the base.
  f.expr.exprptr = f.work.codearea.base + 4u * uint32_t(job);
  uint32_t sp = evalexpr();
  if (int32_t m = msg()) return failwith(m);
  // evalexpr can come back without a message and still be unfinished; a resume state left behind
  // means there is no value to read yet.
  if (f.expr.resumestate) {
    *error = "the expression waits for input";
    return false;
  }
  const uint8_t* p = rtptr<uint8_t>(sp);
  switch (type) {
    // A text result is a 4-byte length followed by its characters.
    case kTypeText: *value = std::string(reinterpret_cast<const char*>(p + 4), getu32(p)); break;
    case kTypeReal: *value = number(getf64(p)); break;
    case kTypeCode: *value = decodename(getu32(p)); break;
    case kTypeDate: {
      char buf[32] = {};
      int n = fmtdate(geti32(p), buf, 1);
      *value = std::string(buf, size_t(n > 0 ? n : 0));
      break;
    }
    // Money is held in hundredths: 1250 prints as 12.5.
    case kTypeMoney: *value = number(geti32(p) / 100.0); break;
    default: *value = std::to_string(geti32(p)); break;
  }
  return true;
}

}  // namespace vendrika
