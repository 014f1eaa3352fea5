#include "interp/runjobs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "compiler/stmt.h"
#include "interp/areawords.h"
#include "interp/browse.h"
#include "interp/chart.h"
#include "interp/choice.h"
#include "interp/evalexpr.h"
#include "interp/openoffline.h"
#include "interp/operand.h"
#include "interp/readvar.h"
#include "interp/copy.h"
#include "interp/catalog.h"
#include "interp/recordio.h"
#include "interp/runprog.h"
#include "interp/segment.h"
#include "interp/selectopt.h"
#include "interp/session.h"
#include "interp/simclock.h"
#include "interp/sortdecode.h"
#include "interp/sortfile.h"
#include "interp/strm.h"
#include "interp/units.h"
#include "interp/statistics.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "platform/queue.h"
#include "platform/window.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "runtime/rtfile.h"
#include "runtime/runerror.h"

namespace vendrika {

namespace {

// Resume state of a catch-all handler waiting for the key that closes the
// report in the error window.
constexpr int32_t kResumeHandlerReport = 6;
constexpr int32_t kIfChain = 524288;

int32_t pendingdefault() {
  if (pwpaintpending()) return 1;
  pmsg m;
  if (ppeek(m, false)) {
    if (m.msg == msgActivateApp) return 2;
    if (m.msg == msgMouseMove) return 3;
    if (m.msg == msgLButtonUp) return 4;
    if (m.msg == msgLButtonDown) return 5;
  }
  return 0;
}

void stop() {
  tWorkState& w = workstate();
  if (w.msgno < 3) w.msgno = 0;
  w.openblock = 0;
  w.curproc = 0;
  sessionstate().callstack.clear();
  sessionstate().savedlocals.clear();
}

// Jobs 16 to 18: enter the block when the condition holds, else skip it.
void conditional(int32_t job) {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  if (job == kJobDoIf || job == kJobDoWhile) x.condvalue = x.condvalue == 0.0 ? 1.0 : 0.0;
  int32_t at = w.pc;
  if (x.condvalue == 0.0) {
    // A later part of an IF runs as its IF, whose record keeps the link out
    // and leads to the same exit: the part's own words stay as compiled.
    int32_t block = at, i = w.ifblock;
    if (job == kJobDoWhile && i > 0 && i < at && codeword(i) == kJobDoIf && codeword(i + 2) % kIfChain == codeword(at + 3)) block = i;
    w.ifblock = 0;
    setcodeword(block + 1, w.openblock);
    w.openblock = block;
    w.pc += job == kJobDoIf ? 2 : 3;
    return;
  }
  if (job == kJobDoIf) w.ifblock = at;
  int32_t w2 = codeword(at + 2);
  if (w2 / kIfChain == 0) w.pc = w2 - 1;
  else w.pc = at + w2 / kIfChain - 1;
}

// END of a block (job 50). Returns false when the run is to stop.
bool endblock() {
  tWorkState& w = workstate();
  int32_t endidx = w.pc;
  w.pc -= 1;
  int32_t b = w.openblock;
  if (b == 0) {
    if (w.curproc != 0) procreturn();
    else w.pc = endidx;
  } else {
    int32_t job = codeword(b);
    if (job == kJobDo || job == kJobSelectIfBlock) {
      w.pc = endidx;
      doloopstep();
    } else if (job > kJobDoIf) {
      w.openblock = codeword(b + 1);
      w.pc = codeword(b + 3) - 1;
    } else {
      w.openblock = codeword(b + 1);
      w.pc = codeword(b + 2) % kIfChain - 1;
    }
  }
  return !(w.openblock == 0 && w.curproc == 0);
}

void jobclear() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  int32_t n = codeword(at + 1);
  w.pc += 1;
  if (n >= 1) {
    for (int32_t i = 0; i < n && !w.msgno; ++i) {
      int32_t v = codeword(at + 2 + i);
      if (v < 0) setfillrange(-v);
      else if (v > 0) diskvar(4, v);
    }
    w.pc = at + 1 + n;
  } else if (n == -1 || n == -3) {
    diskvar(4, 0);
    if (n == -3) unitcloseall();
  } else {
    // Every set on the set chain.
    for (int32_t s = codeword(10), guard = 0; s > 0 && guard < 100000 && !w.msgno; s = dictword(s), ++guard) setfillrange(s);
  }
}

void jobstop() {
  tWorkState& w = workstate();
  w.inputmode = 0;
  if (w.outstream >= 2) outclose(w.outstream);
  if (w.outstream != kOutStdout) w.outstream = kOutNone;
  if (w.contextlink == 0 && w.suspendpc == 0) {
    w.msgno = 30;
    w.iostatus = 0;
    w.curproc = 0;
    return;
  }
  diskvar(4, 0);
  if (w.suspendpc != 0) {
    // A file RUN INLINE read gives its caller's reader back.
    runinlineback();
    resumestatement(1);
    return;
  }
  // A context that RUN pushed gives back the reader that ran it.
  bool known = runcallerknown(w.contextlink);
  int32_t mode = known ? runcallermode(w.contextlink) : 0;
  popcontext();
  if (known) inputstate().cmdfilemode = mode;
}

void jobopensegment() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  int32_t mode = codeword(at + 1), len = codeword(at + 2);
  if (len < 1 || len > 255 || !codearea().holds(at + 3, (len + 3) / 4)) {
    w.msgno = kMsgUnknownJob;
    return;
  }
  sessionstate().out.linelen = 0;
  w.pc = getfilename(at + 2) - 1;
  if (w.msgno) return;
  if (mode == 2) {
    sessionstate().units.readonly = 1;
    mode = 0;
  }
  char name[kLineBufSize];
  std::memcpy(name, linebuffer(), size_t(sessionstate().units.namelength));
  // A blank name would become the hidden ".xeq": refused as no file.
  if (rtblankname(name)) {
    w.msgno = mode == 1 ? kMsgBankCreateFailed : kMsgBankOpenFailed;
    return;
  }
  defaultext(name, sizeof name, "xeq");
  dbopenunit(name, 1, mode);
}

