#include "compiler/stmt.h"

#include "compiler/builtins.h"
#include "compiler/compstate.h"
#include "compiler/expr.h"
#include "compiler/lists.h"
#include "compiler/lookup.h"
#include "compiler/recognise.h"
#include "compiler/scanuse.h"
#include "interp/areawords.h"
#include "interp/workarea.h"

namespace vendrika {

using namespace scan;

namespace {

// Starts an expression block behind a new job word.
bool beginblock(int32_t job) {
  if (!emitcodeword(job)) return false;
  emitbegin();
  return true;
}

// Ends the line: only the end may follow.
bool atlineend(int32_t err) {
  if (atend()) return true;
  setmsg(err);
  return false;
}

// A condition compiled to type 7 (or an empty one as the constant 1), then
// 121 and 120.
void condition(bool emptyisone) {
  int32_t save = scanpos();
  gettoken();
  scanpos() = save;
  if (atend()) {
    if (!emptyisone) {
      setmsg(260);
      return;
    }
    emitbyte(op::INT);
    emitword(1);
    std::vector<uint8_t> seq;
    xlatpath(kTypeInteger, kTypeCondition, seq);
    for (uint8_t b : seq) emitbyte(b);
  } else {
    compileexpr(0, kTypeCondition);
    if (msg()) return;
    if (!atlineend(266)) return;
  }
  emitbyte(op::CONDITION);
  emitbyte(op::END);
}

// A block's job word and its link words, which the driver fills at END.
void blockjob(int32_t job, int32_t words) {
  int32_t at = workstate().codearea.fill;
  if (!emitcodeword(job)) return;
  for (int32_t i = 0; i < words; ++i)
    if (!emitcodeword(0)) return;
  workstate().codearea.at(at + 1) = workstate().openblock;
  workstate().openblock = at;
}

}  // namespace

bool emitcodeword(int32_t w) {
  tArea& c = workstate().codearea;
  if (msg()) return false;
  if (c.fill > c.top) {
    setmsg(kErrCodeFull);
    return false;
  }
  c.at(c.fill++) = w;
  return true;
}

void xlatcondition() {
  int32_t save = scanpos();
  gettoken();
  scanpos() = save;
  if (atend()) {
    setmsg(260);
    return;
  }
  int32_t t = 0, outset = 0;
  int32_t keep = compilestate().formathint;
  compileoperand(compilestate().selecting, &t, kTypeElement, &outset);
  compilestate().formathint = keep;
  if (msg()) return;
  if (t != kTypeElement) {
    std::vector<uint8_t> seq;
    xlatpath(t, kTypeElement, seq);
    for (uint8_t b : seq) emitbyte(b);
  }
}

void xlatsetselect(int32_t set, int32_t several) {
  if (!beginblock(kJobExpression)) return;
  int32_t keepcomma = sessionstate().commamode;
  int32_t keepsel = compilestate().selecting;
  for (;;) {
    compilestate().selecting = set;
    emitbyte(op::SETPUSH);
    emitword(set);
    int32_t save = scanpos();
    gettoken();
    if (issym(cStar) || (toktype() == kName && tokvalue() == wordcode(builtinwords.all))) {
      emitbyte(op::SELALL);
    } else {
      emitbyte(op::SELNONE);
      bool paren = issym(cLParen);
      bool one = issym(cEquals) || (!paren && several);
      if (!paren && !issym(cEquals)) scanpos() = save;
      sessionstate().commamode = 0;
      for (int32_t n = 0; !msg(); ++n) {
        xlatcondition();
        if (msg()) break;
        // compileoperand consumed what followed: a '-' names a range.
        if (charat(tokstart()) == '-' && toktype() == kSymbol) {
          xlatcondition();
          if (msg()) break;
          emitbyte(op::SELRANGE);
        } else if (charat(tokstart()) == '-') {
          // "b -d" read '-d' as a token of its own: take it back.
          scanpos() = tokstart() + 1;
          xlatcondition();
          if (msg()) break;
          emitbyte(op::SELRANGE);
        }
        emitbyte(op::SELADD);
        if (one) {
          if (issym(cComma)) scanpos() = tokstart();
          break;
        }
        if (paren && issym(cRParen)) break;
        if (atend()) {
          if (paren) setmsg(146);
          break;
        }
        if (!issym(cComma)) {
          scanpos() = tokstart();
          if (paren) {
            setmsg(146);
            break;
          }
        }
      }
      sessionstate().commamode = keepcomma;
    }
    if (msg() || !several) break;
    save = scanpos();
    gettoken();
    if (issym(cComma)) gettoken();
    if (atend()) break;
    if (toktype() != kName || !(set = findsymbol(tokvalue(), kClsSet))) {
      setmsg(261);
      break;
    }
  }
  sessionstate().commamode = keepcomma;
  compilestate().selecting = keepsel;
  if (!msg()) emitbyte(op::END);
}

void xlatassign() {
  tCompState& c = compilestate();
  tWorkState& s = workstate();
  if (!beginblock(kJobExpression)) return;
  int32_t base = s.dimcount + 1, outer = s.dimbase;
  gettoken();
  if (toktype() != kName) {
    setmsg(263);
    return;
  }
  parseoperand();
  if (msg()) return;
  int32_t cls = c.operandclass;
  int32_t entry = c.foundentry;
  int32_t afterName = scanpos();
  int32_t head = -1;
  bool dictvar = cls == kClsVariable;
  if (dictvar && dictword(entry + 6) > 0) {
    int32_t save = scanpos();
    gettoken();
    scanpos() = save;
    if (issym(cLParen)) {
      xlatdimsets(0);
      scanpos() = afterName;
    } else {
      xlatvardims(entry);
    }
    if (msg()) return;
    if (s.dimcount >= s.dimbase) head = emitsetloop();
  }
  // The target's address.
  int32_t flag = 0, outset = 0, width = 1;
  int32_t hint = c.formathint;
  int32_t type = xlatname(&flag, &outset, &width);
  if (msg()) return;
  c.formathint = hint;
  gettoken();
  if (!issym(cEquals)) {
    setmsg(267);
    return;
  }
  compileexpr(outset, type);
  if (msg()) return;
  if (!atlineend(268)) return;
  int32_t t = dictword(entry + 5);
  if (dictvar && type == kTypeText && t > 0 && dictword(t) > 0) {
    emitbyte(op::TEXTCUT);
    emitword(dictword(t));
  }
  if (cls == kClsDataset || cls == kClsOperation) emitbyte(op::MEMBERSTORE);
  else emitbyte((flag ? op::STOREREF : op::STOREIDX) + type);
  if (type == kTypeText && cls != kClsDataset && cls != kClsOperation) emitbyte(width);
  if (head >= 0) {
    emitbyte(op::LOOPEND);
    emitword(c.emitpos - head);
  }
  emitbyte(op::END);
  c.itermode = 0;
  dropgroup(base, outer);
}

void xlatbody() {
  tCompState& c = compilestate();
  int32_t x = c.stmtx;
  switch (x) {
    case 24:
      if (!beginblock(kJobExpression)) return;
      compileexpr(0, kTypeInteger);
      if (msg() || !atlineend(266)) return;
      emitbyte(op::END);
      emitcodeword(8);
      return;
    case 25:
    case 26: {
      // 25 is a condition block (IF); 26 a loop of the loop words (DO).
      int32_t save = scanpos();
      gettoken();
      int32_t loop = x == 26 && toktype() == kName ? wordindex(tokvalue(), builtinwords.loops, 7) : 0;
      if (x == 26 && !loop) {
        setmsg(kErrLoopWordExpected);
        return;
      }
      if (loop) {
        int32_t extra = 0;
        if (loop == kLoopTimes) {  // a count of passes
          gettoken();
          if (toktype() != kInteger) {
            setmsg(262);
            return;
          }
          extra = int32_t(tokvalue());
        } else if (loop != kLoopForever && loop != kLoopWhile && loop != kLoopUntil) {
          // "over", "each" and "records": DO SET and DO FILE walk those.
          setmsg(kErrLoopWordUnused);
          return;
        }
        bool tested = loop == kLoopWhile || loop == kLoopUntil;
        if (!tested) {
          gettoken();
          if (!atlineend(266)) return;
        }
        int32_t at = workstate().codearea.fill;
        for (int32_t w : {int32_t(kJobLoop), workstate().openblock, 0, -(kLoopWordBase + loop), extra, 0, 0})
          if (!emitcodeword(w)) return;
        if (tested) {
          // The condition is tested at the top of each pass, as for "do
          // SET if": [17, 0] leaves when it fails, [17, 1] when it holds.
          if (!beginblock(kJobExpression)) return;
          condition(false);
          if (!msg() && emitcodeword(kJobPassFilter)) emitcodeword(loop == kLoopUntil ? 1 : 0);
          workstate().emitbase = at;
          if (msg()) return;
        }
        workstate().openblock = at;
        return;
      }
      scanpos() = save;
      if (!beginblock(kJobExpression)) return;
      condition(false);
      if (!msg()) blockjob(16, 2);
      return;
    }
    case 28: {
      // The next part of an open IF: its condition, then a 4-word record
      // [18, condition start, next part, exit] linked behind the block's
      // last part. The IF stays the open block; its END fills the links.
      // 18 enters on a true condition and leaves through word 3.
      tArea& c = workstate().codearea;
      int32_t b = workstate().openblock;
      if (!b || !c.holds(b, 3) || c.at(b) != 16) {
        setmsg(291);
        return;
      }
      int32_t start = c.fill;
      if (!beginblock(kJobExpression)) return;
      condition(true);
      if (msg()) return;
      int32_t at = c.fill;
      for (int32_t w : {18, start, 0, 0})
        if (!emitcodeword(w)) return;
      int32_t last = b;
      for (int32_t guard = 0; guard < c.words; ++guard) {
        int32_t nxt = c.at(last + 2);
        if (nxt <= last || nxt >= at || !c.holds(nxt, 4)) break;
        last = nxt;
      }
      // The IF's link word keeps the distance to the next part in its
      // high bits (4095 words at most).
      if (start - last >= 4096) {
        setmsg(kErrCodeFull);
        return;
      }
      c.at(last + 2) = at;
      return;
    }
    case 10: {
      gettoken();
      int32_t set = toktype() == kName ? findsymbol(tokvalue(), kClsSet) : 0;
      if (!set) {
        setmsg(264);
        return;
      }
      xlatsetselect(set, 0);
      return;
    }
    default:
      break;
  }
  // A loop over a variable, a set or a file.
  gettoken();
  if (toktype() != kName) {
    setmsg(263);
    return;
  }
  parseoperand();
  if (msg()) return;
  int32_t cls = c.operandclass;
  // A loop walks a set's selection or a file's records; a variable has
  // neither.
  if (cls == kClsVariable || cls == kClsVariable2) {
    setmsg(kErrLoopOverVariable);
    return;
  }
  if (cls != kClsSet && cls != kClsFile) {
    setmsg(265);
    return;
  }
  int32_t entry = c.foundentry;
  if (x == 11) {
    int32_t at = workstate().codearea.fill;
    for (int32_t w : {int32_t(kJobSelectIf), 0, 0, entry, 0, 0, 0})
      if (!emitcodeword(w)) return;
    gettoken();  // the word between the name and the condition
    if (!beginblock(kJobExpression)) return;
    condition(false);
    if (!msg()) emitcodeword(35);
    workstate().emitbase = at;
    return;
  }
  int32_t save = scanpos();
  gettoken();
  if (int32_t cond = toktype() == kName ? wordindex(tokvalue(), builtinwords.conditions, 2) : 0) {
    // "do SET if C" / "unless C": the condition is tested at the top of
    // each pass; the word behind 17 says which way (0 if, 1 unless).
    int32_t at = workstate().codearea.fill;
    for (int32_t w : {int32_t(kJobLoop), workstate().openblock, 0, entry, 0, 0, 0})
      if (!emitcodeword(w)) return;
    if (!beginblock(kJobExpression)) return;
    condition(false);
    if (!msg() && emitcodeword(kJobPassFilter)) emitcodeword(cond - 1);
    workstate().emitbase = at;  // the statement starts at its loop header
    // A refused condition opens no block.
    if (!msg()) workstate().openblock = at;
    return;
  }
  scanpos() = save;
  if (!atlineend(266)) return;
  int32_t at = workstate().codearea.fill;
  for (int32_t w : {int32_t(kJobLoop), workstate().openblock, 0, entry, 0, 0, 0})
    if (!emitcodeword(w)) return;
  workstate().openblock = at;
}

void xlatstatement() {
  tWorkState& s = workstate();
  tCompState& c = compilestate();
  int32_t base = s.dimcount + 1, outer = s.dimbase;
  s.dimbase = base;
  int32_t save = scanpos();
  gettoken();
  bool clock = c.stmtx == 30 && toktype() == kName && findsymbol(tokvalue(), kClsBuiltin) == 2;
  bool paren = false;
  if (c.stmtx == 30 && issym(cLParen)) {
    // The keyword tree has read the built-in name already.
    clock = paren = true;
    scanpos() = save;
  } else if (clock) {
    int32_t behind = scanpos();
    gettoken();
    paren = issym(cLParen);
    scanpos() = behind;
  }
  if (clock && paren) {
    // The clock statement: three arguments, then a range or its default.
    if (emitcodeword(48)) compilelist(14, 3);
    if (!msg()) {
      int32_t at = scanpos();
      gettoken();
      if (toktype() == kName) {
        compilelist(-1, 2);
      } else {
        scanpos() = at;
        if (emitcodeword(8)) emitcodeword(0);
      }
    }
  } else {
    scanpos() = save;
    if (c.stmtx > 28) xlatassign();
    else xlatbody();
  }
  compilestate().itermode = 0;
  dropgroup(base, outer);
}

int32_t compileline() {
  tWorkState& s = workstate();
  s.msgno = 0;
  s.dimcount = 0;
  s.dimbase = 1;
  int32_t code = recognisestatement();
  if (msg()) return 0;
  if (!isstatement(code)) {
    setmsg(3);
    return 0;
  }
  compilestate().stmtx = stmtx(code);
  s.emitbase = s.codearea.fill;
  switch (stmtkind(code)) {
    case 3:
      emitcodeword(stmtx(code));
      break;
    case 11: {
      int32_t base = s.dimcount + 1, outer = s.dimbase;
      xlatassign();
      compilestate().itermode = 0;
      dropgroup(base, outer);
      break;
    }
    case 12:
      xlatstatement();
      break;
    default:
      // Other kinds have compilers of their own; the job word alone.
      emitcodeword(stmtx(code));
      break;
  }
  return msg() ? 0 : code;
}

}  // namespace vendrika
