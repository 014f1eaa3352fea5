#include "interp/cmdloop.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/compstate.h"
#include "compiler/define.h"
#include "compiler/defstmt.h"
#include "compiler/eqbody.h"
#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "compiler/lookup.h"
#include "compiler/menutext.h"
#include "compiler/parsestmt.h"
#include "compiler/recognise.h"
#include "compiler/scanuse.h"
#include "compiler/stmt.h"
#include "compiler/template.h"
#include "gui/sessions.h"
#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/lineedit.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "interp/session.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"
#include "textui/console.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

using namespace scan;

namespace {

// Class of each resume state 1 to 62.
constexpr uint8_t kClasses[62] = {
    1, 2, 3, 5, 6, 5, 4, 4, 5, 8, 5, 5, 9, 8, 7, 7, 7, 7, 7, 8, 8,   // 1-21
    9, 8, 8, 8, 8, 8, 8, 8, 8, 8, 5, 8, 8, 8, 8, 7, 7, 7, 6, 7, 7,   // 22-42
    6, 6, 7, 6, 6, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 6, 8, 8, 10};    // 43-62

constexpr int32_t kJobChoice = 19;
constexpr int32_t kDefProcedure = 5;     // definition number of PROCEDURE
constexpr int32_t kStmtDo = 20, kStmtIf = 25, kStmtLoopWord = 26;  // statements that open a block
constexpr int32_t kMsgBodySkipped = 441;
constexpr int32_t kCommandRepeats = 256;  // statements one driver command may run
constexpr int32_t kBranchEntry = 30;  // grammar of a choice branch's pattern

// Prompt offsets (bytes into prompt table 12) of line-editor states 50 to 58.
constexpr uint8_t kEditPrompts[9] = {32, 26, 26, 28, 34, 26, 28, 30, 36};


// Outcome of a driver step: go on with the driver's steps, or return to the
// message loop.
enum class Step { next, statement, after, errorstep, escape, done };

void escapecheck() {
  int32_t cls = inputstate().event / 256;
  if (cls == KC_ESC) setmsg(kMsgEsc);
  else if (cls == KC_HELP) setmsg(kMsgHelp);
}

// The prompting states 50 to 58 edit in a framed one-line window across
// the middle of the console (the full-screen editor gives its own window);
// what it covers is kept and put back.
void openpromptwindow() {
  tInputState& in = inputstate();
  if (!curconsole) return;
  const tTextWin& c = activeconsole().consolewin;
  int32_t cols = c.right - c.left + 1, rows = c.bottom - c.top + 1;
  if (cols < 8 || rows < 3) return;
  int32_t width = std::min(64, cols - 4);
  tTextWin w = c;
  w.left = uint8_t(c.left + (cols - width) / 2);
  w.right = uint8_t(w.left + width - 1);
  w.top = w.bottom = uint8_t(c.top + rows / 2);
  w.frame = 1;
  if (in.editorpromptset) w = in.editorprompt;
  w.curcol = w.left;
  w.currow = w.top;
  in.promptunder.assign(size_t(windowsavesize(w)), 0);
  winsave(w, in.promptunder.data());
  scrclear(activeconsole().screenbuf, w);
  winframe(w);
  winrefresh(w, 1);
  in.promptwin = w;
  in.promptopen = 1;
}

void closepromptwindow() {
  tInputState& in = inputstate();
  if (!in.promptopen) return;
  in.promptopen = 0;
  if (curconsole && in.promptunder.size() == size_t(windowsavesize(in.promptwin)))
    winrestore(in.promptwin, in.promptunder.data());
  in.promptunder.clear();
}

void startprompt(int32_t rs) {
  const uint8_t* table = langtable(LT_PROMPTS);
  int32_t at = rs == 13 || rs == 22 ? 20 : rs >= 50 && rs <= 58 ? kEditPrompts[rs - 50] : 20;
  const char* text = "";
  int32_t len = 0;
  if (table) {
    size_t start = size_t(table - rtptr<uint8_t>(langdesc.body));
    if (start + size_t(at) + 2 <= langdesc.size) {
      int32_t off = geti16(table + at);
      if (off > 0 && start + size_t(off) < langdesc.size && start + size_t(off) + 1 + table[off] <= langdesc.size) {
        len = table[off];
        text = reinterpret_cast<const char*>(table + off + 1);
      }
    }
  }
  inputstate().inputwait = 0;
  closepromptwindow();
  if (rs >= 50 && rs <= 58) openpromptwindow();
  lineedit(text, len, 0);
}

// Decoded statement code.
struct tCode {
  int32_t kind = 0, x = 0, entry = 0;
};

tCode decode(int32_t c) {
  tCode d;
  d.kind = c / 4096;
  int32_t low = c % 4096;
  d.x = low / 64;
  d.entry = low % 64;
  if (d.entry) d.entry += 10;
  return d;
}

Step endofline() {
  gettoken();
  if (!atend()) {
    setmsg(kErrTextBehind);
    return Step::errorstep;
  }
  return Step::next;  // the code-full check follows
}

// The code-full check: a statement or block typed at command level runs now.
Step codefull() {
  tWorkState& w = workstate();
  if (codearea().fill >= codearea().top) {
    setmsg(kErrCodeAreaFull);
    return Step::errorstep;
  }
  if (w.curproc == 0 && w.openblock == 0) {
    w.pc = w.emitbase - 1;
    if (!parseput(codearea().fill, kJobEndBlock)) return Step::errorstep;
    runjobs();
    if (rstate()) return Step::done;
    if (msg()) return Step::errorstep;
    codearea().fill = w.emitbase;
  }
  return Step::after;
}

Step blockstart() {
  tWorkState& w = workstate();
  if (w.curproc == 0 && w.openblock && codearea().holds(w.openblock + 1) && codearea().at(w.openblock + 1) == 0 &&
      !inputstate().topblock)
    inputstate().topblock = w.emitbase;
  if (Step s = endofline(); s != Step::next) return s;
  return codefull();
}

Step endstatement() {
  tWorkState& w = workstate();
  if (!parseput(codearea().fill, kJobEndBlock)) return Step::errorstep;
  int32_t b = w.openblock;
  if (!b) {
    if (w.curproc) {
      tArea& d = w.dictionary;
      if (d.holds(w.curproc + 4)) d.at(w.curproc + 4) = codearea().at(chainhead(kClsVariable2));
      codearea().at(chainhead(kClsVariable2)) = 0;
      int32_t marker = d.holds(w.curproc + 2) ? d.at(w.curproc + 2) : 0;
      w.curproc = 0;
      if (marker < -1) {
        w.emitbase = codearea().fill;
        rstate() = 59;
        return Step::done;
      }
      return Step::after;
    }
    setmsg(kErrNothingOpen);
    return Step::errorstep;
  }
  if (!codearea().holds(b, 4)) {
    setmsg(kErrNoBlock);
    return Step::errorstep;
  }
  if (codearea().at(b) == kJobDoIf) {
    int32_t at = b;
    for (int32_t guard = 0; guard < codearea().words; ++guard) {
      // A later part (18) leaves through its word 3 when it ends.
      if (at != b) codearea().at(at + 3) = codearea().fill;
      int32_t nxt = codearea().at(at + 2);
      if (nxt <= 0 || nxt >= codearea().fill || nxt <= at || !codearea().holds(nxt, 4)) {
        codearea().at(at + 2) = codearea().fill;
        break;
      }
      codearea().at(at + 2) = (codearea().at(nxt + 1) - at) * 524288 + codearea().fill;
      at = nxt;
    }
  } else {
    int32_t exit = codearea().at(b) == 19 ? b + 3 : b + 2;
    codearea().at(exit) += codearea().fill;
  }
  w.openblock = codearea().at(b + 1);
  if (w.openblock == 0 && inputstate().topblock) {
    w.emitbase = inputstate().topblock;
    inputstate().topblock = 0;
  }
  return codefull();
}

// A choice gets a branch: [link to the next branch][kind][pattern...] behind
// the last one. A line with no pattern is the branch taken for any reply.
Step addbranch() {
  tWorkState& w = workstate();
  tArea& c = codearea();
  int32_t at = w.openblock + 2;
  for (int32_t guard = 0; guard < c.words && c.at(at) != 0; ++guard) {
    int32_t nxt = c.at(at);
    if (nxt <= at || !c.holds(nxt, 2)) {
      setmsg(kErrNoBlock);
      return Step::errorstep;
    }
    at = nxt;
  }
  int32_t branch = c.fill;
  if (!parseput(branch, 0)) return Step::errorstep;
  c.at(at) = branch;
  w.pc = branch;
  int32_t save = scanpos();
  gettoken();
  if (atend()) {
    if (!parseput(c.fill, 0)) return Step::errorstep;
    return endofline() == Step::next ? codefull() : Step::errorstep;
  }
  scanpos() = save;
  // The rest of the line is the branch's pattern (statement code 53268:
  // kind 13, grammar entry 30, no job word of the driver's).
  inputstate().stmtcode = 13 * 4096 + 20;
  parsestmt(kBranchEntry, branch);
  if (rstate() == kResumeGrammar) {
    inputstate().parseentry = kBranchEntry;
    return Step::done;
  }
  if (msg()) return Step::errorstep;
  return Step::after;
}

// The next part of the open block (ELSE): the part before it ends with job
// 50; an IF gets its next condition, a choice its next branch.
Step nextpart(const tCode& d) {
  tWorkState& w = workstate();
  int32_t b = w.openblock;
  if (!b || !codearea().holds(b, 4)) {
    setmsg(kErrNoBlock);
    return Step::errorstep;
  }
  if (!parseput(codearea().fill, kJobEndBlock)) return Step::errorstep;
  int32_t job = codearea().at(b);
  if (job == kJobLoop || job == kJobSelectIf) {
    setmsg(kErrPartInDo);
    return Step::errorstep;
  }
  if (job == kJobChoice) return addbranch();
  compilestate().stmtx = d.x;
  xlatstatement();
  Step s = msg() ? Step::errorstep : endofline() == Step::next ? codefull() : Step::errorstep;
  if (s == Step::errorstep) {
    // The refused part's code goes: no part may stay linked to it.
    for (int32_t at = b, guard = 0; guard < codearea().words && codearea().holds(at, 4); ++guard) {
      int32_t nxt = codearea().at(at + 2);
      if (nxt >= w.emitbase) {
        codearea().at(at + 2) = 0;
        break;
      }
      if (nxt <= at) break;
      at = nxt;
    }
  }
  return s;
}

// A MENU line: the statement line, then its text lines while the compiler
// waits in states 37 to 44.
Step menustep() {
  bool complete = menucompile();
  if (msg()) return Step::errorstep;
  if (rstate()) return Step::done;
  // A text statement is complete: it runs like any other.
  if (complete) return codefull();
  return Step::after;
}

// A DEFINE line (kind from the statement code on its first line): the
// block goes on while the resume state stays 59.
Step definestep(int32_t kind) {
  // A definition is compiled into the module, not into a procedure.
  if (rstate() != kResumeDefine && workstate().curproc) {
    definerefuse(kErrInsideProc);
    return Step::errorstep;
  }
  compiledefine(kind);
  if (msg()) return Step::errorstep;
  if (rstate()) return Step::done;
  return Step::after;
}

// Dispatches the statement code at code[pc].
Step dispatch() {
  tWorkState& w = workstate();
  int32_t c = codearea().at(w.pc);
  if (c == 0) {
    codearea().fill = w.emitbase;
    return Step::statement;
  }
  if (c < 0) {
    rstate() = 3;
    return Step::done;
  }
  tCode d = decode(c);
  if (c < 4096 || d.kind > 16) {
    setmsg(kErrNotStatement);
    return Step::errorstep;
  }
  inputstate().stmtcode = c;
  if (d.kind != 3 && d.kind != 13) codearea().fill = w.emitbase;
  compilestate().stmtx = d.x;
  w.dimcount = 0;
  w.dimbase = 1;
  switch (d.kind) {
    case 1: case 5: case 8: {
      defstmt(d.x, d.entry);
      if (msg()) return Step::errorstep;
      if (rstate()) return Step::done;
      return Step::after;
    }
    case 14:
      if (w.curproc) {
        setmsg(kErrInsideProc);
        return Step::errorstep;
      }
      [[fallthrough]];
    case 2: {
      if (d.x == 19 && !w.curproc) {
        setmsg(kErrChoiceOutside);
        return Step::errorstep;
      }
      if (!parseput(w.pc, d.x)) return Step::errorstep;
      if (d.entry == 0) return endofline() == Step::next ? codefull() : Step::errorstep;
      parsestmt(d.entry, w.pc);
      if (rstate() == kResumeGrammar) {
        inputstate().parseentry = d.entry;
        return Step::done;
      }
      if (msg()) return Step::errorstep;
      if ((d.x == 1 || d.x == 49) && codearea().fill == w.pc + 2 && !parseput(codearea().fill, 0)) return Step::errorstep;
      if (d.x == kJobChoice || (d.x == 29 && codearea().holds(w.pc + 3) && codearea().at(w.pc + 3) == 1)) {
        codearea().at(w.pc + 1) = w.openblock;
        w.openblock = w.pc;
        if (d.x == kJobChoice) return addbranch();
        return blockstart();
      }
      return endofline() == Step::next ? codefull() : Step::errorstep;
    }
    case 3:
      codearea().at(w.pc) = d.x;
      codearea().fill = w.pc + 1;
      return codefull();
    case 6: case 13:
      if (d.kind == 6) {
        resetcompile();
        codearea().fill = kCodeHead;
        w.pc = w.emitbase = codearea().fill;
      }
      parsestmt(d.entry, w.pc);
      if (rstate() == kResumeGrammar) {
        inputstate().parseentry = d.entry;
        return Step::done;
      }
      if (msg()) return Step::errorstep;
      return Step::after;
    case 10:
      return endstatement();
    case 11:
    case 12: {
      int32_t base = w.dimcount + 1, outer = w.dimbase;
      if (d.kind == 11) {
        // The recogniser left the scan on the assigned operand.
        xlatassign();
        compilestate().itermode = 0;
        dropgroup(base, outer);
      } else {
        (void)base;
        (void)outer;
        xlatstatement();
      }
      if (msg()) return Step::errorstep;
      if (d.kind == 11) return endofline() == Step::next ? codefull() : Step::errorstep;
      return blockstart();
    }
    case 7:
      return nextpart(d);
    case 4:
      // End of a compiled segment: written to the segment file here.
      pakop(0);
      if (msg()) return Step::errorstep;
      return Step::after;
    case 15: {
      // A template statement; an interface's own template is number 0.
      int32_t y = d.entry ? d.entry - 10 : 0;
      if (compilestate().templateaddr != 0) y = 1;
      matchstatement(y);
      if (msg()) return Step::errorstep;
      if (y == 0) return Step::after;
      return codefull();
    }
    case 16:
      return definestep(d.x);
    case 9:
      return menustep();
    default:
      // Block parts come with their compiler.
      setmsg(kMsgNotAvailable);
      return Step::errorstep;
  }
}

// A line of a skipped procedure body: blocks opened in it are counted, so
// that only the procedure's own END ends the skipping.
void skipline(int32_t c) {
  tInputState& in = inputstate();
  tCode d = decode(c);
  if (c < 4096) return;
  if (d.kind == 10) {
    --in.skipdepth;
  } else if (d.kind == 1 || (d.kind == 12 && (d.x == kStmtDo || d.x == kStmtIf || d.x == kStmtLoopWord)) || (d.kind == 2 && d.x == kJobChoice)) {
    ++in.skipdepth;
  }
}

// Whether the statement line holds only blanks.
bool blankline() {
  const tSessionState& s = sessionstate();
  for (int32_t i = 0; i <= s.lineend && i < kLineBufSize; ++i)
    if (s.linebuf[i] != ' ' && s.linebuf[i] != '\t' && s.linebuf[i] != 0) return false;
  return true;
}

// Compiles the next statement with the current driver command as entry.
Step compile() {
  tWorkState& w = workstate();
  tInputState& in = inputstate();
  w.emitbase = w.pc = codearea().fill;
  int32_t entry = in.drivercmd;
  in.parseentry = entry;
  if (entry == 1 || entry == 0) return Step::statement;
  if (entry < 10) {
    // A command grammar: the statement code it leaves (0 when it writes
    // none) is dispatched like a recognised one.
    if (!parseput(w.pc, 0)) return Step::errorstep;
    parsestmt(entry, w.pc);
    if (rstate()) return Step::done;
    if (curconsole) {
      scrclear(activeconsole().screenbuf, activeconsole().consolewin);
      winrefresh(activeconsole().consolewin, 1);
      activeconsole().curtextwin.curcol = activeconsole().curtextwin.currow = 0;
    }
    if (msg()) {
      in.drivercmd = 10;  // a failing command grammar is not run again
      return Step::errorstep;
    }
  } else if (entry == 10) {
    sessionstate().scanpos = 0;
    int32_t c = sessionstate().lineend >= 0 ? recognisestatement() : 0;
    if (in.skipdepth > 0) {
      setmsg(0);
      skipline(c);
      return Step::after;
    }
    if (msg()) {
      // A blank typed line holds nothing to run. Anything else that is no
      // statement (an unknown word, a number or a symbol alone) is said so,
      // typed or read from a file, rather than passed over.
      gettoken();
      if (!atend() || w.inputmode != 0 || !blankline()) return Step::errorstep;
      setmsg(0);
      c = 0;
    }
    if (!parseput(w.pc, c)) return Step::errorstep;
  } else {
    setmsg(kErrNotStatement);
    return Step::errorstep;
  }
  return dispatch();
}

void restartsession() {
  tWorkState& w = workstate();
  w.inputmode = 0;
  closeinput();
  while (w.contextlink) popcontext();
  resetcompile();
  inputstate().topblock = 0;
  inputstate().skipdepth = 0;
  inputstate().def = tDefState{};
  inputstate().parse = tParseState{};
  defineclear();
}

static_assert(kResumeReport == kResumeErrWindow);

// The error step after the report (and after the key its window waited for).
Step afterreport() {
  tWorkState& w = workstate();
  tInputState& in = inputstate();
  int32_t failed = in.stmtcode;
  // A procedure or a block that was not opened has a body that must not run
  // in its place: its lines are passed over up to its END.
  tCode d = decode(failed);
  if ((d.kind == 1 && d.x == kDefProcedure && !w.curproc) ||
      (d.kind == 12 && (d.x == kStmtDo || d.x == kStmtIf || d.x == kStmtLoopWord) && failed != 0)) {
    in.skipdepth = 1;
    std::string t = msgtext(kMsgBodySkipped);
    addtext(t.data(), int32_t(t.size()), 0);
    wrtline();
  }
  // A system error abandons the open blocks; a block typed at command
  // level goes with its code, so the next one starts afresh.
  if (!w.openblock && !w.curproc && in.topblock) {
    codearea().fill = w.emitbase = w.pc = in.topblock;
    in.topblock = 0;
  }
  // A failed equation line: the body goes on with its next line.
  if (equationbodyopen() && w.curproc) {
    rstate() = kResumeEquation;
    return Step::done;
  }
  if (in.debug == 2) {
    rstate() = 3;
    return Step::done;
  }
  if (in.debug == 1) {
    in.savedinput = w.inputmode;
    w.inputmode = 0;
    rstate() = 4;
    return Step::done;
  }
  // A failed DEFINE block drops its remaining lines up to its "end".
  if (defineskipping()) {
    rstate() = kResumeDefine;
    return Step::done;
  }
  if (d.kind == 1 && d.x != 3 && d.x != 5 && d.x != 9 && in.def.active) {
    rstate() = kResumeDeclare;
    return Step::done;
  }
  return Step::after;
}

Step errorstep() {
  tWorkState& w = workstate();
  if (msg() == kMsgEsc) return Step::escape;
  codearea().fill = w.emitbase;
  int32_t shown = errreport(0);
  ++inputstate().errorcount;
  setmsg(0);
  if (shown) {
    // The report stands in the error window until a key.
    rstate() = kResumeReport;
    return Step::done;
  }
  return afterreport();
}

Step nextstatement() {
  tWorkState& w = workstate();
  w.emitbase = w.pc = codearea().fill;
  inputstate().drivercmd = 10;
  inputstate().cmdrepeat = 0;
  if (w.inputmode != 0) {
    rstate() = kResumeKey;
    return Step::done;
  }
  return Step::next;  // take the driver command
}

// Taking the driver command. A pending I/O status becomes the command; else
// the command stays as it is (10 after the next-statement step), so the
// driver goes on to the after-statement step instead of asking again.
Step takecommand() {
  tWorkState& w = workstate();
  tInputState& in = inputstate();
  setmsg(0);
  // Only a stop code of the window system is a driver command; a file
  // status left behind (an entry index, say) is not.
  if (w.iostatus) {
    if (w.iostatus >= 1 && w.iostatus <= 10) in.drivercmd = w.iostatus;
    w.iostatus = 0;
  }
  in.cmdrepeat = 0;
  switch (in.drivercmd) {
    case 1:
      rstate() = 3;
      return Step::done;
    case 2:
      // The session starts afresh in place: its streams closed, its run
      // contexts and its program gone, as a new session of the same id.
      restartsession();
      sessionstate().lineend = -1;
      in.drivercmd = 10;
      return Step::statement;
    case 7:
      // A one-off command: what follows the resumed statement is read as
      // usual.
      in.drivercmd = 10;
      if (w.suspendpc) {
        resumestatement(1);
        runjobs();
        if (rstate()) return Step::done;
        if (msg()) return Step::errorstep;
        return Step::after;
      }
      return nextstatement();
    default:
      if (in.drivercmd != 3 && curconsole) winrefresh(activeconsole().curtextwin, 1);
      if (in.drivercmd != 4 && in.drivercmd != 10) {
        while (w.contextlink) popcontext();
        resetcompile();
      }
      return Step::after;
  }
}

// After a statement: the splitter delivers the next one, or a driver
// command other than 10 compiles its command grammar again, until that
// grammar leaves no statement.
Step afterstatement() {
  tWorkState& w = workstate();
  tInputState& in = inputstate();
  w.contflag = (w.openblock || w.curproc) && w.inputmode == 0 ? 1 : 0;
  if (in.drivercmd == 10) {
    rstate() = kResumeNextLine;
    return Step::done;
  }
  // A command grammar runs again and again until it leaves no statement;
  // one that keeps leaving statements is malformed.
  if (++in.cmdrepeat > kCommandRepeats) {
    in.drivercmd = 10;
    setmsg(kErrGrammar);
    return Step::errorstep;
  }
  if (in.drivercmd < 0 || in.drivercmd > 10) in.drivercmd = 10;
  return compile();
}

Step escaperecovery() {
  tWorkState& w = workstate();
  codearea().fill = w.emitbase;
  setmsg(0);
  if (w.iostatus) return takecommand();
  Step s = nextstatement();
  return s == Step::next ? takecommand() : s;
}

void run(Step s) {
  for (int32_t guard = 0; guard < 1000; ++guard) {
    switch (s) {
      case Step::done:
        return;
      case Step::next:
        s = takecommand();
        break;
      case Step::statement: {
        Step n = nextstatement();
        s = n == Step::next ? takecommand() : n;
        break;
      }
      case Step::after:
        s = afterstatement();
        break;
      case Step::errorstep:
        s = errorstep();
        break;
      case Step::escape:
        s = escaperecovery();
        break;
    }
  }
  // A command grammar that never comes to an end: the session reads
  // statements again rather than ending.
  inputstate().drivercmd = 10;
  rstate() = kResumeNextLine;
}

// The line did not read as a statement: it is handed to the editor.
// Goes on with a declaration block that waited for its next line.
void resumedeclaration() {
  defcontinue();
  if (msg()) {
    run(Step::errorstep);
    return;
  }
  if (!rstate()) run(Step::after);
}

void runeditor() {
  tSessionState& s = sessionstate();
  constexpr char kPrefix[] = "run editor ";
  constexpr int32_t n = sizeof kPrefix - 1;
  int32_t len = s.lineend + 1;
  if (len + n > kLineMax) len = kLineMax - n;  // the line is cut rather than overrun
  std::memmove(s.linebuf + n, s.linebuf, size_t(len));
  std::memcpy(s.linebuf, kPrefix, n);
  s.lineend = len + n - 1;
  s.linebuf[s.lineend + 1] = 0;
  inputstate().browseopt = -1;
}

void freshline() {
  tSessionState& s = sessionstate();
  if (s.lineend > 0) {
    s.scanpos = 0;
    workstate().contflag = 0;
    int32_t c = recognisestatement();
    if (msg() || !isstatement(c)) {
      setmsg(0);
      runeditor();
    }
    s.scanpos = 0;
  }
  run(compile());
}

}  // namespace