// READ SEGMENT: word 1 the segment's name code, or the negated name code of
// a variable that holds it; word 2 an entry procedure's name code or 0. The
// record is left as compiled: the load may lay a segment's code over it. A
// load that enters code moves pc itself.
void jobreadsegment() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  if (!codearea().holds(at, 3)) {
    w.msgno = kMsgUnknownJob;
    return;
  }
  uint32_t name = uint32_t(codeword(at + 1));
  // A negative word names a variable, except the main segment's own code
  // (which no name gives) that RUN of a compiled program loads.
  if (codeword(at + 1) < 0 && name != kSegMainCode) {
    // The variable's values may be in memory or in its data bank.
    int32_t v = findsymbol(uint32_t(-codeword(at + 1)), kClsVariable);
    tOperandValue value;
    if (!v || !firstvalue(v, value)) {
      w.pc = at + 2;
      if (w.msgno == 0 || w.msgno == kErrNoStorage || w.msgno == kErrBeyondLimit) w.msgno = kMsgSegNotFound;
      return;
    }
    if (value.kind > 0) {
      std::string t = value.text.c_str();
      name = namecodeof(t.data(), int32_t(t.size()), nullptr);
    } else {
      name = uint32_t(value.word);
    }
  }
  diskvar(4, 0);
  if (w.msgno) return;
  segmentload(2, name, uint32_t(codeword(at + 2)));
  if (w.pc == at) w.pc = at + 2;
}

// WRITE VALUE and READ VALUE: word 1 the segment's name code.
void jobsegmentvalues(int32_t op) {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  if (!codearea().holds(at, 2)) {
    w.msgno = kMsgUnknownJob;
    return;
  }
  pakop(op);
  w.pc = at + 1;
}

// RUN: true when a command file was opened and the driver reads it next.
bool jobrun() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  // The record ends at the 0 word behind its counted texts.
  int32_t end = at + 2;
  for (int32_t guard = 0; guard < 64 && codearea().holds(end) && codeword(end) > 0; ++guard) end += 3 + (codeword(end) - 1) / 4;
  // A command file run from inside a statement suspends the run so that it
  // resumes behind the RUN, not at it (which would run the file again).
  if (codeword(at + 1) == 3) w.stmtstart = end + 1;
  int32_t opened = runprogram();
  if (w.pc == at) w.pc = end;
  return opened == 1;
}

// True when the editor has ended; the console image kept at its start
// comes back then.
bool editorended() {
  if (exprstate().resumestate != 0) return false;
  if (workhooks.screensave) workhooks.screensave(1);
  return true;
}

