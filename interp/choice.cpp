// The choice statement (job 19): a prompt, a reply line, and the first
// branch whose pattern the reply matches runs as an open block.
//
// Record: [19][link to the enclosing block][first branch][exit][prompt
// length][prompt bytes...]; each branch [next or 0][kind][pattern...] with
// the body behind it. Kinds: 0 any reply; 1 a name code (or a number read
// as a name); 2 a set whose members the reply selects; 3 a branch variable,
// a count n and n name codes: the reply names a variable (one of the n when
// n > 0) and the branch variable becomes its alias.
#include "interp/choice.h"

#include "compiler/compstate.h"
#include "compiler/lookup.h"
#include "compiler/scanuse.h"
#include "compiler/stmt.h"
#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "platform/window.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"
#include "textui/textwin.h"

namespace vendrika {

using namespace scan;

namespace {

void showprompt(int32_t stmt) {
  int32_t n = codeword(stmt + 4);
  if (n > 0 && codearea().holds(stmt + 5, (n + 3) / 4)) addtext(reinterpret_cast<const char*>(codearea().word(stmt + 5)), n, 0);
  wrtline();
}

void awaitreply() {
  workstate().contflag = -1;
  exprstate().resumestate = kResumeChoice;
}

// One token of the reply from its start, with names allowed to begin with
// a digit.
void replytoken() {
  scanpos() = 0;
  int32_t keep = sessionstate().namestart;
  sessionstate().namestart = 36;
  gettoken();
  sessionstate().namestart = keep;
}

// Kind 2: the reply compiled as a selection of the set's members at the
// free end of the code area and run; the code fill goes back afterwards.
bool selects(int32_t set) {
  tWorkState& w = workstate();
  int32_t fill = codearea().fill, base = w.emitbase, at = fill;
  scanpos() = 0;
  xlatsetselect(set, 0);
  bool ok = w.msgno == 0;
  if (ok) {
    exprstate().exprptr = codearea().base + 4u * uint32_t(at);
    evalexpr();
    if (exprstate().resumestate) {
      // One suspended expression per session: a reply may not wait again.
      exprstate().resumestate = 0;
      w.msgno = kMsgChoiceWaits;
    }
    ok = w.msgno == 0;
  }
  codearea().fill = fill;
  w.emitbase = base;
  return ok;
}

// Kind 3: the reply names a variable; the branch variable becomes its alias.
bool aliases(int32_t b) {
  int32_t var = codeword(b + 2), n = codeword(b + 3);
  replytoken();
  if (toktype() != kName) return false;
  if (n > 0) {
    bool listed = false;
    for (int32_t k = 0; k < n && !listed; ++k) listed = uint32_t(codeword(b + 4 + k)) == tokvalue();
    if (!listed) return false;
  }
  parseoperand();
  int32_t e = compilestate().foundentry;
  if (workstate().msgno || compilestate().operandclass != kClsVariable || e <= 0 || !dictarea().holds(e + 2)) return false;
  if (dictarea().at(e + 1) == 0) return false;
  if (var <= 0 || !dictarea().holds(var + 2) || var == e) return false;
  dictarea().at(var + 1) = 0;
  dictarea().at(var + 2) = e;
  return true;
}

// The body of the first branch the reply takes, 0 for none.
int32_t takebranch(int32_t stmt) {
  tWorkState& w = workstate();
  int32_t b = codeword(stmt + 2);
  for (int32_t guard = 0; b > stmt && codearea().holds(b, 2) && guard < codearea().words; ++guard) {
    int32_t kind = codeword(b + 1);
    int32_t body = 0;
    switch (kind) {
      case 0:
        body = b + 2;
        break;
      case 1:
        replytoken();
        if ((toktype() == kName || toktype() == kInteger) && tokvalue() == uint32_t(codeword(b + 2))) body = b + 3;
        break;
      case 2:
        if (selects(codeword(b + 2))) body = b + 3;
        else if (w.msgno == kMsgChoiceWaits) return -1;
        break;
      case 3:
        if (aliases(b)) body = b + 4 + (codeword(b + 3) > 0 ? codeword(b + 3) : 0);
        break;
      default:
        break;
    }
    if (body) return body;
    // A failed pattern is no error: the next branch is tried.
    w.msgno = 0;
    int32_t next = codeword(b);
    if (next <= b) break;
    b = next;
  }
  return 0;
}

}  // namespace

void runchoice() {
  tWorkState& w = workstate();
  tFmtState& f = sessionstate().fmt;
  tExprState& x = exprstate();
  if (x.resumestate != kResumeChoice) {
    int32_t stmt = w.pc;
    f.choicestmt = stmt;
    showprompt(stmt);
    f.choiceshown = w.inputmode == 0;
    awaitreply();
    return;
  }
  x.resumestate = 0;
  int32_t stmt = f.choicestmt;
  if (w.msgno) {
    w.pc = codeword(stmt + 3) - 1;
    return;
  }
  int32_t body = takebranch(stmt);
  if (body < 0) {
    w.pc = codeword(stmt + 3) - 1;
    return;
  }
  if (body > 0) {
    codearea().at(stmt + 1) = w.openblock;
    w.openblock = stmt;
    w.pc = body - 1;
    return;
  }
  if (f.choiceshown) {
    // The refused reply goes from the screen; the prompt above it stays.
    if (curconsole && w.curwindow == 0) {
      tTextWin& t = activeconsole().curtextwin;
      if (t.currow > t.top) winputchn(' ', t.right - t.left + 1, t.attr, t.left, t.currow - 1);
    }
    pbeep();
  } else {
    showprompt(stmt);
  }
  awaitreply();
}

}  // namespace vendrika
