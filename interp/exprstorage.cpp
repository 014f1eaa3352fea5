// Expression operations on storage: item indexes, texts in cells, disk
// variables, variable descriptors and files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "interp/exprvm.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "runtime/rtfile.h"

namespace vendrika {

namespace {

// The text of n cells, cut at the first NUL when the last byte is NUL.
int32_t celltextlen(const uint8_t* p, int32_t bytes) {
  if (bytes <= 0) return 0;
  if (p[bytes - 1] != 0) return bytes;
  return int32_t(strnlen(reinterpret_cast<const char*>(p), size_t(bytes)));
}

}  // namespace

// The data index of an item: its own, else the first of its chain that has
// one, reading a disk variable in when it must.
tFlow xitemindex(tVm& vm) {
  int32_t e = vm.operand();
  int32_t v = 0;
  for (int32_t item = e, guard = 0;; item = dictword(item + 2), ++guard) {
    if (item <= 0 || guard > 100000 || !dictholds(item, 4)) return tVm::fail(kErrNoStorage);
    if ((v = dictarea().at(item + 3)) != 0) break;
    if (dictarea().at(item + 1) != 0) {
      if (!exprhooks.diskvar) return tVm::fail(kErrNoStorage);
      exprhooks.diskvar(item, 1);
      if (msg()) return tFlow::fail;
      if ((v = dictword(item + 3)) != 0) break;
    }
  }
  VM_TRY(vm.pushint(v));
  return tFlow::next;
}

tFlow xloadtext(tVm& vm) {
  int32_t n = *vm.pc++, i;
  VM_TRY(vm.popint(i));
  VM_TRY(vm.cellsok(i, n));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(vm.cells + i);
  VM_TRY(vm.pushtext(p, celltextlen(p, 4 * n)));
  return tFlow::next;
}

tFlow xstoretext(tVm& vm) {
  int32_t n = *vm.pc++, i;
  const char* t;
  uint32_t tn;
  VM_TRY(vm.poptext(t, tn));
  VM_TRY(vm.popint(i));
  VM_TRY(vm.cellsok(i, n));
  uint8_t* p = reinterpret_cast<uint8_t*>(vm.cells + i);
  uint32_t m = std::min<uint32_t>(tn, 4u * uint32_t(n));
  std::memmove(p, t, m);
  std::memset(p + m, 0, 4u * uint32_t(n) - m);
  return tFlow::next;
}

// Disk variables: 66 a text of n words, 69 a real, 70 a word of the third
// kind, the others one word.
tFlow xdiskload(tVm& vm) {
  const uint8_t op = vm.op;
  int32_t n = op == 66 ? *vm.pc++ : 0, r;
  VM_TRY(vm.popint(r));
  if (!exprhooks.getwords) return tVm::fail(749);
  if (op == 66 && (n < 1 || n > 200)) return tVm::fail(kErrCountRange);
  int32_t buf[200] = {};
  exprhooks.getwords(r, op == 66 ? 4 * n : op == 69 ? 0 : op == 70 ? -2 : -1, buf);
  if (msg()) return tFlow::fail;
  if (op == 66) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buf);
    VM_TRY(vm.pushtext(p, celltextlen(p, 4 * n)));
  } else if (op == 69) {
    VM_TRY(vm.pushcell(buf[0]));
  } else {
    VM_TRY(vm.pushint(buf[0]));
  }
  return tFlow::next;
}

tFlow xdiskstore(tVm& vm) {
  const uint8_t op = vm.op;
  int32_t buf[200] = {};
  int32_t mode, r;
  if (op == 109) {
    int32_t n = *vm.pc++;
    const char* t;
    uint32_t tn;
    VM_TRY(vm.poptext(t, tn));
    if (n < 1 || n > 200) return tVm::fail(kErrCountRange);
    std::memcpy(buf, t, std::min<uint32_t>(tn, 4u * uint32_t(n)));
    mode = 4 * n;
  } else if (op == 112) {
    double v;
    VM_TRY(vm.popreal(v));
    if (exprstate().missingcode) {
      buf[0] = exprstate().missingcode;
      exprstate().missingcode = 0;
    } else {
      stf32(buf, float(v));
    }
    mode = 0;
  } else {
    int32_t v;
    VM_TRY(vm.popint(v));
    buf[0] = v;
    mode = op == 113 ? -2 : -1;
  }
  VM_TRY(vm.popint(r));
  if (!exprhooks.putwords) return tVm::fail(748);
  exprhooks.putwords(r, mode, buf);
  return tVm::checked();
}

tFlow xvarratio(tVm& vm) {
  int32_t e = vm.operand();
  if (!exprhooks.varratio) return tVm::fail(kErrNoService);
  double r = exprhooks.varratio(e);
  if (msg()) return tFlow::fail;
  VM_TRY(vm.pushint(toint(std::trunc(r))));
  return tFlow::next;
}