// EDIT ["FILE"]: the name into the line buffer, the console image kept,
// then the editor's first step; false when it waits for a key.
bool jobeditor() {
  tWorkState& w = workstate();
  tSessionState& s = sessionstate();
  if (!editorstep) {
    w.msgno = kMsgNotAvailable;
    return true;
  }
  int32_t at = w.pc, end = at + 2, len = 0;
  if (codearea().holds(end) && codeword(end) > 0 && codeword(end) < kLineBufSize && codearea().holds(end + 1, (codeword(end) + 3) / 4)) {
    len = codeword(end);
    std::memcpy(s.linebuf, codearea().word(end + 1), size_t(len));
    // An empty quoted name compiles to a blank: trailing blanks go.
    while (len > 0 && s.linebuf[len - 1] == ' ') --len;
  }
  for (int32_t guard = 0; guard < 64 && codearea().holds(end) && codeword(end) > 0; ++guard) end += 3 + (codeword(end) - 1) / 4;
  w.pc = end;
  s.linebuf[len] = 0;
  s.lineend = len - 1;
  if (workhooks.screensave) workhooks.screensave(0);
  exprstate().resumestate = 0;
  return editorstep(), editorended();
}

// DIALOG "FILE": the library's dialog, the name kept for the calls that
// follow while it waits (statement states 25 choosing, 31 showing a page).
// True when it has ended.
bool jobdialog(int32_t state) {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  std::string& name = sessionstate().dialog.file;
  if (!dialogrun) {
    x.resumestate = 0;
    w.msgno = kMsgNotAvailable;
    return true;
  }
  if (state == 0) {
    int32_t at = w.pc, end = at + 2;
    name.clear();
    if (codearea().holds(end) && codeword(end) > 0 && codeword(end) < kLineBufSize && codearea().holds(end + 1, (codeword(end) + 3) / 4))
      name.assign(reinterpret_cast<const char*>(codearea().word(end + 1)), size_t(codeword(end)));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (int32_t guard = 0; guard < 64 && codearea().holds(end) && codeword(end) > 0; ++guard) end += 3 + (codeword(end) - 1) / 4;
    // Behind the 0 word that ends the texts: the record's last word, a 0.
    w.pc = end + 1;
    x.resumestate = 0;
  } else {
    x.resumestate = state == 31 ? 30 : 24;
  }
  if (dialogrun(name.c_str(), 0)) return true;
  x.resumestate = x.resumestate == 30 ? 31 : 25;
  return false;
}

// Looks for the handler block for message m behind the failing statement;
// 0 when none catches it.
int32_t findhandler(int32_t m) {
  tWorkState& w = workstate();
  if (w.curproc != 0 && m >= 71 && m <= 75) {
    int32_t h = sessionstate().handlers[m - 71];
    if (h > 0 && codeword(h) == kJobDo) return h;
  }
  for (int32_t f = w.pc + 1, guard = 0; codeword(f) == kJobDo && codeword(f + 3) <= 0 && !isloopword(codeword(f + 3)) && guard < 10000; ++guard) {
    int32_t t = codeword(f + 3);
    if (t == 0 || -t == m || (t == -1 && m == 2)) return f;
    int32_t next = codeword(f + 2);
    if (next <= f) break;
    f = next;
  }
  return 0;
}

void enterhandler(int32_t f, int32_t m) {
  tWorkState& w = workstate();
  setcodeword(f + 1, w.openblock);
  w.openblock = f;
  if (m == 2) setcodeword(f + 4, 0);
  else if (codeword(f + 4) >= 0) setcodeword(f + 4, w.stmtstart - 1);
  setcodeword(f + 5, m);
  w.msgno = 0;
  setcodeword(f + 6, w.iostatus);
  w.iostatus = 0;
  w.pc = f + 6;
}

// A request for help that no handler took. With a help library set (SELECT
// HELP=), its dialog runs from the topic the request gave; the statement
// runs again when it ends. A library that cannot be read falls back to
// saying there is no help. False when runjobs returns.
bool helprequest() {
  tWorkState& w = workstate();
  w.msgno = 0;
  if (sessionstate().helptopic[0] && dialogrun) {
    int32_t topic = std::max(0, w.iostatus);
    w.iostatus = 0;
    w.pc = w.stmtstart - 1;
    exprstate().resumestate = 0;
    if (!dialogrun(sessionstate().helptopic, topic)) return false;
    int32_t left = w.msgno;
    w.msgno = 0;
    if (left == 0 || left == 30) return true;
  }
  wrtline();
  addmsg(46, 0);
  wrtline();
  exprstate().resumestate = 12;
  w.iostatus = 0;
  w.pc = w.stmtstart - 1;
  return false;
}

