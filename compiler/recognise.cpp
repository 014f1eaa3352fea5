/*
 * Finds out which statement a source line begins, by trying phrases declared in modules first and
 * then walking a tree of packed words taken from the language description. The tree is unpacked
 * into two parallel arrays, one of keys and one of nodes, and is walked token by token until a
 * leaf or a token with no matching child. All steps share the scan position, so a failed phrase
 * must put it back before the tree walk starts. The result is a statement number, or 0 when
 * nothing was recognised.
 */
#include "compiler/recognise.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "interp/workarea.h"

namespace vendrika {

using namespace scan;

// Returns 61440 with the scan position behind the matched phrase, or 0 with the position as it was
// on entry. Levels are searched from the current one down to 0, so a phrase in a higher level
// hides the same phrase in a lower one.
int32_t matchuserwords() {
  if (!curmodules || modulestate().current < 0) return 0;
  int32_t start = scanpos();
  for (int32_t l = modulestate().current; l >= 0; --l) {
    const tModuleLevel& m = modulestate().level[l];
    const uint8_t* list = namelist(m, kHeadInterfaces);
    if (!list) continue;
    int32_t listlen = entrylength(m, kHeadInterfaces);
    // A nonzero first byte is the count and entries start at 1; a zero byte means a 16-bit count
    // follows and entries start at 3.
    int32_t count = list[0] ? list[0] : geti16(list + 1);
    int32_t at = list[0] ? 1 : 3;
    for (int32_t r = 0; r < count && at < listlen; ++r) {
      int32_t len = list[at];
      if (len < 2 || at + len > listlen) break;
      int32_t wl = int32_t(strnlen(reinterpret_cast<const char*>(list + at + 1), size_t(len - 1)));
      // The entry number sits behind the name's closing NUL: with a 3-letter name at offset 10,
      // the name fills 11 to 13 and the number is read at 15.
      int32_t entry = at + 1 + wl + 1 + 2 <= listlen ? getu16(list + at + 1 + wl + 1) : 0;
      // Advance before the checks below, since their continue must move on to the next name.
      at += len;
      if (entry < 2 || entry + 6 > dirlength(m)) continue;
      uint32_t boff = entrybody(m, entry);
      int32_t blen = entrylength(m, entry);
      // The sum is widened to 64 bits so that a large offset cannot wrap and pass the test.
      if (!blen || int64_t(boff) + blen > m.areafill || blen < 6) continue;
      const uint8_t* body = m.bytes() + boff;
      int32_t sect = getu16(body + 3);
      if (!sect || sect >= blen) continue;
      const uint8_t* sec = body + sect;
      int32_t room = blen - sect;
      // Phrase records chain from offset 1 of the section; each must lie
      // inside the body, and the chain may not turn back.
      for (int32_t p = 1, guard = 0; p > 0 && p + 7 <= room && guard < room; ++guard) {
        const uint8_t* rec = sec + p;
        int32_t next = getu16(rec);
        int32_t words = rec[6];
        int32_t q = 7;
        bool ok = true;
        scanpos() = start;
        for (int32_t w = 0; w < words && ok; ++w) {
          const char* word = reinterpret_cast<const char*>(rec + q);
          int32_t n = int32_t(strnlen(word, size_t(room - p - q)));
          // No NUL before the end of the body means the word is cut off, so the phrase is
          // rejected.
          if (p + q + n >= room) {
            ok = false;
            break;
          }
          ok = matchword(word) != 0;
          q += n + 1;
        }
        if (ok) {
          int32_t tmpl = getu16(rec + 4);
          compilestate().templateaddr = tmpl < room ? rtaddr(sec + tmpl) : 0;
          compilestate().interfacenumber = body[5];
          return 61440;
        }
        scanpos() = start;
        // A zero link also stops here and so ends the chain.
        if (next <= p) break;
        p = next;
      }
    }
  }
  scanpos() = start;
  return 0;
}

// Each node packs the child count in its low 6 bits, the index before the first child in the next
// 8, and the statement number from bit 14 up. For example, 82051 is statement 5 with children 3 to
// 5 (5 * 16384 + 2 * 64 + 3).
int32_t walkstmttree(const int32_t* k, const int32_t* n, int32_t count) {
  if (int32_t u = matchuserwords()) return u;
  auto node = [&](int32_t j) { return j >= 1 && j <= count ? n[j] : 0; };
  int32_t cur = node(1);
  if ((cur & 0x3fff) == 0) return cur >> 14;
  // Start of the first token matched as an operand; the scan returns there so that the caller can
  // read the operands again.
  int32_t backtrack = -1;
  tCompState& c = compilestate();
  for (;;) {
    gettoken();
    int32_t tokenstart = tokstart();
    bool name = toktype() == kName;
    // Resolving an operand child reads on: keyword children compare this word.
    uint32_t word = tokvalue();
    bool matched = false;
    if (name) {
      int32_t start = (cur >> 6) & 0xff, children = cur & 63;
      bool resolved = false;
      int32_t cls = -1;
      int32_t behind = scanpos();
      for (int32_t i = start + 1; i <= start + children && i <= count; ++i) {
        int32_t key = k[i];
        bool hit = false;
        if (key > 0) {
          hit = uint32_t(key) == word;
          if (hit) scanpos() = behind;
        } else {
          // The operand is parsed at most once per token, however many operand children are tried;
          // its class is kept in cls.
          if (!resolved) {
            resolved = true;
            scanpos() = behind;
            parseoperand();
            // Messages above 500 end the walk and stay set; lower ones are cleared, as the token
            // may still match a keyword child.
            if (msg() > 500) return cur >> 14;
            setmsg(0);
            cls = c.operandclass;
            if (cls == kClsDataset) {
              int32_t len = 0;
              int32_t kind = varinfo(uint32_t(c.foundentry), c.foundvalue, &len);
              if (kind == -11 || kind == -12) cls = kClsProcedure;
              else if (kind == -9) cls = kClsScreen;
            } else if (cls == kClsProperty) {
              cls = kClsVariable;
            }
            // Keeps the class as parsed, not the one adjusted above for matching.
            c.firstclass = c.operandclass;
            c.firstentry = c.foundentry;
            behind = scanpos();
          }
          // Operand keys are negated classes. A data set also fits a variable child, so the order
          // of children decides between the two.
          hit = cls >= 0 && (cls == -key || (cls == kClsDataset && -key == kClsVariable));
          if (hit && backtrack < 0) backtrack = tokenstart;
        }
        if (hit) {
          cur = n[i];
          matched = true;
          break;
        }
      }
      if (!matched) setmsg(kErrNoChild);
    }
    if (matched) {
      if ((cur & 0x3fff) == 0) {
        if (backtrack >= 0) scanpos() = backtrack;
        return cur >> 14;
      }
      continue;
    }
    if (!name) setmsg(kErrNotName);
    int32_t result = cur >> 14;
    // A node without a statement number fails with the message left set; otherwise the words so
    // far already form a statement and the unmatched token is left for its operands.
    if (result == 0) return 0;
    setmsg(0);
    scanpos() = backtrack >= 0 ? backtrack : tokenstart;
    return result;
  }
}

int32_t recognisestatement() {
  const uint8_t* d = langbody;
  if (!d || langsize < 24) return 0;
  int32_t wa = geti16(d + 22);
  if (wa <= 0 || wa >= langsize) return 0;
  int32_t words = (langsize - wa) / 4;
  // The words are numbered from 1.
  auto w = [&](int32_t j) { return geti32(d + wa + 4 * (j - 1)); };
  if (words < 10) return 0;
  int32_t h = w(10) + 1;
  if (h < 1 || h > words) return 0;
  uint32_t hw = uint32_t(w(h));
  auto oct = [&](int i) { return int32_t((hw >> (3 * i)) & 7); };
  // Four octal digits, counted from 0 at the low end, give the table size: digits 0, 1, 2 and 3
  // make 83, so keys lie at h+1 to h+83 and nodes from h+84.
  int32_t off = ((oct(3) * 8 + oct(4)) * 8 + oct(5)) * 8 + oct(8);
  // K and N each hold off entries after the header word.
  int32_t count = std::min(off, words - h - off);
  if (count < 1) return 0;
  // One extra slot keeps the indexes starting at 1, as the child numbers in the nodes do.
  std::vector<int32_t> k(size_t(count) + 1), n(size_t(count) + 1);
  for (int32_t j = 1; j <= count; ++j) {
    k[size_t(j)] = w(h + j);
    n[size_t(j)] = w(h + off + j);
  }
  return walkstmttree(k.data(), n.data(), count);
}

}  // namespace vendrika
