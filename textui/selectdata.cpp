// SELECT of sets by replies (job 37): each set the statement names, or each
// set of a named variable's dimensions, is asked for in turn; a reply is a
// selection of its members, run at once, or one of two words: "list" prints
// the members selected now, "end" ends the whole statement.
//
// Record: 37, the operand count n, n words: 0 ignored, -e the set of entry
// e, e a variable (an entry whose word 1 is 0 stands for the entry its word
// 2 names).
#include <string>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/scanuse.h"
#include "gui/canvas.h"
#include "interp/areawords.h"
#include "interp/choice.h"
#include "interp/cmdstate.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/outline.h"
#include "textui/menus.h"
#include "textui/textwin.h"

namespace vendrika {

using namespace scan;

namespace {

constexpr int32_t kWaitReply = 16;
constexpr int32_t kMsgEnd = 1, kMsgNoTarget = 514, kMsgBadRecord = 551;
constexpr int32_t kPromptHead = 112, kPromptTail = 113;
constexpr uint32_t kListWord = namecodeconst("list"), kEndWord = namecodeconst("end");

tSelectData& sd() { return sessionstate().selectdata; }

// A variable's entry through its indirect chain; 0 (514 set) when the
// chain ends without one.
int32_t target(int32_t e) {
  for (int32_t guard = 0; guard < dictarea().words; ++guard) {
    if (!dictarea().holds(e, 7)) break;
    if (dictarea().at(e + 1) != 0) return e;
    e = dictarea().at(e + 2);
  }
  setmsg(kMsgNoTarget);
  return 0;
}

// The next set to ask for from the operand and dimension reached, or 0
// when the operands are done.
int32_t nextset() {
  tSelectData& s = sd();
  int32_t n = codeword(s.at + 1);
  for (; s.op < n; ++s.op, s.dim = 0) {
    int32_t w = codeword(s.at + 2 + s.op);
    if (w < 0) {
      if (s.dim++ == 0) return -w;
      continue;
    }
    if (w == 0) continue;
    int32_t e = target(w);
    if (!e) return 0;
    int32_t dims = dictword(e + 6);
    while (s.dim < dims) {
      int32_t set = dictword(e + 7 + s.dim++);
      if (set > 0) return set;
    }
  }
  return 0;
}

// The question: text 112, the set's name, text 113.
void fullprompt(int32_t set) {
  addmsg(kPromptHead, 0);
  std::string name = decodename(uint32_t(dictword(set - 1)));
  addtext(name.data(), int32_t(name.size()), 0);
  addmsg(kPromptTail, 0);
  wrtline();
}

bool await() {
  workstate().contflag = -1;
  rstate() = kWaitReply;
  return false;
}

bool ended() {
  tSelectData& s = sd();
  // After a failure the window comes back as it was before the question.
  if (msg() > 5 && curconsole) activeconsole().curtextwin = s.saved;
  workstate().pc = s.at + 1 + std::max(0, codeword(s.at + 1));
  rstate() = 0;
  return true;
}

// Asks for the next set, or ends when none is left.
bool asknext() {
  tSelectData& s = sd();
  s.set = nextset();
  if (msg() || !s.set) return ended();
  if (curconsole) s.saved = activeconsole().curtextwin;
  // Typed at the console a failed reply is asked for again on its row; in
  // a statement file, or without a console, the whole question again.
  s.shortprompt = curconsole && workstate().inputmode == 0;
  fullprompt(s.set);
  return await();
}

// A failed reply: its row is taken back and the set asked for again.
bool askagain() {
  tSelectData& s = sd();
  setmsg(0);
  if (!s.shortprompt) {
    fullprompt(s.set);
    return await();
  }
  tTextWin& t = activeconsole().curtextwin;
  if (!workstate().titlewindow && t.currow > t.top) {
    --t.currow;
    winputchn(' ', t.right - t.left + 1, t.attr, t.left, t.currow);
    t.curcol = t.left;
  }
  GUIbeep();
  return await();
}

}  // namespace

bool selectstmt(int32_t state) {
  tSelectData& s = sd();
  if (state != kWaitReply) {
    s = tSelectData{};
    s.at = workstate().pc;
    if (!codearea().holds(s.at + 1) || !codearea().holds(s.at + 1, 1 + std::max(0, codeword(s.at + 1)))) {
      setmsg(kMsgBadRecord);
      rstate() = 0;
      return true;
    }
    return asknext();
  }
  rstate() = 0;
  // Esc or help while the reply was read ends the statement.
  if (msg()) return ended();
  scanpos() = 0;
  gettoken();
  if (toktype() == kName && tokvalue() == kListWord) {
    pickelements(s.set, 0);
    if (msg()) return ended();
    fullprompt(s.set);
    return await();
  }
  if (toktype() == kName && tokvalue() == kEndWord) {
    setmsg(kMsgEnd);
    return ended();
  }
  if (!replyselects(s.set)) return askagain();
  return asknext();
}

}  // namespace vendrika