// Error handling after a statement; false when runjobs returns.
bool handleerror() {
  tWorkState& w = workstate();
  int32_t m = w.msgno;
  if (m <= 0) {
    stop();
    return false;
  }
  if (w.curproc == 0) {
    if (m <= 3) {
      w.msgno = 0;
      return true;
    }
    if (m == 31) return helprequest();
    return false;
  }
  if (int32_t f = findhandler(m)) {
    // A catch-all handler first shows the report in the error window, when
    // one is set, and waits there for a key (re-entry in state 6).
    const tTextWin& ew = sessionstate().errwindow;
    bool catchall = codeword(f + 3) == 0 || (m >= 71 && m <= 75 && sessionstate().handlers[m - 71] == f);
    if (catchall && (ew.left || ew.top || ew.right || ew.bottom) && errreport(1)) {
      exprstate().resumestate = kResumeHandlerReport;
      return false;
    }
    enterhandler(f, m);
    return true;
  }
  if (m == 31) return helprequest();
  if (m == 30) {
    if (w.iostatus == 0) {
      suspendstatement(1);
    } else {
      while (w.contextlink != 0) popcontext();
      w.iostatus = 1;
    }
    stop();
    return false;
  }
  if (m < 3) {
    w.msgno = 0;
    return true;
  }
  return false;
}

void runexpression() {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  x.exprptr = codearea().base + 4u * uint32_t(w.pc);
  evalexpr();
  if (x.resumestate) return;
  w.pc = int32_t((x.exprptr - codearea().base - 1) / 4);
}

// OPEN STREAM: word 1 the name code of the variable whose elements the
// stream shows, word 2 that of the whole-number variable that takes the
// stream's address (0 when INTO was left out). The address is a word a
// control reads as its data, so only a one-value integer in the data area
// takes it.
void jobopenstream() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  if (!codearea().holds(at, 3)) {
    w.msgno = kMsgUnknownJob;
    return;
  }
  w.pc = at + 2;
  int32_t source = findsymbol(uint32_t(codeword(at + 1)), kClsVariable);
  int32_t target = codeword(at + 2) ? findsymbol(uint32_t(codeword(at + 2)), kClsVariable) : 0;
  if (!source || !target) {
    w.msgno = kMsgNotAVariable;
    return;
  }
  int32_t cell = dictword(target + 3);
  bool memory = cell >= 1 && cell <= w.datalimit && w.dataarea.holds(cell);
  if (varkind(target) != -1 || !memory || dictword(target + 1) > 1) {
    w.msgno = kMsgStreamTarget;
    return;
  }
  setmsg(0);
  tStream* s = strmopenprog(source);
  if (!s) {
    w.msgno = msg() ? msg() : kMsgStrmNoStorage;
    return;
  }
  *w.dataarea.word(cell) = int32_t(rtaddr(s));
}

