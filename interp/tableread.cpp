// READ of a value list (job 9): the formatted item list read from input
// lines. It waits for a line (resume state 19) when an operand needs one,
// and for a column item met before any line (18); repeat groups run over
// their sets' elements across as many lines as they need.
#include <algorithm>

#include "compiler/expr.h"
#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/readvar.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {


void suspend(int32_t pos, int32_t state, const tRepeat* groups, int32_t depth) {
  tWorkState& w = workstate();
  tFmtState& f = fmtstate();
  f.listpos = pos;
  f.listdepth = depth;
  for (int32_t k = 0; k < depth; ++k) {
    f.listgroups[k][0] = groups[k].at;
    f.listgroups[k][1] = groups[k].first;
  }
  f.listwalk.assign(w.dims, w.dims + std::max(0, w.dimcount));
  w.dimcount = f.listdims;
  w.contflag = -1;
  exprstate().resumestate = state;
}

// An element name read into a set: the element found becomes the set's
// first selected one. A name not found changes nothing and is no error.
bool readelement(int32_t set) {
  tWorkState& w = workstate();
  if (set <= 0 || !w.dictionary.holds(set + 3)) {
    setmsg(kErrBeyondLimit);
    return false;
  }
  int32_t keep = w.msgno;
  int32_t index = findelement(set, 0);
  w.msgno = keep;
  if (index < 1) return true;
  int32_t l = sellist(set);
  if (l == 0 || w.dictionary.at(l) < 1) {
    setmsg(kMsgNoSelection);
    return false;
  }
  w.dictionary.at(l + 1) = index;
  return true;
}

void finish(int32_t pos) {
  tWorkState& w = workstate();
  w.dimcount = fmtstate().listdims;
  w.pc = pos;
}

}  // namespace

void tableread() {
  tWorkState& w = workstate();
  tFmtState& f = fmtstate();
  tSessionState& s = sessionstate();
  tRepeat groups[kRepeatDepth];
  int32_t depth = 0, i = 0;
  int32_t state = exprstate().resumestate;
  if (state == kResumeListLine || state == kResumeListValue) {
    exprstate().resumestate = 0;
    i = f.listpos;
    if (w.msgno) return finish(i);
    depth = f.listdepth;
    for (int32_t k = 0; k < depth; ++k) groups[k] = {f.listgroups[k][0], f.listgroups[k][1]};
    w.dimcount = int32_t(f.listwalk.size());
    std::copy(f.listwalk.begin(), f.listwalk.end(), w.dims);
    // A column item goes on behind itself at its column; an operand reads
    // from the start of the line just delivered.
    if (state == kResumeListLine) {
      s.scanpos = f.listscan;
      i += 2;
    } else {
      s.scanpos = 0;
    }
  } else {
    f.listdims = w.dimcount;
    w.dimcount = 0;
    f.listrepeat = 0;
    s.scanpos = -1;
    i = w.pc + 1;
  }
  for (int32_t guard = 0; guard < codearea().words; ++guard) {
    if (!codearea().holds(i)) {
      setmsg(kErrBeyondLimit);
      return finish(i);
    }
    int32_t item = codeword(i);
    switch (item) {
      case kItemEnd:
        return finish(i);
      case kItemText: {
        int32_t n = codeword(i + 1);
        i += 2 + std::max(0, (n + 3) / 4);
        continue;
      }
      case kItemLine:
        // The rest of the line is dropped: the next value starts a new one.
        s.scanpos = -2;
        ++i;
        continue;
      case kItemPage:
      case kItemNoLineEnd:
        ++i;
        continue;
      case kItemColumn:
        if (s.scanpos < 0) {
          f.listscan = std::max(0, codeword(i + 1) - 1);
          return suspend(i, kResumeListLine, groups, depth);
        }
        s.scanpos = std::clamp(codeword(i + 1) - 1, 0, kLineMax);
        i += 2;
        continue;
      case kItemSetLabel: {
        if (s.scanpos < 0) return suspend(i, kResumeListValue, groups, depth);
        int32_t set = codeword(i + 1);
        i += 2;
        if (codeword(i) == kItemColumn) {
          s.scanpos = std::clamp(codeword(i + 1) - 1, 0, kLineMax);
          i += 2;
        }
        if (!readelement(set)) return finish(i);
        continue;
      }
      case kItemDescription:
        i += codeword(i + 1) < 3 ? 3 : 2;
        continue;
      case kItemGroup:
      case kItemGroupEnd: {
        int32_t next = item == kItemGroup ? groupopen(i, groups, &depth) : groupclose(i, groups, &depth);
        if (next == 0) return finish(i);
        i = next;
        continue;
      }
      default:
        break;
    }
    int32_t next = nextoperand(i);
    if (item < kItemDescription || next == 0) {
      setmsg(kErrBeyondLimit);
      return finish(i);
    }
    bool text = item >= 10 && varkind(item) > 0;
    if (f.listrepeat <= 0) {
      if (s.scanpos < 0) return suspend(i, kResumeListValue, groups, depth);
      tField fld = fieldread(0, s.lineend, text);
      // A number that cannot be read is 0.
      if (w.msgno == kMsgNumberExpected) w.msgno = 0;
      if (!fld.found) {
        s.scanpos = -1;
        return suspend(i, kResumeListValue, groups, depth);
      }
      f.listrepeat = fld.repeat;
      f.listvalue = fld.real;
      f.listtext = fld.text;
    }
    tOperandValue v;
    v.real = f.listvalue;
    v.text = f.listtext;
    int32_t at = i;
    if (!getoperand(&at, text ? 0 : -1, v)) return finish(i);
    --f.listrepeat;
    i = next;
  }
  setmsg(kErrBeyondLimit);
  finish(i);
}

}  // namespace vendrika
