#include "interp/sortdecode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/readvar.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/runerror.h"

namespace vendrika {

namespace {

// The Shell sort of the kernels over a comparison of two members' keys
// (negative, 0 or positive).
template <class Cmp>
bool shellsort(int64_t limit, int32_t* sel, int32_t count, int32_t stride, int32_t span, int32_t direction,
               Cmp cmp) {
  for (int32_t i = 0; i < count; ++i)
    if (sel[i] < 1 || (int64_t(sel[i]) - 1) * stride + span > limit) return false;
  for (int32_t gap = count / 2; gap >= 1; gap /= 2) {
    for (int32_t i = gap; i < count; ++i) {
      for (int32_t j = i; j >= gap; j -= gap) {
        int32_t c = cmp(sel[j - gap], sel[j]);
        if (direction ? c >= 0 : c <= 0) break;
        std::swap(sel[j - gap], sel[j]);
      }
    }
  }
  return true;
}

int32_t sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

bool sortreal(const int32_t* keys, int64_t limit, int32_t* sel, int32_t count, int32_t stride, int32_t direction) {
  auto key = [&](int32_t m) {
    float f;
    std::memcpy(&f, keys + int64_t(m - 1) * stride, 4);
    return double(f);
  };
  return shellsort(limit, sel, count, stride, 1, direction, [&](int32_t a, int32_t b) { return sign(key(a) - key(b)); });
}

bool sortint(const int32_t* keys, int64_t limit, int32_t* sel, int32_t count, int32_t stride, int32_t direction) {
  auto key = [&](int32_t m) { return keys[int64_t(m - 1) * stride]; };
  return shellsort(limit, sel, count, stride, 1, direction,
                   [&](int32_t a, int32_t b) { return key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0; });
}

bool sorttext(const int32_t* keys, int64_t limit, int32_t* sel, int32_t count, int32_t stride, int32_t direction,
              int32_t length) {
  auto key = [&](int32_t m) { return reinterpret_cast<const unsigned char*>(keys + int64_t(m - 1) * stride); };
  return shellsort(limit, sel, count, stride, (length + 3) / 4, direction,
                   [&](int32_t a, int32_t b) { return std::memcmp(key(a), key(b), size_t(length)); });
}

void exesort() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  w.pc = at + 3;
  if (!codearea().holds(at, 4)) return setmsg(kErrBeyondLimit);
  int32_t direction = codeword(at + 1), set = codeword(at + 2), v = codeword(at + 3);
  if (v > 0 && dictword(v + 1) == 0) v = dictword(v + 2);
  if (v <= 0 || !w.dictionary.holds(v + 6)) return setmsg(kErrNoStorage);
  int32_t sel = sellist(set);
  if (set <= 0 || sel == 0) return setmsg(kMsgNoSelection);
  // The key stride is the stride at the set's dimension; the keys are taken
  // at the first selected member of every other set.
  int32_t dims = dictword(v + 6);
  if (dims < 0 || dims > tWorkState::kMaxDims || !w.dictionary.holds(v + 7, dims)) return setmsg(kErrBeyondLimit);
  int64_t stride = varwidth(v), offset = 0, keystride = 0;
  for (int32_t d = 0; d < dims; ++d) {
    int32_t x = dictword(v + 7 + d);
    if (x == set) {
      keystride = stride;
    } else if (x > 0) {
      int32_t l = sellist(x);
      if (l && dictword(l) > 0) offset += (dictword(l + 1) - 1) * stride;
    }
    stride *= dimextent(x);
    if (stride > (int64_t(1) << 31)) return setmsg(kErrBeyondLimit);
  }
  if (keystride == 0) return setmsg(kMsgSortNoSet);
  int32_t count = dictword(sel);
  if (count < 2) return;
  // A bank variable not read yet is mapped onto its bank first; one on its
  // unit has its keys read from there.
  int32_t w3 = dictword(v + 3);
  if (w3 == 0) {
    diskvar(1, v);
    if (w.msgno) return;
    w3 = dictword(v + 3);
  }
  int64_t words = stride - offset;
  const int32_t* keys = nullptr;
  std::vector<int32_t> fromunit;
  if (w3 >= (1 << 28) || w3 < 0) {
    int32_t unit = int32_t(uint32_t(w3) >> 28);
    int64_t pos = int64_t(uint32_t(w3) & ((1u << 28) - 1)) + offset;
    if (words > kUnitWords) return setmsg(kErrBeyondLimit);
    fromunit.assign(size_t(words), 0);
    if (unitreadwords(unit, fromunit.data(), int32_t(words), int32_t(pos)) != 0) return setmsg(kMsgReadWords);
    keys = fromunit.data();
  } else if (w3 > 0 && w.dataarea.holds(w3, int32_t(stride))) {
    keys = w.dataarea.word(w3) + offset;
  } else {
    return setmsg(kErrBeyondLimit);
  }
  int32_t* list = w.dictionary.word(sel + 1);
  int32_t kind = varkind(v);
  bool ok = kind > 0 ? sorttext(keys, words, list, count, int32_t(keystride), direction, kind)
            : kind == 0 ? sortreal(keys, words, list, count, int32_t(keystride), direction)
                        : sortint(keys, words, list, count, int32_t(keystride), direction);
  if (!ok && !w.msgno) setmsg(kErrBeyondLimit);
}

// Whether the DECODE list from i to its 0 word at end holds values and
// column stops only (411 for another item).
bool decodeitems(int32_t i, int32_t end) {
  while (i < end) {
    int32_t item = codeword(i);
    if (item == kItemColumn) {
      i += 2;
      continue;
    }
    int32_t next = item < 0 && item >= kItemDescription ? 0 : nextoperand(i);
    if (next == 0) {
      setmsg(item < 0 && item >= kItemDescription ? int32_t(kMsgDecodeItem) : int32_t(kErrBeyondLimit));
      return false;
    }
    i = next;
  }
  return true;
}

void exedecode() {
  tWorkState& w = workstate();
  tSessionState& s = sessionstate();
  int32_t at = w.pc;
  // pc goes on the list's 0 word first, whatever happens later, so that a
  // handler behind the statement is found.
  w.pc = at + 2;
  tableio(-1);
  int32_t end = w.pc;
  if (w.msgno || !decodeitems(at + 3, end)) return;
  int32_t v = codeword(at + 2);
  if (v > 0 && dictword(v + 1) == 0) v = dictword(v + 2);
  tOperandValue text;
  if (v <= 0 || !firstvalue(v, text)) {
    if (!w.msgno) setmsg(kErrNoStorage);
    return;
  }
  if (text.kind <= 0) return setmsg(kMsgDecodeNotText);
  int32_t n = std::min(int32_t(text.text.size()), kLineMax);
  std::memcpy(s.linebuf, text.text.data(), size_t(n));
  s.lineend = n - 1;
  s.scanpos = 0;
  int32_t keepdims = w.dimcount;
  w.dimcount = 0;
  // A repeat prefix ("2*4") stands for as many values of the items that follow.
  tField f;
  f.repeat = 0;
  for (int32_t i = at + 3; i < end && !w.msgno;) {
    if (codeword(i) == kItemColumn) {
      s.scanpos = std::clamp(codeword(i + 1) - 1, 0, kLineMax);
      i += 2;
      continue;
    }
    int32_t next = nextoperand(i);
    bool istext = codeword(i) >= 10 && varkind(codeword(i)) > 0;
    if (f.repeat <= 0) {
      // The format word: a column (above 65535) and a width (256 and above).
      int32_t format = codeword(next - 1), width = 0;
      if (format > 65535) s.scanpos = std::clamp(format / 65536 - 1, 0, kLineMax);
      if (format > 0 && (format & 0xffff) >= 256) width = (format & 0xffff) / 256;
      f = fieldread(width, s.lineend, istext);
      if (w.msgno) break;
      if (!f.found) {
        // The text holds fewer fields than there are values to read.
        setmsg(kMsgNumberExpected);
        break;
      }
    }
    --f.repeat;
    tOperandValue val;
    val.real = f.real;
    val.text = f.text;
    int32_t a = i;
    if (!getoperand(&a, istext ? 0 : -1, val)) break;
    i = next;
  }
  w.dimcount = keepdims;
}

}  // namespace vendrika
