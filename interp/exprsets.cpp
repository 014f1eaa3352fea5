// Expression operations on sets: the current selection, membership, the set
// loops that step a statement over selected members, and the report of
// subscripts out of range.
#include <algorithm>

#include "interp/exprvm.h"
#include "interp/operand.h"

namespace vendrika {

namespace {

// A failed add leaves the whole range selected, as before the statement.
tFlow addfailed() {
  int32_t keep = msg();
  setfillrange(exprstate().curset);
  setmsg(keep);
  return tFlow::fail;
}

}  // namespace

// Makes a set current and selects all of it (117) or none of it (118).
tFlow xsetfill(tVm& vm) {
  int32_t e;
  VM_TRY(vm.popint(e));
  if (!dictholds(e, 4)) return tVm::fail(kErrNoSelection);
  exprstate().curset = e;
  if (vm.op == 117) {
    setfillrange(e);
  } else if (int32_t l = dictword(e + 3); dictholds(l)) {
    dictarea().at(l) = 0;
  }
  return tVm::checked();
}

tFlow xsetadd(tVm& vm) {
  int32_t v;
  VM_TRY(vm.popint(v));
  if (setadd(exprstate().curset, v)) return addfailed();
  return tFlow::next;
}

// Adds the members from the value below to the one on top (not itself), and
// leaves the top value in its place.
tFlow xsetrange(tVm& vm) {
  int32_t a;
  VM_TRY(vm.popint(a));
  VM_TRY(vm.holds(4));
  int32_t b = ldi32(vm.sp);
  int32_t step = b < a ? 1 : -1;
  for (int64_t v = b; v != a; v += step)
    if (setadd(exprstate().curset, double(v))) return addfailed();
  stu32(vm.sp, uint32_t(a));
  return tFlow::next;
}

// Whether the set's current member is one of the listed ones.
tFlow xsetin(tVm& vm) {
  int32_t c = ldi32(vm.pc), e = ldi32(vm.pc + 4);
  if (c < 1 || c > 0x10000 || vm.pc + 4 + 4 * c > vm.codeend) return tVm::fail(kErrUnknownOp);
  int32_t v = dictword(e + 2), hit = 0;
  for (int32_t k = 0; k < c - 1; ++k)
    if (ldi32(vm.pc + 8 + 4 * k) == v) hit = 1;
  vm.pc += 4 + 4 * c;
  VM_TRY(vm.pushint(hit));
  return tFlow::next;
}

// A loop head: n sets open n loop dimensions at their first members; with
// nothing selected the body is stepped over to behind its loop end.
tFlow xloophead(tVm& vm) {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  uint8_t* head = vm.pc - 1;
  uint32_t n = ldu32(vm.pc);
  if (n > uint32_t(tWorkState::kMaxDims) || w.dimcount + int32_t(n) > tWorkState::kMaxDims ||
      x.basedepth >= kBaseStack || vm.pc + 4 + 4 * n > vm.codeend)
    return tVm::fail(kErrStackFull);
  x.basestack[x.basedepth++] = w.dimbase;
  int32_t base = w.dimcount + 1;
  for (uint32_t k = 0; k < n; ++k) {
    w.dims[base - 1 + int32_t(k)].set = ldi32(vm.pc + 4 + 4 * k);
    w.dims[base - 1 + int32_t(k)].elem = 0;
  }
  w.dimbase = base;
  w.dimcount += int32_t(n);
  w.stepword = 0;
  vm.pc += 4 + 4 * n;
  if (subscriptstep() != 0) return tFlow::next;
  uint8_t* q = vm.pc;
  for (;;) {
    int32_t len = oplength(q, vm.codeend);
    if (len == 0 || *q == 120) return tVm::fail(kErrUnknownOp);
    if (*q == 99 && int64_t(ldu32(q + 1)) == (q + 1) - head) break;
    q += len;
  }
  w.dimcount -= int32_t(n);
  w.dimbase = x.basestack[--x.basedepth];
  vm.pc = q + 5;
  return tFlow::next;
}

// A loop end: steps the loop's dimensions and goes back behind its head, or
// closes them.
tFlow xloopnext(tVm& vm) {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  uint32_t d = ldu32(vm.pc);
  uint8_t* head = vm.pc - d;
  if (d == 0 || head < vm.exprstart || *head != 100 || x.basedepth < 1) return tVm::fail(kErrUnknownOp);
  int32_t n = ldi32(head + 1);
  if (n < 0 || n > w.dimcount) return tVm::fail(kErrUnknownOp);
  w.stepword = std::max(1, n);
  if (subscriptstep() != 0) {
    vm.pc = head + 5 + 4 * n;
  } else {
    w.dimcount -= n;
    w.dimbase = x.basestack[--x.basedepth];
    vm.pc += 4;
  }
  return tFlow::next;
}

// Reports the subscripts of variable entry that lie outside its dimensions
// (the loop found one, dimension by dimension).
tFlow xchecksubs(tVm& vm, int32_t entry) {
  checksubscripts(entry, tVm::addr(vm.sp));
  return tVm::checked();
}

}  // namespace vendrika
