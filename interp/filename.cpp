/*
 * Builds a file name in the shared line buffer from the code words at a position and returns the
 * position after them. The name is text packed in the code or an operand's value, appended to the
 * session prefix or to text already in the line. The result stays in the buffer, its size in
 * namelength.
 */
#include <cstring>
#include <string>

#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"

namespace vendrika {

int32_t getfilename(int32_t at) {
  tWorkState& w = workstate();
  tSessionState& s = sessionstate();
  tOutState& o = s.out;
  char* lb = linebuffer();
  if (o.linelen <= 0) {
    o.linelen = 0;
    addtext(s.units.prefix, int32_t(strnlen(s.units.prefix, sizeof s.units.prefix)), -int32_t(strnlen(s.units.prefix, sizeof s.units.prefix)));
  }
  int32_t from = o.linelen;
  tArea& c = w.codearea;
  int32_t n = c.holds(at) ? c.at(at) : 0;
  int32_t next = at + 1;
  if (n > 0) {
    // Five bytes fill (5 + 3) / 4 = 2 words, so next becomes at + 3.
    if (n > kLineMax - o.linelen || !c.holds(at + 1, (n + 3) / 4)) {
      setmsg(kErrBeyondLimit);
      return next;
    }
    std::memcpy(lb + o.linelen, c.word(at + 1), size_t(n));
    // A name stops at its first NUL.
    int32_t k = 0;
    while (k < n && lb[o.linelen + k]) ++k;
    o.linelen += k;
    next = at + 1 + (n + 3) / 4;
  } else {
    int32_t d = at + 1;
    tOperandValue v;
    if (!getoperand(&d, 1, v)) return d;
    if (v.kind > 0) {
      std::string t = v.text.c_str();
      addtext(t.data(), int32_t(t.size()), -int32_t(t.size()));
    } else {
      std::memcpy(transferbuf(), &v.word, 4);
      addvalue(v.kind, 0, 0);
    }
    next = d;
  }
  while (o.linelen > from && lb[o.linelen - 1] == ' ') --o.linelen;
  lb[o.linelen] = 0;
  // A leading "s:" discards everything before it, prefix included: "ab/s:x" becomes "x".
  if (o.linelen - from >= 2 && (lb[from] == 's' || lb[from] == 'S') && lb[from + 1] == ':') {
    int32_t len = o.linelen - from - 2;
    std::memmove(lb, lb + from + 2, size_t(len));
    o.linelen = len;
    lb[len] = 0;
  }
  // Counts the closing NUL, so an empty name gives 1.
  s.units.namelength = o.linelen + 1;
  o.linelen = 0;
  return next;
}

}  // namespace vendrika
