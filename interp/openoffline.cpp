/*
 * Moves the session's statement input and listing output to the places named in a code record.
 * Each name operand is evaluated through the shared line buffer, so one name must be copied out
 * before the next is built. Both new streams are opened before an old one is closed; a failed
 * output open closes the new input again and leaves the session's streams as they were.
 */
#include "interp/openoffline.h"

#include <cstring>
#include <string>

#include "interp/areawords.h"
#include "interp/runjobs.h"
#include "interp/selectopt.h"
#include "interp/session.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "runtime/outline.h"
#include "runtime/rtfile.h"

namespace vendrika {

namespace {

// The file name of the operand at `at` (built in the line buffer, which is
// left empty); *next behind the operand.
std::string filename(int32_t at, int32_t* next) {
  tOutState& o = sessionstate().out;
  o.linelen = 0;
  *next = getfilename(at);
  std::string name(linebuffer(), strnlen(linebuffer(), size_t(kLineMax)));
  o.linelen = 0;
  return name;
}

}  // namespace

bool openoffline() {
  tWorkState& w = workstate();
  tInputState& in = inputstate();
  int32_t at = w.pc, p = 0;
  int32_t noreset = codeword(at + 1);
  std::string input = filename(at + 2, &p);
  if (w.msgno) return false;
  int32_t stream = input.empty() ? 0 : instreamopen(rtfilename(input.c_str()));
  if (!stream) {
    setmsg(kMsgInputOpen);
    return false;
  }
  int32_t out = codeword(p), end = p + 1, outstream = kOutNone;
  if (out > 0) {
    std::string name = filename(p, &end);
    outstream = w.msgno ? 0 : outopen(name.c_str());
    if (!outstream) {
      instreamclose(stream);
      w.msgno = kMsgNoOutputFile;
      return false;
    }
  } else if (out < 0) {
    outstream = kOutStdout;
    if (out != -2) wrtline();
    in.listmode = out == -2 ? 0 : -1;
  }
  if (w.outstream >= 2) outclose(w.outstream);
  w.outstream = outstream;
  if (w.instream) instreamclose(w.instream);
  w.instream = stream;
  w.inputmode = 1;
  in.cmdfilemode = 0;
  // With the flag 0 the linked contexts are popped before resetcompile; otherwise both the
  // contexts and the compile state stay for the file's statements.
  if (!noreset) {
    while (w.contextlink) popcontext();
    resetcompile();
  }
  in.drivercmd = 10;
  w.pc = codeword(end) == 0 ? end : end - 1;
  return true;
}

}  // namespace vendrika