// Dispatches the statement at stmtstart. False when runjobs returns.
bool dispatch() {
  tWorkState& w = workstate();
  int32_t job = codeword(w.stmtstart);
  switch (job) {
    case kJobCall: doprocedure(0); break;
    case kJobAdd: doprocedure(1); break;
    case kJobBreak:
      w.pc -= 1;
      if (w.curproc == 0) {
        stop();
        return false;
      }
      if (dictword(w.curproc + 2) >= 1) {
        seriesstep(2);
        break;
      }
      procreturn();
      if (w.openblock == 0 && w.curproc == 0) {
        stop();
        return false;
      }
      break;
    case 8: case 22: case 39: case 42: case 54: case 57: case 58: case 59: break;
    case kJobExpr:
      runexpression();
      if (exprstate().resumestate) return false;
      break;
    case 12:
    case 13: {
      int32_t n = codeword(w.pc + 1);
      int32_t at = w.pc;
      for (int32_t i = 0; i < n && !w.msgno; ++i) diskvar(job == 12 ? 2 : 3, codeword(at + 2 + i));
      w.pc = at + 1 + (n > 0 ? n : 0);
      break;
    }
    case kJobDoUntil:
      // The condition of "do SET if/unless" right behind its loop header:
      // a pass whose member fails it goes on to the loop's END.
      if (int32_t b = w.openblock; b > 0 && codeword(b) == kJobDo && codeword(b + 3) > 1) {
        bool holds = exprstate().condvalue != 0.0;
        if (holds == (codeword(w.pc + 1) == 0)) w.pc += 1;
        else if (codeword(b + 2) > w.pc + 1) w.pc = codeword(b + 2) - 2;
        else w.msgno = kMsgUnknownJob;
        break;
      }
      if (loopwordtest(exprstate().condvalue != 0.0, codeword(w.pc + 1) != 0)) break;
      conditional(job);
      break;
    case kJobDoIf:
    case kJobDoWhile: conditional(job); break;
    case kJobAskContinue: exprstate().resumestate = 11; return false;
    case 25: {
      int32_t e = codeword(w.pc + 1);
      if (workstate().dictionary.holds(e + 2) && e > 0) {
        workstate().dictionary.at(e + 1) = 0;
        workstate().dictionary.at(e + 2) = codeword(w.pc + 2);
      }
      w.pc += 2;
      break;
    }
    case 46:
    case 47:
      if (!seriesstep(job - 46) && w.openblock == 0 && w.curproc == 0) {
        stop();
        return false;
      }
      break;
    case 48: settime(); break;
    case 56: exeaddunit(); break;
    case kJobStop: jobstop(); break;
    case kJobClear: jobclear(); break;
    case 23:
      writetext();
      if (exprstate().resumestate) return false;
      break;
    case 5: selectoptions(); break;
    case 26: exesort(); break;
    case 41: exedecode(); break;
    case 55: exesortfile(); break;
    case 38: exestatistics(); break;
    case 7: dbrecordio(); break;
    case 4: execopy(); break;
    case 9:
      tableio(1);
      if (exprstate().resumestate) return false;
      break;
    case 10:
      // The new statement source is read by the driver.
      if (openoffline()) return false;
      break;
    case 24: plotstatement(); break;
    case 2:
    case 14:
    case 44:
      browsetable();
      if (exprstate().resumestate) return false;
      break;
    case 3:
      readvariable();
      if (exprstate().resumestate) return false;
      break;
    case 19:
      runchoice();
      if (exprstate().resumestate) return false;
      break;
    case kJobDo:
    case kJobDoEnd:
    case kJobSelectIfBlock: doloopstep(); break;
    case 31: jobopensegment(); break;
    case 15: jobreadsegment(); break;
    case 30: jobsegmentvalues(3); break;
    case 32: jobsegmentvalues(4); break;
    case 40:
      if (jobrun() || exprstate().resumestate) return false;
      break;
    case 21:
      if (!jobeditor()) return false;
      break;
    case 33:
      if (!jobdialog(0)) return false;
      break;
    case 34:
      if (!menurun) {
        w.msgno = kMsgNotAvailable;
        break;
      }
      if (!menurun(0)) return false;
      break;
    case 37:
      if (!selectrun) {
        w.msgno = kMsgNotAvailable;
        break;
      }
      if (!selectrun(0)) return false;
      break;
    case 36:
    case 51:
      if (!menujob) w.msgno = kMsgNotAvailable;
      else menujob(job);
      break;
    case 43:
      exprstate().resumestate = 3;
      stop();
      return false;
    case 45: w.msgno = kMsgUnknownJob; break;
    case kJobEndBlock:
      if (!endblock()) {
        if (runprogramend()) break;
        stop();
        return false;
      }
      break;
    case kJobOpenStream: jobopenstream(); break;
    case 53: {
      int32_t at = w.pc;
      // The selection list starts at word 3; diskvar leaves pc on its last word.
      w.pc = at + 3;
      diskvar(codeword(at + 1) + 5, codeword(at + 2));
      break;
    }
    default:
      // Codes 2 to 59 whose executors this build does not have.
      w.msgno = job >= 1 && job <= 59 ? kMsgNotAvailable : kMsgUnknownJob;
      break;
  }
  return true;
}

