/*
 * Finds the storage cell behind an operand and moves values in and out of it. operanddesc writes a
 * descriptor of strides into the code area; operandref later walks it, adds the current elements
 * of the open dimensions to the base and checks the result; getoperand then reads or writes the
 * cell. subscriptstep moves those elements from one combination to the next between such calls.
 * Cells lie in the dictionary, in the data area or in a unit, and unit cells pass through the
 * transfer buffer. Failures are reported through msgno along with a false or 0 result.
 */
#include "interp/operand.h"

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "runtime/fileunit.h"
#include "runtime/namecode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vendrika {

namespace {

}  // namespace

// A selection list is a count followed by that many 1-based positions. The result is its index, or
// 0 unless the dictionary holds the whole list.
int32_t sellist(int32_t set) {
  int32_t l = dictword(set + 3);
  return dictholds(l) && dictholds(l, 1 + std::max(0, dictarea().at(l))) ? l : 0;
}

namespace {

float asfloat(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
int32_t fromfloat(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The area of a storage base: 0 the data area, 1 to 6 a unit (a packed
// reference of a variable whose values stay in its bank), -1 neither.
int32_t basearea(int64_t b) {
  // The bits from 28 up are the unit: 0x20000005 gives 2, and 5 alone gives 0, the data area. The
  // 64-bit argument lets callers pass sums that would overflow an index.
  if (b >= 1 && b < (int64_t(1) << 28)) return 0;
  int64_t a = b >> 28;
  return b > 0 && a >= 1 && a <= 6 ? int32_t(a) : -1;
}

// The storage of variable e: its base (a data index, or a packed reference
// to a unit) and limit. 527 when it has none.
bool storage(int32_t e, int32_t* base, int32_t* limit) {
  tWorkState& s = workstate();
  if (!dictholds(e, 4)) {
    setmsg(kErrNoStorage);
    return false;
  }
  int32_t b = dictarea().at(e + 3);
  int32_t n = dictarea().at(e + 1);
  if (b == 0) {
    // Values on disk: load the first item along the chain that has a
    // count of its own, as the machine's item reference does.
    for (int32_t item = e, guard = 0; item > 0 && dictholds(item, 4) && guard < 100000; item = dictword(item + 2), ++guard) {
      // Items with count 0 are skipped along the links in word 2; the guard ends a chain that runs
      // in a circle.
      if (dictarea().at(item + 1) == 0) continue;
      if (!exprhooks.diskvar) break;
      exprhooks.diskvar(item, 1);
      if (msg()) return false;
      b = dictarea().at(item + 3);
      if (n == 0) n = dictarea().at(item + 1);
      break;
    }
  }
  int32_t area = basearea(b);
  // end is one past the last word. In the data area it is cut to datalimit + 1: base 100, count 50
  // and datalimit 120 give the limit 121.
  int64_t end = int64_t(b) + std::max(n, 0);
  // A variable mapped to a unit reaches no further than its unit's words.
  if (area < 0 || n < 0 || (area == 0 && b > s.datalimit) || (area > 0 && n > 0 && ((end - 1) >> 28) != area)) {
    setmsg(kErrNoStorage);
    return false;
  }
  *base = b;
  *limit = area == 0 ? int32_t(std::min<int64_t>(end, int64_t(s.datalimit) + 1)) : int32_t(end);
  return true;
}

}  // namespace

std::string decodename(uint32_t code) {
  if (code == 0) return " ";
  // The name ends at its first '_' (a padded blank).
  char d[8];
  namedecode(code, d, false, '\0');
  return d;
}

// A negative word is a fixed extent (-12 means 12), 0 counts as one element, and a positive word
// is a set entry that holds its size in word 1.
int32_t dimextent(int32_t w) {
  if (w < 0) return -w;
  if (w == 0) return 1;
  return dictword(w + 1);
}

// A positive kind is a text of that many bytes, 0 a float and a negative kind a whole number. A
// variable without a usable type entry counts as float.
int32_t varkind(int32_t e) {
  int32_t t = dictword(e + 5);
  if (t <= 0 || !dictholds(t, 3)) return 0;
  int32_t k = dictarea().at(t);
  if (k == -1 && dictarea().at(t + 2) == 2) return -3;
  return k;
}

// Words taken by one value: a text of 8 bytes takes 2, one of 9 takes 3, and a number takes 1.
int32_t varwidth(int32_t e) {
  int32_t k = varkind(e);
  return k > 0 ? (k - 1) / 4 + 1 : 1;
}

// Steps through the open dimensions from dimbase on like an odometer, the first one fastest.
// stepword 0 starts a pass. The result is the number of the highest dimension that moved, and 0
// when the pass is over or a set is empty. Limits 2 and 3 give 2, 1, 2, 1, 2, 1 and then 0.
int32_t subscriptstep() {
  tWorkState& s = workstate();
  int32_t n = std::min(s.dimcount, tWorkState::kMaxDims);
  int32_t b = std::max(1, s.dimbase);
  if (n <= 0 || b > n) return s.stepword = 0;
  auto setelem = [&](tWorkState::tDim& d) {
    // elem counts from 0. With the list 2, 5, 7 position 2 gives element 4; a fixed extent uses
    // the position itself less 1.
    if (d.set > 0) {
      int32_t l = sellist(d.set);
      d.elem = l && d.pos <= dictarea().at(l) ? dictarea().at(l + d.pos) - 1 : 0;
    } else {
      d.elem = d.set < 0 ? d.pos - 1 : 0;
    }
  };
  if (s.stepword == 0) {
    bool empty = false;
    for (int32_t k = b - 1; k < n; ++k) {
      auto& d = s.dims[k];
      d.pos = d.start = 1;
      if (d.set > 0) {
        int32_t l = sellist(d.set);
        d.limit = l ? dictarea().at(l) : 0;
      } else {
        d.limit = d.set < 0 ? -d.set : 1;
      }
      // A set with nothing selected has no element to visit.
      if (d.limit < 1) empty = true;
      setelem(d);
    }
    return s.stepword = empty ? 0 : n;
  }
  for (int32_t k = b - 1; k < n; ++k) {
    auto& d = s.dims[k];
    if (d.set == 0) continue;
    if (d.pos < d.limit) {
      ++d.pos;
      setelem(d);
      // The faster dimensions start again, and their elements must be set anew along with their
      // positions.
      for (int32_t j = b - 1; j < k; ++j) {
        s.dims[j].pos = s.dims[j].start;
        setelem(s.dims[j]);
      }
      return s.stepword = k + 1;
    }
  }
  for (int32_t k = b - 1; k < n; ++k) {
    s.dims[k].pos = s.dims[k].start;
    setelem(s.dims[k]);
  }
  return s.stepword = 0;
}

// Writes the descriptor at code.fill and returns its length without moving fill. It holds a
// header, one stride word for each open dimension, pairs for dimensions that found no place, and a
// 0. A negative dimcount means that none are open yet: the operand's own dimensions then become
// the open ones.
int32_t operanddesc(int32_t v) {
  tWorkState& s = workstate();
  tArea& code = s.codearea;
  int32_t hdr[4];
  int32_t hn = 0, width = 1;
  int32_t ndim = 0;
  int32_t dims[tWorkState::kMaxDims + 1];
  int32_t memberdim = -1;  // index of a member's extra dimension
  int32_t memberstride = 0;
  if (v >= 10) {
    if (!dictholds(v, 7)) {
      setmsg(kErrNoStorage);
      return 0;
    }
    hdr[hn++] = v;
    hdr[hn++] = 0;
    width = varwidth(v);
    ndim = dictarea().at(v + 6);
    if (ndim < 0 || ndim > tWorkState::kMaxDims || !dictholds(v + 7, std::max(ndim, 1))) {
      setmsg(kErrTooManyDims);
      return 0;
    }
    for (int32_t i = 0; i < ndim; ++i) dims[i] = dictarea().at(v + 7 + i);
  } else if (v >= 0) {
    hdr[hn++] = 1;
    hdr[hn++] = v;
  } else {
    int32_t parent = dictword(-v + 1), member = dictword(-v + 2);
    int32_t pb, pl, mb, ml;
    if (!storage(parent, &pb, &pl) || !storage(member, &mb, &ml)) return 0;
    hdr[hn++] = 4;
    hdr[hn++] = varkind(member);
    hdr[hn++] = pb;
    hdr[hn++] = mb + dictarea().at(member + 1);
    width = varwidth(parent);
    ndim = dictarea().at(parent + 6);
    if (ndim < 0 || ndim >= tWorkState::kMaxDims) {
      setmsg(kErrTooManyDims);
      return 0;
    }
    for (int32_t i = 0; i < ndim; ++i) dims[i] = dictword(parent + 7 + i);
    memberdim = ndim;
    // The extra dimension has extent 2 and the distance between the two storages as its stride, so
    // element 0 lands in the parent and element 1 in the member.
    memberstride = mb - pb;
    dims[ndim++] = -2;
  }
  int32_t open = s.dimcount;
  int32_t words[2 * tWorkState::kMaxDims + 8];
  int32_t nw = 0;
  if (open >= 0) {
    open = std::min(open, tWorkState::kMaxDims);
    for (int32_t k = 0; k < open; ++k) words[nw++] = 0;
    int64_t stride = width;
    for (int32_t i = 0; i < ndim; ++i) {
      int32_t d = dims[i];
      int32_t st = i == memberdim ? memberstride : int32_t(stride);
      int32_t match = -1, freeone = -1;
      // A dimension goes to the open one with the same set, or else takes over a free one, which
      // changes s.dims for later operands too. A positive set that gets neither, for instance one
      // that occurs twice, becomes a pair of negated set and stride.
      for (int32_t k = 0; k < open; ++k) {
        if (s.dims[k].set == d && d != 0 && match < 0) match = k;
        if (s.dims[k].set == 0 && freeone < 0) freeone = k;
      }
      if (match >= 0 && words[match] == 0) {
        words[match] = st;
      } else if (match < 0 && freeone >= 0 && d != -1) {
        s.dims[freeone].set = d;
        words[freeone] = st;
      } else if (d > 0) {
        words[nw++] = -d;
        words[nw++] = st;
      }
      // Strides grow from the value's width: width 2 with extents 12 and 5 gives 2 and 24. The cap
      // keeps the next product within 64 bits.
      stride *= dimextent(d);
      if (stride > 0x7fffffff) stride = 0x7fffffff;
    }
  } else {
    if (ndim > tWorkState::kMaxDims) {
      setmsg(kErrTooManyDims);
      return 0;
    }
    s.dimcount = 0;
    int64_t stride = width;
    for (int32_t i = 0; i < ndim; ++i) {
      auto& dd = s.dims[s.dimcount++];
      dd = {};
      dd.set = dims[i];
      words[nw++] = i == memberdim ? memberstride : int32_t(stride);
      stride *= dimextent(dims[i]);
      if (stride > 0x7fffffff) stride = 0x7fffffff;
    }
  }
  words[nw++] = 0;
  int32_t len = hn + nw;
  if (int64_t(code.fill) + len > code.top) {
    setmsg(562);
    return 0;
  }
  std::memcpy(code.word(code.fill), hdr, size_t(hn) * 4);
  std::memcpy(code.word(code.fill + hn), words, size_t(nw) * 4);
  return len;
}

// Resolves the descriptor at *at to a constant or a cell. *at moves behind the descriptor once its
// end is read, even if the range check after that fails; earlier failures leave it alone.
bool operandref(int32_t* at, tOperandRef& out) {
  tWorkState& s = workstate();
  tArea& code = s.codearea;
  auto cw = [&](int32_t i, int32_t* v) {
    if (!code.holds(i)) {
      setmsg(kErrBeyondLimit);
      return false;
    }
    *v = code.at(i);
    return true;
  };
  int32_t p = *at, kind;
  if (!cw(p++, &kind)) return false;
  out = tOperandRef{};
  switch (kind) {
    case 0:
    case 6:
    case 7: {
      int32_t v;
      if (!cw(p++, &v)) return false;
      if (kind == 6) {
        v = v >= 0 && v < tWorkState::kMaxDims ? s.dims[v].elem + 1 : 0;
      } else if (kind == 7) {
        v = 0;  // no handler block is open outside the statement interpreter
      }
      out.constant = true;
      out.kind = -1;
      out.value.kind = -1;
      out.value.word = v;
      out.value.real = v;
      *at = p;
      return true;
    }
    case 5: {
      int32_t n;
      if (!cw(p++, &n) || n < 0 || !code.holds(p, (n + 3) / 4)) {
        setmsg(kErrBeyondLimit);
        return false;
      }
      out.constant = true;
      // An empty text becomes a single NUL of kind 1, since kind 0 would mean a float. Text is
      // packed four bytes to a word, so 5 bytes take 2 words.
      out.kind = n ? n : 1;
      out.value.kind = out.kind;
      out.value.text = n ? std::string(reinterpret_cast<const char*>(code.word(p)), size_t(n)) : std::string(1, '\0');
      *at = p + (n + 3) / 4;
      return true;
    }
    case 1:
    case 2:
    case 3:
    case 8:
    case 9: {
      int32_t w;
      if (!cw(p++, &w)) return false;
      if (!dictholds(w)) {
        setmsg(kErrBeyondLimit);
        return false;
      }
      out.indict = true;
      out.ref = w;
      // Descriptor kind 1 gives a float, 2 and up give the whole-number kinds -1 and below; ref is
      // a dictionary index here.
      out.kind = 1 - kind;
      // The zero words of the open dimensions, then the end word.
      *at = p + std::clamp(s.dimcount, 0, int32_t(tWorkState::kMaxDims)) + 1;
      return true;
    }
    default:
      break;
  }
  int64_t offset = 0, base = 0, limit = 0;
  int32_t vkind = 0;
  if (kind == 4) {
    int32_t b, l;
    if (!cw(p++, &vkind) || !cw(p++, &b) || !cw(p++, &l)) return false;
    base = b;
    limit = l;
    out.width = vkind > 0 ? (vkind - 1) / 4 + 1 : 1;
  } else if (kind >= 10) {
    int32_t b, l, c;
    if (!storage(kind, &b, &l) || !cw(p++, &c)) return false;
    base = b;
    limit = l;
    offset = c;
    vkind = varkind(kind);
    out.width = varwidth(kind);
  } else {
    setmsg(kErrBeyondLimit);
    return false;
  }
  int32_t open = std::clamp(s.dimcount, 0, int32_t(tWorkState::kMaxDims));
  for (int32_t k = 0; k < open; ++k) {
    int32_t w;
    if (!cw(p++, &w)) return false;
    if (w > 0) {
      // Strides 1 and 12 with elements 3 and 2 add 3 + 24 = 27 words.
      offset += int64_t(s.dims[k].elem) * w;
    } else if (w < 0) {
      if (w == INT32_MIN) {
        setmsg(kErrBeyondLimit);
        return false;
      }
      // A negative word names an index variable. subscriptvalue takes the packed word from numword
      // and leaves the variable's 1-based value there, hence the - 1.
      s.numword = -w;
      int32_t stride = subscriptvalue(s.dims[k].elem, 0);
      if (msg()) return false;
      offset += int64_t(s.numword - 1) * stride;
    }
  }
  for (;;) {
    int32_t a;
    if (!cw(p++, &a)) return false;
    // Dictionary entries start at 10, so a word of -9 or above cannot be a negated set and ends
    // the pairs.
    if (a >= -9) break;
    int32_t b;
    if (!cw(p++, &b)) return false;
    // Words no compiler writes (a damaged segment) cannot be negated.
    if (a == INT32_MIN || b == INT32_MIN) {
      setmsg(kErrBeyondLimit);
      return false;
    }
    if (b >= 0) {
      int32_t l = sellist(-a);
      // A set outside the open dimensions stands at the first position of its list, or at 1
      // without one: first position 3 and stride 12 add 24.
      int32_t cur = l && dictarea().at(l) > 0 ? dictarea().at(l + 1) : 1;
      offset += int64_t(cur - 1) * b;
    } else {
      s.numword = -b;
      int32_t stride = subscriptvalue(0, (-a) / 32768);
      if (msg()) return false;
      offset += int64_t(s.numword - 1) * stride;
    }
  }
  *at = p;
  int64_t ref = base + offset;
  int32_t area = basearea(base);
  // Every kind: the whole value must lie in [base, limit), in the data area
  // or in the same unit as its base.
  bool inside = area == 0 ? ref >= 1 && ref + out.width - 1 <= s.datalimit
                          : area > 0 && basearea(ref) == area && basearea(limit - 1) == area;
  if (ref < base || ref + out.width > limit || !inside) {
    setmsg(kErrBeyondLimit);
    return false;
  }
  out.ref = int32_t(ref);
  out.unit = area;
  out.kind = vkind;
  return true;
}

namespace {

// Reads or writes an element that stays in its bank, through the transfer
// buffer, with the same conversions as a cell in memory.
bool diskoperand(const tOperandRef& r, int32_t mode, tOperandValue& v) {
  int32_t bytes = r.kind > 0 ? r.kind : 4;
  if (bytes > kTransferBytes) {
    setmsg(kMsgTransferTooLong);
    return false;
  }
  int32_t* buf = transferbuf();
  if (mode >= 1 || r.kind > 0) {
    // A text written whole words at a time keeps the bytes behind it.
    getwords(r.ref, bytes);
    if (msg()) return false;
  }
  if (mode >= 1) {
    v.kind = r.kind;
    if (r.kind > 0) {
      v.text.assign(reinterpret_cast<const char*>(buf), size_t(r.kind));
      v.real = mode >= 2 ? std::strtod(v.text.c_str(), nullptr) : 0;
    } else {
      v.word = buf[0];
      v.real = r.kind == 0 ? double(asfloat(buf[0])) : double(buf[0]);
    }
    return true;
  }
  if (r.kind > 0) {
    // The text is cut or padded with blanks to the cell's length: 2.5 becomes "2.500000" and is
    // stored in 4 bytes as "2.50".
    std::string t = mode < 0 ? std::to_string(v.real) : v.text;
    t.resize(size_t(r.kind), ' ');
    std::memcpy(buf, t.data(), size_t(r.kind));
  } else if (mode < 0) {
    buf[0] = r.kind == 0 ? fromfloat(float(v.real)) : int32_t(std::lround(v.real));
  } else {
    buf[0] = v.word;
  }
  putwords(r.ref, bytes);
  return !msg();
}

}  // namespace

// Mode 1 reads the value and 2 also turns a text into a number; mode 0 writes the word or text of
// v, and a negative mode writes v.real in the cell's kind. Writing to whole-number cells rounds
// halves away from zero.
bool getoperand(int32_t* at, int32_t mode, tOperandValue& v) {
  tOperandRef r;
  if (!operandref(at, r)) return false;
  tWorkState& s = workstate();
  if (r.constant) {
    if (mode <= 0) return true;  // nothing to write into a constant
    v = r.value;
    if (mode >= 2 && v.kind > 0) v.real = std::strtod(v.text.c_str(), nullptr);
    return true;
  }
  if (r.unit > 0) return diskoperand(r, mode, v);
  tArea& a = r.indict ? s.dictionary : s.dataarea;
  int32_t* cell = a.word(r.ref);
  if (mode >= 1) {
    v.kind = r.kind;
    if (r.kind > 0) {
      v.text.assign(reinterpret_cast<const char*>(cell), size_t(r.kind));
      v.real = mode >= 2 ? std::strtod(v.text.c_str(), nullptr) : 0;
    } else {
      v.word = *cell;
      v.real = r.kind == 0 ? double(asfloat(*cell)) : double(*cell);
    }
    return true;
  }
  if (r.kind > 0) {
    std::string t = mode < 0 ? std::to_string(v.real) : v.text;
    t.resize(size_t(r.kind), ' ');
    std::memcpy(cell, t.data(), size_t(r.kind));
    return true;
  }
  if (mode < 0) {
    *cell = r.kind == 0 ? fromfloat(float(v.real)) : int32_t(std::lround(v.real));
  } else {
    *cell = v.word;
  }
  return true;
}

bool firstvalue(int32_t v, tOperandValue& out) {
  int32_t base, limit;
  if (!storage(v, &base, &limit)) return false;
  tOperandRef r;
  r.kind = varkind(v);
  r.width = varwidth(v);
  r.ref = base;
  r.unit = basearea(base);
  // storage accepts a count of 0, so this is where a variable without room for one value is turned
  // down.
  if (int64_t(base) + r.width > limit || (r.unit == 0 && int64_t(base) + r.width - 1 > workstate().datalimit)) {
    setmsg(kErrBeyondLimit);
    return false;
  }
  if (r.unit > 0) return diskoperand(r, 1, out);
  const int32_t* cell = workstate().dataarea.word(base);
  out.kind = r.kind;
  if (r.kind > 0) {
    out.text.assign(reinterpret_cast<const char*>(cell), size_t(r.kind));
  } else {
    out.word = *cell;
    out.real = r.kind == 0 ? double(asfloat(*cell)) : double(*cell);
  }
  return true;
}

// Reads an index variable and leaves its value in numword, replacing the packed word the caller
// put there; the result is the stride, or 0 with msgno set on failure. With x 0 the word is stride
// * 262144 + variable: 3146228 is stride 12 and variable 500. Otherwise x is the variable and the
// stride is numword / 64. iostatus receives the variable's index. The value's range is left to
// operandref's check.
int32_t subscriptvalue(int32_t element, int32_t x) {
  tWorkState& s = workstate();
  int32_t var, stride;
  if (x != 0) {
    var = x;
    stride = s.numword / 64;
  } else {
    var = s.numword % 262144;
    stride = s.numword / 262144;
  }
  int32_t b = dictword(var + 3), cell = 0;
  if (dictholds(var, 4) && element >= 0 && (b == 0 || basearea(b) > 0)) {
    // An index variable whose values stay in its bank is read from there.
    int32_t base, limit;
    if (!storage(var, &base, &limit)) {
      if (msg() == kErrNoStorage) setmsg(kErrIndexVariable);
      s.iostatus = var;
      return 0;
    }
    b = base;
    if (basearea(b) > 0) {
      s.iostatus = var;
      if (int64_t(b) + element >= limit) {
        setmsg(kErrIndexVariable);
        return 0;
      }
      getwords(b + element, 4);
      if (msg()) return 0;
      cell = transferbuf()[0];
    }
  }
  s.iostatus = var;
  if (basearea(b) <= 0) {
    if (!dictholds(var, 4) || b < 1 || b > s.datalimit || int64_t(b) + element > s.datalimit || element < 0) {
      setmsg(kErrIndexVariable);
      return 0;
    }
    cell = s.dataarea.at(b + element);
  }
  // A positive float index is rounded to the nearest whole number: 2.6 gives 3 and 2.4 gives 2.
  if (varkind(var) == 0)
    s.numword = int32_t(std::trunc(double(asfloat(cell)) + 0.5));
  else
    s.numword = cell;
  return stride;
}

// Gives an operand's kind without resolving its cell, so subscripts play no part. width and extra
// stay 8 and 0 unless a type entry or dictionary words 5 and 6 supply them.
int32_t typeinfo(int32_t at, int32_t* width, int32_t* extra) {
  tArea& code = workstate().codearea;
  *width = 8;
  *extra = 0;
  if (!code.holds(at, 2)) return 0;
  int32_t kind = code.at(at);
  switch (kind) {
    case 0:
      return 0;
    case 5:
      return code.at(at + 1) ? code.at(at + 1) : 1;
    case 7:
      return -1;
    case 1: {
      if (dictword(5) > 0) {
        *width = dictword(5);
        *extra = dictword(6);
      }
      return 0;
    }
    case 4:
      return code.at(at + 1);
    default:
      break;
  }
  if (kind < 10) return 1 - kind;
  int32_t e = kind;
  // An item with count 0 takes its type from the item it links to.
  if (dictword(e + 1) == 0 && dictword(e + 2) > 0) e = dictword(e + 2);
  int32_t t = dictword(e + 5);
  if (t <= 0 || !dictholds(t, 3)) return 0;
  *width = dictarea().at(t + 1);
  *extra = dictarea().at(t + 2);
  int32_t k = dictarea().at(t);
  return k < -2 ? -1 : k;
}

// Subscripts lie on the stack with the last one at sp: of three, the first is at sp + 8. The loop
// goes on after a bad one, so each gets its own message. A stack word that cannot be reached is
// reported as value 0.
void checksubscripts(int32_t e, uint32_t sp) {
  int32_t base, limit;
  if (!storage(e, &base, &limit)) return;
  int32_t count = dictword(e + 6);
  if (count <= 0) return;
  for (int32_t j = 1; j <= count; ++j) {
    const int32_t* w = rtcheck<int32_t>(sp + 4u * uint32_t(count - j), 4);
    int32_t v = w ? *w : 0;
    int32_t ext = dimextent(dictword(e + 6 + j));
    if (!w || v < 1 || v > ext) {
      if (operandoutline)
        operandoutline("Subscript number " + std::to_string(j) + " for variable " +
                       decodename(uint32_t(dictword(e - 1))) + " with value " + std::to_string(v) +
                       " is out of range.");
      setmsg(kErrSubscriptRange);
    }
  }
}

}  // namespace vendrika
