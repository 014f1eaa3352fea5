#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/areawords.h"
#include "interp/equations.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/runerror.h"

namespace vendrika {

namespace {

constexpr int32_t kMsgCallMarkers = 545;

// Steps over the marker operands at *at; evaluates the value markers when
// evaluate is set (into the clock's end time, dictionary word 4).
bool markers(int32_t* at, bool evaluate) {
  for (int32_t guard = 0; codeword(*at) < 0 && guard < 64; ++guard) {
    int32_t m = codeword(*at);
    if (m == -1) {
      int32_t len = codeword(*at + 1);
      if (len < 0 || !codearea().holds(*at + 2, (len + 3) / 4)) {
        setmsg(kErrBeyondLimit);
        return false;
      }
      *at += 2 + (len + 3) / 4;
      continue;
    }
    *at += 1;
    tOperandValue v;
    if (!getoperand(at, 2, v)) return false;
    if (evaluate) dictarea().at(4) = int32_t(std::bit_cast<uint32_t>(float(v.real)));
  }
  // More markers than a call record holds: the record is not what it seems.
  if (codeword(*at) < 0) {
    setmsg(kMsgCallMarkers);
    return false;
  }
  return true;
}

// Copies every element between parameter q and the argument whose
// descriptor starts at *at: into q when in, else back into the argument.
// *at moves behind the argument's descriptor.
// Copying back after a re-entered call goes in two steps, so that restoring
// the caller's own variables in between cannot undo it: `take` reads the
// parameter's values into the queue, `give` writes them to the argument.
struct tBackQueue {
  bool take = true;
  std::vector<tOperandValue> values;
  size_t next = 0;
};

bool copyelements(int32_t q, int32_t* at, bool in, tBackQueue* queue = nullptr) {
  tWorkState& w = workstate();
  int32_t keepfill = codearea().fill;
  w.dimcount = -1;
  int32_t len = operanddesc(q);
  if (!len) return false;
  // The descriptor of q lies at the fill; the fill does not move, so keep
  // any further writes of the call above it.
  int32_t qd = keepfill;
  codearea().fill = keepfill + len;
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
    } else if (queue && queue->take) {
      ok = getoperand(&qa, 2, v);
      if (ok) queue->values.push_back(v);
      tOperandRef r;
      ok = ok && operandref(&a, r);
    } else {
      if (queue) {
        ok = queue->next < queue->values.size();
        if (ok) v = queue->values[queue->next++];
      } else {
        ok = getoperand(&qa, 2, v);
      }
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
  codearea().fill = keepfill;
  w.dimcount = 0;
  *at = end;
  return ok && !w.msgno;
}

// The first procedure entry behind dictionary entry p, or the fill: a
// procedure's own variables run from its first one up to there.
int32_t nextprocedure(int32_t p) {
  int32_t bound = dictarea().fill;
  tArea& c = codearea();
  int32_t q = c.holds(chainhead(kClsProcedure)) ? c.at(chainhead(kClsProcedure)) : 0;
  for (int32_t guard = 0; q > 0 && guard < dictarea().words; q = dictword(q), ++guard)
    if (q > p && q < bound) bound = q;
  return bound;
}

// Saves the values of p's own variables before a call enters p again.
void savelocals(int32_t p) {
  auto& saved = sessionstate().savedlocals;
  tSessionState::tSavedLocals rec;
  rec.frame = sessionstate().callstack.size();
  // A procedure declared ahead gets its variables later, behind other
  // procedures: they are bounded from its first own variable on.
  int32_t first = dictword(p + 9) ? dictword(p + 9) : dictword(p + 4);
  int32_t bound = nextprocedure(first);
  tArea& data = workstate().dataarea;
  for (int32_t e = first, guard = 0; e >= first && e > 0 && e < bound && guard < dictarea().words; e = dictword(e), ++guard) {
    int32_t at = dictword(e + 3), n = dictword(e + 1);
    // Values held in a data bank stay there; only the data area's are kept.
    if (at <= 0 || at >= (1 << 28) || n <= 0 || !data.holds(at, n)) continue;
    rec.words.push_back(at);
    rec.words.push_back(n);
    rec.words.insert(rec.words.end(), data.word(at), data.word(at) + n);
  }
  saved.push_back(std::move(rec));
}

// Gives back the values the older activation of a procedure left, when the
// frame just taken off the call stack had them saved.
void restorelocals() {
  auto& saved = sessionstate().savedlocals;
  if (saved.empty() || saved.back().frame != sessionstate().callstack.size()) return;
  const std::vector<int32_t>& w = saved.back().words;
  tArea& data = workstate().dataarea;
  for (size_t k = 0; k + 2 <= w.size();) {
    int32_t at = w[k], n = w[k + 1];
    if (n < 0 || k + 2 + size_t(n) > w.size()) break;
    if (data.holds(at, n)) std::memcpy(data.word(at), w.data() + k + 2, size_t(n) * 4);
    k += 2 + size_t(n);
  }
  saved.pop_back();
}

}  // namespace

// Whether p has an activation open. Each procedure keeps the caller of its
// latest activation; an older one's caller waits in its call-stack frame.
// So the callers are walked from the running procedure and from every
// frame's kept caller, each procedure once (a re-entered one links to
// itself or round a ring).
bool procactive(int32_t p) {
  const auto& frames = sessionstate().callstack;
  if (frames.empty()) {
    for (int32_t c = workstate().curproc, guard = 0; c > 0 && guard < dictarea().words; c = dictword(c + 5), ++guard)
      if (c == p) return true;
    return false;
  }
  std::vector<int32_t> seen;
  auto walk = [&](int32_t c) {
    for (; c > 0; c = dictword(c + 5)) {
      if (c == p) return true;
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) return false;
      seen.push_back(c);
    }
    return false;
  };
  if (walk(workstate().curproc)) return true;
  for (size_t k = 0; k + 4 <= frames.size(); k += 4)
    if (frames[k] == p || walk(frames[k + 2])) return true;
  return false;
}

