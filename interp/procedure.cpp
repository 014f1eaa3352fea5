#include <bit>
#include <cstring>
#include <string>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/runerror.h"

namespace vendrika {

namespace {

tArea& code() { return ws().codearea; }
int32_t cw(int32_t i) { return code().holds(i) ? code().at(i) : 0; }
tArea& dict() { return ws().dictionary; }
int32_t dw(int32_t i) { return i > 0 && dict().holds(i) ? dict().at(i) : 0; }
void setdw(int32_t i, int32_t v) {
  if (i > 0 && dict().holds(i)) dict().at(i) = v;
}

// Steps over the marker operands at *at; evaluates the value markers when
// evaluate is set (into the clock's end time, dictionary word 4).
bool markers(int32_t* at, bool evaluate) {
  for (int32_t guard = 0; cw(*at) < 0 && guard < 64; ++guard) {
    int32_t m = cw(*at);
    if (m == -1) {
      int32_t len = cw(*at + 1);
      if (len < 0 || !code().holds(*at + 2, (len + 3) / 4)) {
        setmsg(kErrBeyondLimit);
        return false;
      }
      *at += 2 + (len + 3) / 4;
      continue;
    }
    *at += 1;
    tOperandValue v;
    if (!getoperand(at, 2, v)) return false;
    if (evaluate) dict().at(4) = int32_t(std::bit_cast<uint32_t>(float(v.real)));
  }
  return true;
}

// Copies every element between parameter q and the argument whose
// descriptor starts at *at: into q when in, else back into the argument.
// *at moves behind the argument's descriptor.
bool copyelements(int32_t q, int32_t* at, bool in) {
  tWorkState& w = ws();
  int32_t keepfill = code().fill;
  w.dimcount = -1;
  int32_t len = operanddesc(q);
  if (!len) return false;
  // The descriptor of q lies at the fill; the fill does not move, so keep
  // any further writes of the call above it.
  int32_t qd = keepfill;
  code().fill = keepfill + len;
  // Every element of q, whatever the selection of its sets.
  for (int32_t k = 0; k < w.dimcount && k < tWorkState::kMaxDims; ++k)
    if (w.dims[k].set > 0) w.dims[k].set = -dimextent(w.dims[k].set);
  w.dimbase = 1;
  w.stepword = 0;
  bool any = w.dimcount <= 0 || subscriptstep() != 0;
  int32_t start = *at, end = start;
  bool ok = true;
  if (!any) {
    // No element: still step over the argument's descriptor.
    tOperandRef r;
    ok = operandref(&end, r);
  }
  while (any && ok) {
    int32_t a = start, qa = qd;
    tOperandValue v;
    if (in) {
      ok = getoperand(&a, 2, v);
      int32_t qk = varkind(q);
      ok = ok && getoperand(&qa, qk > 0 && v.kind > 0 ? 0 : -1, v);
    } else {
      ok = getoperand(&qa, 2, v);
      tOperandRef r;
      int32_t probe = start;
      ok = ok && operandref(&probe, r);
      ok = ok && getoperand(&a, r.kind > 0 && v.kind > 0 ? 0 : -1, v);
    }
    end = a;
    if (!ok || w.dimcount <= 0) break;
    w.stepword = 1;
    if (subscriptstep() == 0) break;
  }
  code().fill = keepfill;
  w.dimcount = 0;
  *at = end;
  return ok && !w.msgno;
}

bool active(int32_t p) {
  for (int32_t c = ws().curproc, guard = 0; c > 0 && guard < 100000; c = dw(c + 5), ++guard)
    if (c == p) return true;
  return false;
}

}  // namespace

void doprocedure(int32_t byname) {
  tWorkState& w = ws();
  int32_t at = w.pc;
  int32_t p = cw(at + 1);
  if (byname) {
    // The variable holds the procedure's name.
    int32_t v = p, loc = dw(v + 3), kind = varkind(v);
    uint32_t name = 0;
    if (loc <= 0 || loc >= (1 << 28) || !ws().dataarea.holds(loc, varwidth(v))) {
      setmsg(kMsgNoProcedure);
      return;
    }
    const int32_t* cell = ws().dataarea.word(loc);
    if (kind > 0) {
      std::string t(reinterpret_cast<const char*>(cell), size_t(kind));
      t = t.c_str();
      name = namecodeof(t.data(), int32_t(t.size()), nullptr);
    } else {
      name = uint32_t(*cell);
    }
    p = findsymbol(name, kClsProcedure);
    if (!p) {
      // Leave pc on the record's last word, so a handler behind it is found.
      int32_t i = at + 2;
      if (markers(&i, false)) {
        int32_t c = cw(i++);
        tOperandRef r;
        for (int32_t k = 0; k < c && operandref(&i, r); ++k) {}
        w.pc = i - 1;
      }
      setmsg(kMsgNoProcedure);
      return;
    }
  }
  if (p <= 0 || !dict().holds(p, 8)) {
    setmsg(kMsgNoProcedure);
    return;
  }
  int32_t i = at + 2;
  if (!markers(&i, true)) return;
  int32_t c = cw(i++);
  int32_t q = dw(p + 4);
  for (int32_t k = 0; k < c; ++k) {
    if (q <= 0) {
      setmsg(kErrBeyondLimit);
      return;
    }
    if (!copyelements(q, &i, true)) return;
    q = dw(q);
  }
  // A procedure called again while active keeps its older frame on the
  // session's call stack, so its return goes back to the right caller.
  auto& stack = ss().callstack;
  if (active(p)) {
    if (int32_t(stack.size()) >= 4 * kMaxCallDepth) {
      setmsg(kMsgCallDepth);
      return;
    }
    stack.insert(stack.end(), {p, dw(p + 3), dw(p + 5), dw(p + 6)});
  }
  setdw(p + 5, w.curproc);
  setdw(p + 6, at + 2);
  w.curproc = p;
  setdw(p + 3, w.openblock);
  w.openblock = 0;
  int32_t kind = dw(p + 2);
  if (kind < -1) {
    // Methods of datasets and interfaces have no body to enter.
    procreturn();
    return;
  }
  w.pc = dw(p + 7) - 1;
  if (kind >= 1) dict().at(2) = dict().at(3);
  if (kind == -1) setmsg(kMsgNotAvailable);  // the equation solver
}

void procreturn() {
  tWorkState& w = ws();
  int32_t p = w.curproc;
  if (p <= 0) return;
  w.openblock = dw(p + 3);
  int32_t q = dw(p + 4);
  w.curproc = dw(p + 5);
  w.pc = dw(p + 6);
  auto& stack = ss().callstack;
  if (stack.size() >= 4 && stack[stack.size() - 4] == p) {
    setdw(p + 3, stack[stack.size() - 3]);
    setdw(p + 5, stack[stack.size() - 2]);
    setdw(p + 6, stack[stack.size() - 1]);
    stack.resize(stack.size() - 4);
  }
  if (w.pc == 0) return;
  int32_t i = w.pc;
  if (!markers(&i, false)) return;
  int32_t c = cw(i++);
  if (c < 0) {
    w.pc = -c;
    return;
  }
  for (int32_t k = 0; k < c; ++k) {
    if (q <= 0) {
      // No parameter for this argument: step over it.
      tOperandRef r;
      if (!operandref(&i, r)) return;
      continue;
    }
    if (!copyelements(q, &i, false)) return;
    q = dw(q);
  }
  w.pc = i - 1;
}

}  // namespace vendrika