int32_t cmdclass(int32_t rs) { return rs >= 1 && rs <= 62 ? kClasses[rs - 1] : 0; }

void cmdprompt(int32_t rs) {
  exprstate().resumestate = rs;
  startprompt(rs);
}

void rundriver() {
  tWorkState& w = workstate();
  tInputState& in = inputstate();
  int32_t rs = rstate();
  switch (rs) {
    case 0:
      if (curconsole) ttycursor(0);
      while (w.contextlink) popcontext();
      freshline();
      return;
    case 1: case 2: case 3: case 4: case 5:
      rstate() = 0;
      if (rs == 4) {
        w.inputmode = in.savedinput;
        if (!msg()) {
          run(Step::after);
          return;
        }
        w.inputmode = 0;
        if (w.instream) instreamclose(w.instream);
        w.instream = 0;
        if (w.outstream != kOutNone && w.outstream != kOutStdout) outclose(w.outstream);
        if (w.contextlink) popcontext();
        else w.outstream = kOutNone;
        run(Step::escape);
        return;
      }
      if (!msg()) {
        run(compile());
        return;
      }
      if (sessionstate().runmode > 0 && msg() == kMsgEsc && w.suspendpc) {
        resumestatement(0);
        setmsg(0);
        runjobs();
        if (!rstate()) run(msg() ? Step::errorstep : Step::after);
        return;
      }
      run(Step::errorstep);
      return;
    case kResumeKey: {
      int32_t k = in.event / 256 - 30;
      in.drivercmd = k >= 0 && k <= 10 ? k : 10;
      rstate() = 0;
      run(Step::next);
      return;
    }
    case kResumeReport:
      // The key closes the report: the screen under it comes back and the
      // error step goes on. The key itself (Esc too) does nothing more.
      errreport(0);
      setmsg(0);
      rstate() = 0;
      run(afterreport());
      return;
    case kResumeGrammar:
      // A declaration resumes its own grammar.
      if (in.def.active) {
        resumedeclaration();
        return;
      }
      parsestmt(in.parseentry, w.pc);
      if (rstate() == kResumeGrammar) return;
      if (msg()) {
        if (in.parseentry < 10) in.drivercmd = 10;
        run(Step::errorstep);
        return;
      }
      // A command grammar's statement is dispatched; a choice branch's
      // pattern, like any grammar of kind 13, goes to the after-statement
      // step; a job statement ends its line.
      if (in.parseentry < 10) run(dispatch());
      else if (in.parseentry == kBranchEntry) run(Step::after);
      else run(endofline() == Step::next ? codefull() : Step::errorstep);
      return;
    case kResumeDeclare:
      resumedeclaration();
      return;
    case kResumeDefine:
      run(definestep(0));
      return;
    case 37: case 38: case 39: case 40: case 41: case 42: case 43: case 44:
      run(menustep());
      return;
    case kResumeEquation:
      if (!equationbodyopen()) {
        // No equation body is being compiled: nothing to go on with.
        rstate() = 0;
        setmsg(kMsgNotAvailable);
        run(Step::errorstep);
        return;
      }
      if (blockcompileline()) {
        // The procedure's END: compiled as the statement it is.
        sessionstate().scanpos = 0;
        run(compile());
        return;
      }
      if (msg()) run(Step::errorstep);
      return;
    default:
      runjobs();
      if (rstate()) return;
      if (msg()) {
        run(Step::errorstep);
        return;
      }
      codearea().fill = w.emitbase;
      run(Step::after);
      return;
  }
}

