#include "compiler/callfit.h"

#include <vector>

#include "compiler/lookup.h"
#include "compiler/parsestmt.h"
#include "compiler/stmt.h"
#include "interp/areawords.h"
#include "interp/workarea.h"

namespace vendrika {

namespace {

// The dimension words a descriptor of variable v was compiled with (one
// per dimension of v; a member reference adds its own); -1 when unknown.
int32_t dimwords(int32_t kind) {
  if (kind >= 10) return dictword(kind + 6);
  if (kind == 4) return -1;
  return 0;
}

}  // namespace

void fitcallargs(int32_t at) {
  tArea& c = codearea();
  int32_t p = at > 0 && c.holds(at - 1) ? c.at(at - 1) : 0;
  if (p <= 0 || !c.holds(at) || at >= c.fill) return;
  // The parameters: the procedure's own chain, or, while its definition is
  // still open (a call of itself), the chain being built.
  int32_t q = dictword(p + 4);
  if (q == 0 && workstate().curproc == p) q = c.at(chainhead(kClsVariable2));
  int32_t count = c.at(at);
  if (count <= 0) return;
  // A procedure declared ahead has no parameters yet: its arguments stay as
  // written, and the call fits them when it runs.
  if (q == 0 && workstate().curproc != p && dictword(p + 9) == 0 && c.holds(dictword(p + 7)) && c.at(dictword(p + 7)) == kJobEnd) return;
  std::vector<int32_t> out;
  int32_t i = at + 1, end = c.fill;
  auto word = [&](int32_t k, int32_t* v) {
    if (k >= end || !c.holds(k)) {
      setmsg(kErrGrammar);
      return false;
    }
    *v = c.at(k);
    return true;
  };
  for (int32_t n = 0; n < count; ++n) {
    if (q <= 0) {
      setmsg(211);
      return;
    }
    int32_t tag;
    if (!word(i, &tag)) return;
    if (tag == 5) {
      int32_t len;
      if (!word(i + 1, &len) || len < 0) return;
      int32_t words = 2 + (len + 3) / 4;
      for (int32_t k = 0; k < words; ++k) {
        int32_t v;
        if (!word(i + k, &v)) return;
        out.push_back(v);
      }
      i += words;
    } else if (tag == 0 || tag == 6 || tag == 7) {
      int32_t v;
      if (!word(i + 1, &v)) return;
      out.insert(out.end(), {tag, v});
      i += 2;
    } else {
      int32_t nd = dimwords(tag);
      int32_t off;
      if (nd < 0 || !word(i + 1, &off)) {
        if (!msg()) setmsg(216);
        return;
      }
      std::vector<int32_t> open;
      for (int32_t k = 0; k < nd; ++k) {
        int32_t v;
        if (!word(i + 2 + k, &v)) return;
        if (v != 0) open.push_back(v);
      }
      int32_t nq = dictword(q + 6);
      if (int32_t(open.size()) > nq) {
        setmsg(216);
        return;
      }
      open.resize(size_t(nq), 0);
      out.insert(out.end(), {tag, off});
      out.insert(out.end(), open.begin(), open.end());
      // Index-variable pairs, then the end word.
      int32_t k = i + 2 + nd;
      for (;;) {
        int32_t a;
        if (!word(k++, &a)) return;
        out.push_back(a);
        if (a >= -9) break;
        int32_t b;
        if (!word(k++, &b)) return;
        out.push_back(b);
      }
      i = k;
    }
    q = dictword(q);
  }
  // The rest of the record stays behind the list.
  for (int32_t k = i; k < end; ++k) out.push_back(c.at(k));
  c.fill = at + 1;
  for (int32_t v : out)
    if (!parseput(c.fill, v)) return;
}

}  // namespace vendrika
