#include "interp/tableopts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/format.h"

namespace vendrika {

namespace {

tArea& code() { return ws().codearea; }
int32_t cw(int32_t i) { return code().holds(i) ? code().at(i) : 0; }

// The position of the next option word behind the option at p, 0 when the
// list runs out of the code area.
int32_t nextoption(int32_t p, int32_t shape) {
  tWorkState& w = ws();
  switch (shape) {
    case 0: {
      // An item list: passed over with the active dimensions as they were.
      int32_t keep = w.pc, dims = w.dimcount;
      w.pc = p;
      tableio(-1);
      int32_t next = w.msgno ? 0 : w.pc + 1;
      w.pc = keep;
      w.dimcount = dims;
      return next;
    }
    case 1: return p + 2 + std::max(0, cw(p + 1));
    case 7:
      for (int32_t q = p, g = 0; g < code().words && code().holds(q); ++q, ++g)
        if (cw(q) == 0) return q + 1;
      return 0;
    case 8: {
      int32_t n = cw(p + 2), q = p + 3;
      for (int32_t k = 0; k < n && q; ++k) {
        q = skipoperand(q);
        w.msgno = 0;
      }
      return q;
    }
    default: return p + shape;
  }
}

}  // namespace

void tabledims() {
  tWorkState& w = ws();
  int32_t* slots = ss().fmt.options;
  std::fill(slots, slots + kOptionSlots, 0);
  int32_t p = w.pc + 1;
  for (int32_t g = 0; g < code().words; ++g) {
    if (!code().holds(p)) break;
    int32_t word = cw(p);
    if (word == 0) {
      w.pc = p;
      return;
    }
    int32_t slot = word & 63, form = (word >> 6) & 63, shape = word >> 12;
    if (word < 0 || slot >= kOptionSlots) {
      setmsg(kMsgOptionSlot);
      return;
    }
    if (form == 4) {
      slots[slot] = 1;
      ++p;
      continue;
    }
    slots[slot] = form == 0 ? p : form == 1 ? p + 1 : form == 3 ? cw(p + 1) : -p;
    int32_t next = nextoption(p, shape);
    if (next <= p) break;
    p = next;
  }
  if (!w.msgno) setmsg(kErrBeyondLimit);
}

int32_t skipoperand(int32_t position) {
  tWorkState& w = ws();
  tOperandValue v;
  int32_t at = position;
  if (!getoperand(&at, 2, v)) {
    if (w.msgno > 0 && w.msgno < 5) w.msgno = 0;
    else return 0;
  }
  ss().fmt.acc = v.real;
  return at;
}

int32_t evaloperand(int32_t position, int32_t type) {
  tWorkState& w = ws();
  int32_t keep = w.dimcount;
  w.dimcount = 0;
  tOperandValue v;
  int32_t at = position;
  bool ok = getoperand(&at, 2, v);
  w.dimcount = keep;
  if (!ok) return 0;
  int32_t* acc = transferbuf();
  if (type > 0) {
    int32_t n = std::min(type, kTransferBytes);
    std::string t = v.kind > 0 ? v.text : std::string();
    if (v.kind <= 0) {
      char buf[FMTNUMMAX];
      int len = fmtnumber(buf, v.real, sizeof buf);
      t.assign(buf, size_t(len));
      t.erase(0, t.find_first_not_of(' '));
    }
    t.resize(size_t(n), ' ');
    std::memcpy(acc, t.data(), size_t(n));
  } else if (type == 0) {
    acc[0] = std::bit_cast<int32_t>(float(v.real));
  } else {
    double r = std::isfinite(v.real) ? std::clamp(std::round(v.real), -2147483648.0, 2147483647.0) : 0;
    acc[0] = int32_t(r);
  }
  return at;
}

}  // namespace vendrika
