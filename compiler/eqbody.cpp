/*
 * Compiles the body of an equation procedure, one line per call, into a linked chain in the code
 * area. equationheader writes the first link and notes its position in eqlink; blockcompileline
 * then appends one expression and a new closing link each time. eqlink and the resume state carry
 * the open body from line to line.
 */
#include "compiler/eqbody.h"

#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/scanuse.h"
#include "compiler/stmt.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/workarea.h"

namespace vendrika {

using namespace scan;

namespace {

constexpr uint32_t kEndWord = namecodeconst("end");
constexpr uint32_t kEquationsWord = namecodeconst("equations");
constexpr uint8_t kOpCondReal = 147;  // the value becomes the residual
constexpr int32_t kErrOneExpression = 278;
constexpr int32_t kErrHeaderEnd = 293;  // words left behind the header

}  // namespace

int32_t equationbodyopen() { return inputstate().def.eqlink; }

void equationheader() {
  tWorkState& w = workstate();
  int32_t save = scanpos();
  gettoken();
  if (atend()) return;
  if (toktype() != kName || tokvalue() != kEquationsWord) {
    // Gives the word back, so that the caller can read it.
    scanpos() = save;
    return;
  }
  gettoken();
  if (!atend()) {
    setmsg(kErrHeaderEnd);
    return;
  }
  int32_t p = w.curproc;
  tArea& d = w.dictionary;
  if (p <= 0 || !d.holds(p + 7)) {
    setmsg(kErrHeaderEnd);
    return;
  }
  int32_t link = w.codearea.fill;
  if (!emitcodeword(0)) return;
  d.at(p + 2) = -1;
  d.at(p + 7) = link;
  inputstate().def.eqlink = link;
  w.emitbase = w.codearea.fill;
  exprstate().resumestate = kResumeEquation;
}

bool blockcompileline() {
  tWorkState& w = workstate();
  tArea& c = w.codearea;
  int32_t last = inputstate().def.eqlink;
  exprstate().resumestate = 0;
  // Drops whatever lies behind the last link, so each line starts from the same point.
  c.fill = w.emitbase = last + 1;
  int32_t save = scanpos();
  gettoken();
  if (atend()) {
    exprstate().resumestate = kResumeEquation;  // an empty line: the body goes on
    return false;
  }
  if (toktype() == kName && tokvalue() == kEndWord) {
    scanpos() = save;
    inputstate().def.eqlink = 0;
    return true;
  }
  scanpos() = save;
  // Starts the bytes in the word right behind the last link.
  emitbegin();
  compileexpr(0, kTypeReal);
  if (!msg() && !atend()) setmsg(kErrOneExpression);
  if (!msg()) {
    emitbyte(kOpCondReal);
    emitbyte(op::END);
  }
  int32_t link = c.fill;
  if (msg() || !emitcodeword(0)) {
    // The failed line leaves nothing behind; the next line goes on.
    c.fill = w.emitbase = last + 1;
    return false;
  }
  // Joined only now that the line has compiled: until here the old link is 0 and the chain still
  // ends properly.
  c.at(last) = link;
  inputstate().def.eqlink = link;
  w.emitbase = c.fill;
  exprstate().resumestate = kResumeEquation;
  return false;
}

}  // namespace vendrika