// Re-entry of a waiting statement; false when runjobs returns at once.
bool reenter() {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  switch (x.resumestate) {
    case 11:
      x.resumestate = 0;
      wrtline();
      return true;
    case 12:
      x.resumestate = 0;
      return true;
    case kResumeHandlerReport: {
      // The key: the screen under the error window comes back and the
      // handler found before is entered.
      x.resumestate = 0;
      errreport(1);
      if (int32_t f = findhandler(w.msgno)) enterhandler(f, w.msgno);
      return true;
    }
    case 27: case 29: case 34: case 35: case 36:
      evalexpr();
      if (x.resumestate) return false;
      w.pc = int32_t((x.exprptr - codearea().base - 1) / 4);
      return true;
    case 62:
      x.resumestate = 0;
      w.pc = w.stmtstart - 1;
      return true;
    case kResumeRunWait:
      return runwaitstep();
    case kResumeChoice:
      runchoice();
      return x.resumestate == 0;
    case kResumeRead:
      readvariable();
      return x.resumestate == 0;
    case kResumeBrowseKey:
    case kResumeBrowseTable:
    case kResumeBrowseCell:
      browsetable();
      return x.resumestate == 0;
    case kResumeWritePause:
      writetext();
      return x.resumestate == 0;
    case kResumeListLine:
    case kResumeListValue:
      tableio(1);
      return x.resumestate == 0;
    case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58:
    case 60: case 61:
      if (!editorstep) {
        x.resumestate = 0;
        w.msgno = kMsgNotAvailable;
        return true;
      }
      editorstep();
      return editorended();
    case 16:
      if (!selectrun) {
        x.resumestate = 0;
        w.msgno = kMsgNotAvailable;
        return true;
      }
      return selectrun(16);
    case 25: case 31:
      return jobdialog(x.resumestate);
    case 24: case 30:
      // The help dialog of a request for help; then the statement again.
      if (!dialogrun) {
        x.resumestate = 0;
        return true;
      }
      if (!dialogrun(sessionstate().helptopic, 0)) return false;
      if (w.msgno == 30) w.msgno = 0;
      return true;
    case 21: case 22: case 23: case 26: case 33:
      if (!menurun) {
        x.resumestate = 0;
        w.msgno = kMsgNotAvailable;
        return true;
      }
      return menurun(x.resumestate);
    default:
      return false;
  }
}

}  // namespace

void runjobs() {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  tSessionState& s = sessionstate();
  bool yielded = false;
  // Frames of a run that ended in an error are of no use to a new one.
  if (w.curproc == 0) {
    s.callstack.clear();
    s.savedlocals.clear();
  }
  if (x.resumestate != 0) {
    yielded = x.resumestate == 62;
    if (!reenter()) return;
  }
  while (x.resumestate == 0) {
    w.dimcount = 0;
    if (w.msgno != 0 && !handleerror()) return;
    w.pc += 1;
    w.stmtstart = w.pc;
    if (w.curproc != 0 && !yielded) {
      int32_t mode = s.runmode;
      if (mode == 4) {
        if ((pendingpaint ? pendingpaint() : pendingdefault()) != 0) {
          x.resumestate = 62;
          return;
        }
      } else if (mode == 1) {
        s.runmode = 2;
      } else if (mode >= 2) {
        suspendstatement(0);
        s.runmode = 1;
        return;
      }
    }
    yielded = false;
    if (!dispatch()) return;
  }
}

// ---------------------------------------------------------------- file-layer hooks

void installfilehooks() {
  exprhooks.getwords = [](int32_t ref, int32_t mode, int32_t* buf) {
    int32_t bytes = mode > 0 ? mode : mode == 0 ? 4 : 4;
    getwords(ref, bytes);
    if (!workstate().msgno) std::memcpy(buf, transferbuf(), size_t(bytes <= 0 ? 1 : (bytes - 1) / 4 + 1) * 4);
  };
  exprhooks.putwords = [](int32_t ref, int32_t mode, const int32_t* buf) {
    int32_t bytes = mode > 0 ? mode : 4;
    if (bytes > kTransferBytes) {
      setmsg(kMsgTransferTooLong);
      return;
    }
    std::memcpy(transferbuf(), buf, size_t((bytes - 1) / 4 + 1) * 4);
    putwords(ref, bytes);
  };
  exprhooks.diskvar = [](int32_t item, int32_t mode) { diskvar(mode, item); };
  exprhooks.varratio = [](int32_t item) { return varratio(item); };
  // OPEN: a is the file definition, b the mode, the text its file's name.
  exprhooks.openfiledef = [](int32_t a, int32_t b, const char* text) {
    openfiledef(a, b, text, int32_t(std::strlen(text)));
  };
  exprhooks.dumpwords = [](int32_t area, int32_t type, int32_t start, int32_t count) {
    dumpwords(area, type, start, count);
  };
  exprhooks.memstats = []() { memstats(); };
  operandoutline = [](const std::string& line) {
    addtext(line.data(), int32_t(line.size()), 0);
    wrtline();
  };
  extrareadonly = []() -> int32_t* { return curexpr ? &curexpr->readonlyopen : nullptr; };
}

}  // namespace vendrika