// The 1-based element of loop dimension k.
tFlow xdimelement(tVm& vm) {
  int32_t k = *vm.pc++;
  if (k >= tWorkState::kMaxDims) return tVm::fail(kErrCountRange);
  VM_TRY(vm.pushint(workstate().dims[k].elem + 1));
  return tFlow::next;
}

tFlow xfirstmember(tVm& vm) {
  int32_t e = vm.operand();
  VM_TRY(vm.pushint(e <= 0 ? 1 : dictword(dictword(e + 3) + 1)));
  return tFlow::next;
}

tFlow xmembercount(tVm& vm) {
  VM_TRY(vm.pushint(dictword(vm.operand() + 1)));
  return tFlow::next;
}

// A cell index becomes the cell's arena address.
tFlow xcelladdr(tVm& vm) {
  VM_TRY(vm.holds(4));
  int32_t i = ldi32(vm.sp);
  VM_TRY(vm.cellsok(i, 1));
  stu32(vm.sp, workstate().dataarea.base + 4u * uint32_t(i));
  return tFlow::next;
}

// A module variable's descriptor word: entry in the high half, slot in the low.
tFlow xmodvar(tVm& vm) {
  int32_t v = vm.operand();
  if (!exprhooks.vardescriptor) return tVm::fail(kErrNoService);
  int32_t d = exprhooks.vardescriptor(int32_t(uint32_t(v) >> 16), v & 0xffff);
  if (msg()) return tFlow::fail;
  VM_TRY(vm.pushint(d));
  return tFlow::next;
}

// Whether a file exists (94) or removing it worked (95); a failure sets the
// I/O status to 0.
tFlow xfileexists(tVm& vm) {
  const char* t;
  uint32_t n;
  VM_TRY(vm.poptext(t, n));
  int32_t r = 0;
  if (n > 0 && std::memchr(t, 0, n) == nullptr) {
    if (vm.op == 94) {
      const char* name = rtfilename(t);
      if (FILE* f = name[0] ? std::fopen(name, "r") : nullptr) {
        std::fclose(f);
        r = 1;
      }
    } else {
      r = std::remove(t) == 0 ? 1 : 0;
    }
    if (!r) workstate().iostatus = 0;
  }
  VM_TRY(vm.pushint(r));
  return tFlow::next;
}

tFlow xopenfiledef(tVm& vm) {
  const char* t;
  uint32_t n;
  int32_t a, b;
  VM_TRY(vm.poptext(t, n));
  VM_TRY(vm.popint(a));
  VM_TRY(vm.popint(b));
  if (!exprhooks.openfiledef) return tVm::fail(kErrNoService);
  std::string name(t);
  exprhooks.openfiledef(a, b, name.c_str());
  return tVm::checked();
}

// Releases one disk variable (134) or all of them (135).
tFlow xrelease(tVm& vm) {
  int32_t v = 0;
  if (vm.op == 134) VM_TRY(vm.popint(v));
  if (!exprhooks.diskvar) return tVm::fail(kErrNoService);
  exprhooks.diskvar(v, 4);
  return tVm::checked();
}

// The base name (140), folder (141) or extension (142) of a path.
tFlow xfilenamepart(tVm& vm) {
  const char* t;
  uint32_t n;
  VM_TRY(vm.poptext(t, n));
  // The path passes through the statement line, as the line holds it.
  int32_t len = int32_t(std::min<uint32_t>(n, uint32_t(kLineMax)));
  std::string path(t, size_t(len));
  if (cursession) {
    std::memcpy(sessionstate().linebuf, path.data(), size_t(len));
    sessionstate().linebuf[len] = 0;
  }
  int32_t dirend, dot;
  splitfilename(path.data(), len, &dirend, &dot);
  if (vm.op == 140)
    VM_TRY(vm.pushtext(path.data() + dirend, dot - dirend));
  else if (vm.op == 141)
    VM_TRY(vm.pushtext(path.data(), dirend));
  else
    VM_TRY(vm.pushtext(path.data() + std::min(dot + 1, len), std::max(0, len - dot - 1)));
  return tFlow::next;
}

void splitfilename(const char* t, int32_t len, int32_t* dirend, int32_t* dotpos) {
  int32_t dot = len;
  for (int32_t i = len - 1; i >= 1; --i)
    if (t[i] == '.') {
      dot = i;
      break;
    }
  int32_t start = 0;
  for (int32_t i = dot - 1; i >= 0; --i)
    if (t[i] == ':' || t[i] == '\\' || t[i] == ']' || t[i] == '/') {
      start = i + 1;
      break;
    }
  *dirend = start;
  *dotpos = dot;
}

}  // namespace vendrika