void cmdloop() {
  tInputState& in = inputstate();
  tSessionState& s = sessionstate();
  int32_t rs = rstate();
  switch (cmdclass(rs)) {
    case 1: case 2: case 3:
      return;
    case 4:
      escapecheck();
      break;
    case 5:
      if (in.event / 256 > 60) return;
      if (curconsole) drawwindowtitle(activeconsole().curtextwin, 0);
      escapecheck();
      break;
    case 6:
      splitstmt();
      if (in.inputwait) return;
      break;
    case 7:
      getstmtline();
      if (in.inputwait) return;
      break;
    case 9:
      lineedit(nullptr, 0, 0);
      if (in.inputwait) return;
      if (rs >= 50) closepromptwindow();
      if (s.lineend >= 0 && s.lineend < kLineBufSize) s.linebuf[s.lineend] = 0;
      break;
    case 10:
      in.event = 0;
      break;
    default:
      break;
  }
  rundriver();
  for (int32_t guard = 0; guard < 100000; ++guard) {
    rs = rstate();
    int32_t cls = cmdclass(rs);
    switch (cls) {
      case 1: case 2:
        if (curconsole) ttypause(s.linebuf);
        rstate() = 0;
        return;
      case 3:
        rstate() = 0;
        return;
      case 5:
        if (curconsole) drawwindowtitle(activeconsole().curtextwin, -1);
        [[fallthrough]];
      case 4: case 8: {
        if (workstate().inputmode == 0) return;
        const uint8_t* p = langtext(92);
        promptread(reinterpret_cast<const char*>(p + 1), p[0]);
        escapecheck();
        rundriver();
        continue;
      }
      // Each pass here reads a line, so a file of any length is read to
      // its end; the guard counts only steps that read nothing.
      case 6:
        splitstmt();
        if (in.inputwait) return;
        rundriver();
        guard = 0;
        continue;
      case 7:
        getstmtline();
        if (in.inputwait) return;
        rundriver();
        guard = 0;
        continue;
      case 9:
        startprompt(rs);
        return;
      default:
        return;
    }
  }
}

void cmdloopinstall() {
  cmdloophooks.run = [](int32_t event) {
    inputstate().event = event;
    cmdloop();
  };
  cmdloophooks.takefollowup = []() {
    int32_t f = inputstate().followup;
    inputstate().followup = 0;
    return f;
  };
  cmdloophooks.resumestate = []() { return curexpr ? exprstate().resumestate : 0; };
  cmdloophooks.reset = []() {
    // The line history lives as long as the session.
    tInputState& in = sessionstate().input;
    tInputState fresh;
    std::memcpy(fresh.history, in.history, sizeof in.history);
    fresh.histfill = in.histfill;
    in = fresh;
    exprstate().resumestate = 0;
  };
}

}  // namespace vendrika
