// Selection lists of sets: filling, adding members, and the selection by
// comparison of the miscellaneous family.
#include <cstring>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "runtime/famframe.h"

namespace vendrika {

namespace {

// The selection list of set S with room for its n members, or 0.
int32_t listof(int32_t set) {
  // Word 3 of the set locates its list: a count word, then room for n members, n being word 1. The
  // list is used only when the dictionary holds all 1 + n words; a negative n counts as 0.
  int32_t l = dictword(set + 3);
  int32_t n = dictword(set + 1);
  return dictholds(l, 1 + (n > 0 ? n : 0)) ? l : 0;
}

// A nonzero word 8 limits the members in use; 0 there means the whole size in word 1.
int32_t limitof(int32_t set) {
  int32_t lim = dictword(set + 8);
  return lim ? lim : dictword(set + 1);
}

}  // namespace

void setfillrange(int32_t set) {
  int32_t l = listof(set);
  if (!l) {
    setmsg(kErrNoSelection);
    return;
  }
  int32_t lim = limitof(set);
  int32_t n = dictword(set + 1);
  // The list has room for the set's elements only.
  if (lim > n) lim = n;
  if (lim < 1) {
    dictarea().at(l) = 0;
    return;
  }
  dictarea().at(l) = lim;
  for (int32_t k = 1; k <= lim; ++k) dictarea().at(l + k) = k;
}

// A v up to the size n is a member number, cut to an integer (3.7 gives 3); a larger v is a value,
// classed by the bounds that word 4's variable holds. Duplicates are appended too, so setselectadd
// looks for them before it calls this.
int32_t setadd(int32_t set, double v) {
  int32_t l = listof(set);
  if (!l) {
    setmsg(kErrNoSelection);
    return msg();
  }
  int32_t n = dictword(set + 1);
  int32_t lim = limitof(set);
  int32_t c = dictarea().at(l);
  if (c >= n || c < 0) {
    setmsg(kErrSelectFull);
    return msg();
  }
  if (v < 1) {
    setmsg(kErrSelectValue);
    return msg();
  }
  int32_t member;
  if (v <= n) {
    member = int32_t(v);
  } else {
    int32_t classes = dictword(set + 4);
    int32_t t = dictword(classes + 3);
    if (!classes || t < 1 || int64_t(t) + lim - 1 > workstate().datalimit) {
      setmsg(kErrSelectValue);
      return msg();
    }
    // The last bound not above the slightly lowered value wins, so a value on a bound falls in the
    // class before it: with n = 3 and bounds 0, 10 and 20, v = 10 gives 1 and v = 15 gives 2.
    double xv = v - 0.000001;
    member = 1;
    for (int32_t k = 1; k <= lim; ++k) {
      float bound;
      std::memcpy(&bound, workstate().dataarea.word(t + k - 1), 4);
      if (xv >= bound) member = k;
    }
  }
  dictarea().at(l) = c + 1;
  dictarea().at(l + c + 1) = member;
  return 0;
}

void selectset(int32_t e, int32_t r, int32_t k, int32_t stride, int32_t set) {
  // The item's storage, as operation 29 finds it.
  int32_t b = 0;
  // An entry still without storage hands the search on through its word 2; the guard ends a chain
  // that runs in a circle.
  for (int32_t item = e, guard = 0;; item = dictword(item + 2), ++guard) {
    if (item <= 0 || guard > 100000 || !dictholds(item, 4)) {
      setmsg(kErrNoStorage);
      return;
    }
    if (dictarea().at(item + 1) != 0 && dictarea().at(item + 3) == 0) {
      if (!exprhooks.diskvar) {
        setmsg(kErrNoStorage);
        return;
      }
      exprhooks.diskvar(item, 1);
      if (msg()) return;
    }
    if ((b = dictword(item + 3)) != 0) break;
  }
  int32_t l = listof(set);
  int32_t c = l ? dictarea().at(l) : 0;
  if (c < 1) {
    setmsg(kErrNoMembers);
    return;
  }
  if (c > dictword(set + 1)) c = dictword(set + 1);
  int32_t kept = 0;
  bool readerr = false;
  for (int32_t i = 1; i <= c; ++i) {
    int32_t m = dictarea().at(l + i);
    int32_t ref = int32_t(int64_t(m) * stride + b - 1);
    int32_t buf[200] = {};
    if (!exprhooks.getwords) {
      setmsg(749);
      readerr = true;
      break;
    }
    exprhooks.getwords(ref, -1, buf);
    if (msg()) {
      readerr = true;
      break;
    }
    int32_t wv = buf[0];
    bool keep;
    switch (r) {
      case 1: keep = wv == k; break;
      case 2: keep = wv != k; break;
      case 3: keep = wv > k; break;
      case 4: keep = wv >= k; break;
      case 5: keep = wv <= k; break;
      case 6: keep = wv < k; break;
      default: keep = true; break;
    }
    // Kept members are packed to the front of the same list. At most i - 1 were kept before this
    // one, so no unread member is overwritten.
    if (keep) dictarea().at(l + 1 + kept++) = m;
  }
  if (kept == 0 && !readerr) {
    // Nothing kept: the list is as it was, and it still is (nothing moved).
    setmsg(kErrNoMembers);
    return;
  }
  // After a read error the list is cut to the members kept so far; with none kept its count stays.
  if (kept) dictarea().at(l) = kept;
}

void setselectadd(int32_t set, int32_t n) {
  int32_t l = listof(set);
  if (!l) {
    setmsg(kErrNoSelection);
    workstate().iostatus = set;
    return;
  }
  int32_t lim = limitof(set);
  int32_t c = dictarea().at(l);
  // A list at its limit counts as everything selected, so an add starts a new list: with all 5 of
  // 5 members selected, adding 2 leaves just 2.
  if (c == lim) {
    dictarea().at(l) = 0;
    setadd(set, n);
    return;
  }
  if (c < dictword(set + 1)) {
    bool have = false;
    for (int32_t i = 1; i <= c; ++i) have = have || dictarea().at(l + i) == n;
    if (!have) setadd(set, n);
  } else {
    setmsg(kErrSelectFull);
  }
  if (msg()) workstate().iostatus = set;
}

uint32_t engmisc(int32_t op, uint32_t frame) {
  if (op != 0) return frame;
  tFrameReader f{frame};
  // The declarations run left to right, so this is the order of the values in the frame, the
  // reverse of selectset's first four parameters.
  int32_t set = f.value(), stride = f.value(), k = f.value(), r = f.value(), e = f.value();
  if (!f.ok) return frame;
  selectset(e, r, k, stride, set);
  return f.pos;
}

}  // namespace vendrika
