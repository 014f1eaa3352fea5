/*
 * Decodes the option words of a table statement into slots, evaluates single operands, and turns a
 * stored layout into operand descriptors in the code area. tabledims walks the words behind pc,
 * with nextoption finding where the next one starts. tablelayout reads the layout at layoutpos,
 * lists its operands, opens dimensions when none are open, and appends the result at the code
 * area's fill. Failures are reported through msgno, so callers must look there: tablelayout
 * returns the fill position either way.
 */
#include "interp/tableopts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/format.h"

namespace vendrika {

namespace {

// The position of the next option word behind the option at p, 0 when the
// list runs out of the code area.
int32_t nextoption(int32_t p, int32_t shape) {
  tWorkState& w = workstate();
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
    // A counted run: the option word, a count, then that many words. A count of 3 at p = 100 gives
    // 105.
    case 1: return p + 2 + std::max(0, codeword(p + 1));
    case 7:
      for (int32_t q = p, g = 0; g < codearea().words && codearea().holds(q); ++q, ++g)
        if (codeword(q) == 0) return q + 1;
      return 0;
    case 8: {
      int32_t n = codeword(p + 2), q = p + 3;
      // A 0 from skipoperand ends the loop and is returned, which tabledims treats as a list that
      // cannot be followed.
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
  tWorkState& w = workstate();
  int32_t* slots = sessionstate().fmt.options;
  std::fill(slots, slots + kOptionSlots, 0);
  int32_t p = w.pc + 1;
  for (int32_t g = 0; g < codearea().words; ++g) {
    if (!codearea().holds(p)) break;
    int32_t word = codeword(p);
    if (word == 0) {
      w.pc = p;
      return;
    }
    // Slot in the low 6 bits, form in the next 6, shape above. 12363 is 3 * 4096 + 64 + 11: slot
    // 11 gets p + 1 and the next option is at p + 3.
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
    // The sign tells readers what they have: a negative slot is the position of an option word to
    // run from, as titleline does with pc, while form 3 stores the word itself.
    slots[slot] = form == 0 ? p : form == 1 ? p + 1 : form == 3 ? codeword(p + 1) : -p;
    int32_t next = nextoption(p, shape);
    // A position that does not advance, 0 included, ends the walk; pc then stays where it was.
    if (next <= p) break;
    p = next;
  }
  if (!w.msgno) setmsg(kErrBeyondLimit);
}

int32_t skipoperand(int32_t position) {
  tWorkState& w = workstate();
  tOperandValue v;
  int32_t at = position;
  if (!getoperand(&at, 2, v)) {
    // Messages 1 to 4 do not stop the skipping: they are cleared and the position reached is used.
    // Others stay set and give 0.
    if (w.msgno > 0 && w.msgno < 5) w.msgno = 0;
    else return 0;
  }
  sessionstate().fmt.acc = v.real;
  return at;
}

int32_t evaloperand(int32_t position, int32_t type) {
  tWorkState& w = workstate();
  int32_t keep = w.dimcount;
  // The operand is evaluated with no dimension open; the count is restored before the failure
  // exit, so both ways out leave it unchanged.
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
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Clamping comes before the
    // cast, which is undefined for values outside the int32_t range.
    double r = std::isfinite(v.real) ? std::clamp(std::round(v.real), -2147483648.0, 2147483647.0) : 0;
    acc[0] = int32_t(r);
  }
  return at;
}

namespace {

// The dimension sets of a variable entry (or of the parent of a member
// operand -e); constant extents are left out.
std::vector<int32_t> dimsets(int32_t op) {
  int32_t v = op > 10 ? op : op < 0 ? dictword(-op + 1) : 0;
  std::vector<int32_t> sets;
  int32_t n = v > 10 ? std::clamp(dictword(v + 6), 0, int32_t(tWorkState::kMaxDims)) : 0;
  for (int32_t i = 0; i < n; ++i)
    if (int32_t d = dictword(v + 7 + i); d > 0) sets.push_back(d);
  return sets;
}

// The value variable of a set, 0 without one.
int32_t setvalues(int32_t set) { return set > 0 ? std::max(0, dictword(set + 4)) : 0; }

int32_t selcount(int32_t set) {
  int32_t l = sellist(set);
  return l ? dictword(l) : 0;
}

// The stride of the BY set in the descriptor at d of a variable: its word
// among the open dimensions, or the pair naming it behind them.
int32_t bystride(int32_t d, int32_t by) {
  tWorkState& w = workstate();
  int32_t open = std::clamp(w.dimcount, 0, int32_t(tWorkState::kMaxDims));
  for (int32_t k = 0; k < open; ++k)
    if (w.dims[k].set == by) return codeword(d + 2 + k);
  // Behind the open strides come pairs of negated set and stride. With 2 dimensions open and BY
  // set 40, a pair -40, 12 at d + 4 gives 12.
  for (int32_t p = d + 2 + open; codearea().holds(p + 1) && codeword(p) < -9; p += 2)
    if (codeword(p) == -by) return codeword(p + 1);
  return 0;
}

}  // namespace

int32_t tablelayout(int32_t mode) {
  tWorkState& w = workstate();
  tFmtState& f = sessionstate().fmt;
  tArea& c = codearea();
  int32_t lp = f.layoutpos;
  int32_t by = codeword(lp), n = std::max(0, codeword(lp + 1));
  // Moved past this layout at once, so the next call reads the following one even if this one
  // fails.
  f.layoutpos = lp + 2 + 2 * n;
  f.options[0] = by;
  // Every exit leaves the layout ended by a 0 word.
  auto put = [&](int32_t word) {
    if (c.fill >= c.top || !c.holds(c.fill)) {
      if (!w.msgno) setmsg(562);
      return false;
    }
    c.at(c.fill++) = word;
    return true;
  };
  auto fail = [&](int32_t m) {
    setmsg(m);
    put(0);
    return c.fill;
  };
  struct tPair {
    int32_t op = 0;
    int32_t elem = -1;  // an expanded copy: its BY element (0-based)
    int32_t desc = 0;
  };
  std::vector<tPair> pairs;
  int32_t holder = -1, first = -1;
  bool expanded = false;
  for (int32_t i = 0; i < n; ++i) {
    int32_t head = codeword(lp + 2 + 2 * i);
    if (head == 2) {
      holder = int32_t(pairs.size());
      pairs.push_back({});
      continue;
    }
    if (head < 0) pairs.push_back({dictword(-head + 1)});
    if (head > 10 && dictword(head + 1) == 0) {
      head = dictword(head + 2);
      if (head == 0) return fail(kMsgNoStorage);
    }
    std::vector<int32_t> sets = dimsets(head);
    // Only the first variable that runs over the BY set is split, into at most 6 copies. Selected
    // elements 4, 7 and 9 give copies with elem 3, 6 and 8.
    if (head > 10 && by > 0 && !expanded && std::find(sets.begin(), sets.end(), by) != sets.end() &&
        selcount(by) > 0) {
      expanded = true;
      int32_t l = sellist(by);
      for (int32_t k = 0; k < std::min(selcount(by), 6); ++k) pairs.push_back({head, dictword(l + 1 + k) - 1});
    } else {
      pairs.push_back({head});
    }
    if (first < 0 && head > 10) first = int32_t(pairs.size()) - 1;
  }
  if (holder >= 0 || (pairs.size() == 1 && mode < 3)) {
    int32_t xset = 0;
    for (int32_t s : dimsets(first >= 0 ? pairs[size_t(first)].op : 0))
      if (setvalues(s)) {
        xset = s;
        break;
      }
    if (!xset) return fail(kMsgNoXValues);
    // The x values are the set's value variable.
    if (holder >= 0) pairs[size_t(holder)].op = setvalues(xset);
    else pairs.insert(pairs.begin(), tPair{setvalues(xset)});
  }
  if (w.dimcount <= 0) {
    std::vector<int32_t> list{by};
    for (const tPair& p : pairs)
      for (int32_t s : dimsets(p.op))
        if (s != by && std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    if (list.size() > size_t(tWorkState::kMaxDims)) list.resize(size_t(tWorkState::kMaxDims));
    size_t x = 0;
    // The last dimension is the category one, so a set with a value variable is swapped there, or
    // failing that one with several elements selected. BY at index 0 is not considered: BY, A, T,
    // B with values on T becomes BY, A, B, T.
    for (size_t k = 1; k < list.size() && !x; ++k)
      if (setvalues(list[k])) x = k;
    for (size_t k = 1; k < list.size() && !x; ++k)
      if (selcount(list[k]) > 1) x = k;
    if (x) std::swap(list[x], list.back());
    w.dimcount = int32_t(list.size());
    for (size_t k = 0; k < list.size(); ++k) {
      w.dims[k] = {};
      w.dims[k].set = list[k];
    }
  }
  int32_t start = c.fill;
  int32_t m = int32_t(pairs.size());
  if (!put(m)) return fail(w.msgno);
  // The table of pairs is reserved before the descriptors, whose positions are not known yet. With
  // m = 2 at 500, words 501 and 503 get the positions and the first descriptor starts at 505.
  for (int32_t k = 0; k < 2 * m; ++k)
    if (!put(0)) return fail(w.msgno);
  int32_t e0 = -1;
  for (int32_t k = 0; k < m; ++k) {
    tPair& p = pairs[size_t(k)];
    p.desc = c.fill;
    int32_t len = operanddesc(p.op);
    if (len <= 0) return fail(w.msgno ? w.msgno : kErrNoStorage);
    c.fill += len;
    if (p.elem >= 0) {
      if (e0 < 0) e0 = p.elem;
      // The first copy stays as built and the others move relative to it: elem 3, 6 and 8 with
      // stride 12 shift word 1 by 0, 36 and 60.
      c.at(p.desc + 1) += (p.elem - e0) * bystride(p.desc, by);
    }
    if (!put(0)) return fail(w.msgno);
    c.at(start + 1 + 2 * k) = p.desc;
  }
  f.options[1] = f.options[3] = f.options[4] = 0;
  f.options[2] = m ? pairs[0].desc : 0;
  put(0);
  return c.fill;
}

}  // namespace vendrika