void doprocedure(int32_t byname) {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  int32_t p = codeword(at + 1);
  if (byname) {
    // The variable holds the procedure's name.
    int32_t v = p, loc = dictword(v + 3), kind = varkind(v);
    uint32_t name = 0;
    if (loc <= 0 || loc >= (1 << 28) || !workstate().dataarea.holds(loc, varwidth(v))) {
      setmsg(kMsgNoProcedure);
      return;
    }
    const int32_t* cell = workstate().dataarea.word(loc);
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
        int32_t c = codeword(i++);
        tOperandRef r;
        for (int32_t k = 0; k < c && operandref(&i, r); ++k) {}
        w.pc = i - 1;
      }
      setmsg(kMsgNoProcedure);
      return;
    }
  }
  if (p <= 0 || !dictarea().holds(p, 8)) {
    setmsg(kMsgNoProcedure);
    return;
  }
  int32_t i = at + 2;
  if (!markers(&i, true)) return;
  int32_t c = codeword(i++);
  // A procedure called again while active keeps its older frame on the
  // session's call stack, so its return goes back to the right caller, and
  // the values of its own variables, so each activation has its own.
  auto& stack = sessionstate().callstack;
  bool again = procactive(p);
  if (again) {
    if (int32_t(stack.size()) >= 4 * kMaxCallDepth) {
      setmsg(kMsgCallDepth);
      return;
    }
    savelocals(p);
  }
  int32_t q = dictword(p + 4);
  for (int32_t k = 0; k < c; ++k) {
    if (q <= 0) setmsg(kErrBeyondLimit);
    if (q <= 0 || !copyelements(q, &i, true)) {
      if (again) restorelocals();
      return;
    }
    q = dictword(q);
  }
  if (again) stack.insert(stack.end(), {p, dictword(p + 3), dictword(p + 5), dictword(p + 6)});
  setdictword(p + 5, w.curproc);
  setdictword(p + 6, at + 2);
  w.curproc = p;
  setdictword(p + 3, w.openblock);
  w.openblock = 0;
  int32_t kind = dictword(p + 2);
  if (kind < -1) {
    // Methods of datasets and interfaces have no body to enter.
    procreturn();
    return;
  }
  w.pc = dictword(p + 7) - 1;
  if (kind >= 1) dictarea().at(2) = dictarea().at(3);
  if (kind == -1) solvestmt();
}

void procreturn() {
  tWorkState& w = workstate();
  int32_t p = w.curproc;
  if (p <= 0) return;
  w.openblock = dictword(p + 3);
  int32_t q = dictword(p + 4);
  w.curproc = dictword(p + 5);
  w.pc = dictword(p + 6);
  auto& stack = sessionstate().callstack;
  bool again = false;
  if (stack.size() >= 4 && stack[stack.size() - 4] == p) {
    setdictword(p + 3, stack[stack.size() - 3]);
    setdictword(p + 5, stack[stack.size() - 2]);
    setdictword(p + 6, stack[stack.size() - 1]);
    stack.resize(stack.size() - 4);
    again = !sessionstate().savedlocals.empty() && sessionstate().savedlocals.back().frame == stack.size();
  }
  int32_t i = w.pc;
  int32_t c = 0;
  if (w.pc == 0 || !markers(&i, false) || (c = codeword(i++)) < 0) {
    if (again) restorelocals();
    if (c < 0) w.pc = -c;
    return;
  }
  // After a re-entered call the parameters' values are taken first, the
  // caller's own values come back, and then the arguments get theirs.
  tBackQueue queue;
  for (int pass = again ? 0 : 1; pass < 2; ++pass) {
    if (pass == 1 && again) {
      restorelocals();
      queue.take = false;
    }
    int32_t j = i, r = q;
    for (int32_t k = 0; k < c; ++k) {
      if (r <= 0) {
        // No parameter for this argument: step over it.
        tOperandRef ref;
        if (!operandref(&j, ref)) return;
        continue;
      }
      if (!copyelements(r, &j, false, again ? &queue : nullptr)) {
        if (pass == 0) restorelocals();
        return;
      }
      r = dictword(r);
    }
    if (pass == 1) w.pc = j - 1;
  }
}

}  // namespace vendrika
