#include "interp/writetext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/tablehead.h"
#include "interp/runjobs.h"
#include "interp/runprog.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "platform/clock.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"
#include "textui/textwin.h"

namespace vendrika {

namespace {

tOutState& out() { return sessionstate().out; }

// Cuts or pads the output line to n characters.
void linecolumn(int32_t n) {
  tOutState& o = out();
  n = std::clamp(n, 0, kLineMax);
  if (o.linelen < n) std::memset(linebuffer() + o.linelen, ' ', size_t(n - o.linelen));
  o.linelen = n;
}

// The words of a text item at i (its length word); false when they do not
// lie in the code area.
bool textwords(int32_t i, int32_t* n) {
  *n = codeword(i);
  return *n >= 0 && *n <= kLineMax && codearea().holds(i, 1 + (*n + 3) / 4);
}

// A variable operand's descriptor holds one stride word for each of the
// variable's dimensions (0 for a dimension its subscript fixed), then an end
// word. The variable entry behind an alias entry.
int32_t varentry(int32_t e) {
  if (e < 0 || e > INT32_MAX - 2) return e;  // no entry: a damaged operand
  return dictword(e + 1) == 0 && dictword(e + 2) > 0 ? dictword(e + 2) : e;
}

// Appends what a description item writes of variable e: mode 1 its name
// and ": " before its descriptive text, 2 its name only, 0 its text. A
// variable without a text gives its name in its place.
void describe(int32_t e, int32_t m) {
  e = varentry(e);
  std::string name = decodename(uint32_t(dictword(e - 1)));
  std::string text = entrydescription(e);
  std::string t = m == 2 ? name : m == 1 ? name + ": " + (text.empty() ? name : text) : text.empty() ? name : text;
  addtext(t.data(), int32_t(t.size()), 0);
}

// The dimension count of a variable operand at head, 0 for another operand,
// -1 when its stride words do not match the variable.
int32_t owndims(int32_t head) {
  int32_t e = codeword(head);
  if (e < 10) return 0;
  int32_t n = dictword(varentry(e) + 6);
  if (n < 0 || n > tWorkState::kMaxDims || !codearea().holds(head + 2, n + 1)) return -1;
  for (int32_t k = 0; k < n; ++k)
    if (codeword(head + 2 + k) < 0) return -1;
  return n;
}

// Index behind the operand at head and its format word, 0 when they do not
// lie in the code area. Reads no values. Inside a repeat group a variable
// has one stride word per active dimension.
int32_t stepoperand(int32_t head) {
  int32_t kind = codeword(head), p = head + 1;
  if (kind == 0 || kind == 6 || kind == 7) {
    p += 1;
  } else if (kind == 5) {
    int32_t n = codeword(p);
    if (n < 0 || n > kTransferBytes) return 0;
    p += 1 + (n + 3) / 4;
  } else if ((kind >= 1 && kind <= 4) || kind == 8 || kind == 9 || kind >= 10) {
    p += kind == 4 ? 3 : 1;
    if (kind >= 10) {
      int32_t n = workstate().dimcount > 0 ? workstate().dimcount : owndims(head);
      if (n < 0) return 0;
      p += n;
    }
    while (codearea().holds(p) && codeword(p) < -9) p += 2;
    p += 1;
  } else {
    return 0;
  }
  if (codeword(p) == -1 && codeword(p + 1) < -9) ++p;
  return codearea().holds(p) ? p + 1 : 0;
}

// Writes the operand at *at with the format word behind it, every element
// of a variable with dimensions of its own; *at moves behind the format word.
bool writeoperand(int32_t* at) {
  tWorkState& s = workstate();
  int32_t head = *at;
  int32_t next = stepoperand(head);
  int32_t nd = s.dimcount > 0 ? 0 : owndims(head);
  if (next == 0 || nd < 0) {
    setmsg(kErrBeyondLimit);
    return false;
  }
  int32_t spec = codeword(next - 1);
  tFieldValue f;
  typeinfo(head, &f.width, &f.decimals);
  // Inside a repeat group the operand stands at the group's elements.
  if (s.dimcount > 0) nd = 0;
  if (nd > 0) {
    int32_t e = varentry(codeword(head));
    s.dimcount = nd;
    s.dimbase = 1;
    s.stepword = 0;
    for (int32_t k = 0; k < nd; ++k) {
      s.dims[k] = {};
      // A subscripted dimension stays on its element.
      s.dims[k].set = codeword(head + 2 + k) > 0 ? dictword(e + 7 + k) : 0;
    }
    // Nothing selected in a set: no element to write.
    if (subscriptstep() == 0) {
      s.dimcount = 0;
      *at = next;
      return true;
    }
  }
  bool ok = true;
  for (;;) {
    int32_t p = head;
    tOperandValue v;
    if (!getoperand(&p, 1, v)) {
      ok = false;
      break;
    }
    f.type = v.kind;
    f.word = v.word;
    f.real = v.real;
    f.text = v.kind > 0 ? v.text.data() : nullptr;
    fieldwrite(f, spec);
    if (nd == 0 || subscriptstep() == 0) break;
  }
  if (nd > 0) s.dimcount = 0;
  *at = next;
  return ok;
}

// A timed pause asks the window layer to wake the session, in steps of the
// run-wait poll so that one timer serves both kinds of wait; without a
// window layer whoever drives the session delivers the events.
void pausewake() {
  if (!runwake) return;
  int64_t left = out().waituntil - int64_t(clockms());
  runwake(int32_t(std::clamp<int64_t>(left, 1, kRunPollMs)));
}

// The current text window is cleared after a pause.
void clearwindow() {
  if (curconsole) winframe(activeconsole().curtextwin);
  else if (outhooks.windowreset) outhooks.windowreset();
}

// Item 7: two operands as the compiler writes arguments (a whole number or
// a variable, no format word) give the column and the row of the cursor of
// the current text window, from 0 inside it.
bool placecursor(int32_t* at) {
  int32_t v[2];
  for (int32_t& c : v) {
    tOperandValue val;
    if (!getoperand(at, 2, val)) {
      if (!workstate().msgno) setmsg(kErrBeyondLimit);
      return false;
    }
    c = std::isfinite(val.real) ? int32_t(std::clamp(val.real, 0.0, 255.0)) : 0;
  }
  if (curconsole) {
    tTextWin& t = activeconsole().curtextwin;
    t.curcol = uint8_t(std::min(int32_t(t.left) + v[0], int32_t(t.right)));
    t.currow = uint8_t(std::min(int32_t(t.top) + v[1], int32_t(t.bottom)));
  }
  return true;
}

// Index behind the item at i, 0 when it does not lie in the code area.
int32_t nextitem(int32_t i) {
  int32_t item = codeword(i), n;
  switch (item) {
    case kItemText: return textwords(i + 1, &n) ? i + 2 + (n + 3) / 4 : 0;
    case kItemLine: case kItemPage: case kItemGroupEnd: case kItemNoLineEnd: return i + 1;
    case kItemGroup: n = codeword(i + 1); return n >= 0 && n <= tWorkState::kMaxDims ? i + 2 + n : 0;
    case kItemColumn: case kItemSetLabel: return i + 2;
    case kItemDescription: return codeword(i + 1) < 3 ? i + 3 : i + 2;
    default: return item < kItemDescription ? 0 : stepoperand(i);
  }
}

// The -5 that ends the group whose -4 is at i, 0 for none.
int32_t groupend(int32_t i) {
  for (int32_t depth = 0, guard = 0; guard < codearea().words && codearea().holds(i); ++guard) {
    int32_t item = codeword(i);
    if (item == kItemEnd) return 0;
    if (item == kItemGroup) ++depth;
    if (item == kItemGroupEnd && --depth == 0) return i;
    i = nextitem(i);
    if (i == 0) return 0;
  }
  return 0;
}

}  // namespace

int32_t groupopen(int32_t i, tRepeat* groups, int32_t* depth) {
  tWorkState& s = workstate();
  int32_t n = codeword(i + 1);
  if (*depth == kRepeatDepth) {
    setmsg(kMsgGroupDepth);
    return 0;
  }
  if (n < 1 || s.dimcount + n > tWorkState::kMaxDims || !codearea().holds(i + 2, n)) {
    setmsg(kErrBeyondLimit);
    return 0;
  }
  int32_t first = s.dimcount;
  for (int32_t k = 0; k < n; ++k) {
    s.dims[s.dimcount] = {};
    s.dims[s.dimcount++].set = codeword(i + 2 + k);
  }
  s.dimbase = first + 1;
  s.stepword = 0;
  if (subscriptstep() == 0) {
    // Nothing selected: the group is passed over.
    s.dimcount = first;
    int32_t end = groupend(i);
    if (end == 0) setmsg(kErrBeyondLimit);
    return end ? end + 1 : 0;
  }
  groups[(*depth)++] = {i, first};
  return i + 2 + n;
}

int32_t groupclose(int32_t i, tRepeat* groups, int32_t* depth) {
  tWorkState& s = workstate();
  if (*depth == 0) {
    setmsg(kErrBeyondLimit);
    return 0;
  }
  const tRepeat& g = groups[*depth - 1];
  s.dimbase = g.first + 1;
  s.stepword = 1;
  if (subscriptstep() != 0) return g.at + 2 + codeword(g.at + 1);
  s.dimcount = g.first;
  --*depth;
  return i + 1;
}

int32_t nextoperand(int32_t head) { return stepoperand(head); }
int32_t nextlistitem(int32_t i) { return nextitem(i); }

void fieldwrite(const tFieldValue& v, int32_t spec) {
  tOutState& o = out();
  bool left = spec < 0;
  uint32_t a = left ? uint32_t(-int64_t(spec)) : uint32_t(spec);
  int32_t width = v.width, decimals = v.decimals;
  int32_t start = o.linelen, lines = o.linecount;
  if (a > 65536) linecolumn(int32_t(a / 65536) - 2);
  int32_t padded = o.linelen;
  if ((a >> 8) & 255) width = int32_t((a >> 8) & 255);
  if (a & 255) decimals = int32_t(a & 255) - 1;
  if (left) width = -width;
  int32_t* acc = transferbuf();
  if (v.type > 0) {
    int32_t n = std::min(v.type, kTransferBytes);
    std::memset(acc, 0, size_t(kTransferBytes));
    if (v.text) std::memcpy(acc, v.text, size_t(n));
    // Text cells are blank-filled; the field shows the text without them.
    while (n > 0 && reinterpret_cast<char*>(acc)[n - 1] == ' ') --n;
    addtext(reinterpret_cast<const char*>(acc), n, width);
  } else if (v.type == 0) {
    putf32(acc, float(v.real));
    addvalue(0, width, decimals);
  } else {
    acc[0] = v.word;
    addvalue(v.type, width, decimals);
  }
  if (o.linelen == padded && o.linecount == lines) o.linelen = start;
}

void tableio(int32_t mode) {
  tWorkState& s = workstate();
  int32_t keepdims = s.dimcount;
  s.dimcount = 0;
  int32_t i = s.pc + 1;
  auto fail = [&](int32_t m) {
    setmsg(m);
    s.dimcount = keepdims;
  };
  if (mode == 1) {
    s.dimcount = keepdims;
    return tableread();
  }
  tRepeat groups[kRepeatDepth];
  int32_t depth = 0;
  for (int32_t guard = 0; guard < codearea().words; ++guard) {
    if (!codearea().holds(i)) return fail(kErrBeyondLimit);
    int32_t item = codeword(i);
    switch (item) {
      case kItemEnd:
        s.pc = i;
        s.dimcount = keepdims;
        return;
      case kItemText: {
        int32_t n;
        if (!textwords(i + 1, &n)) return fail(kErrBeyondLimit);
        if (mode == 0 || mode == 3) addtext(reinterpret_cast<const char*>(codearea().word(i + 2)), n, 0);
        i += 2 + (n + 3) / 4;
        continue;
      }
      case kItemLine:
        if (mode == 0) wrtline();
        ++i;
        continue;
      case kItemPage:
        if (mode == 0) newpage();
        ++i;
        continue;
      case kItemColumn:
        if (mode == 0) linecolumn(codeword(i + 1) - 1);
        i += 2;
        continue;
      case kItemNoLineEnd:
        if (mode != -1) out().pagebreak = -1;
        ++i;
        continue;
      case kItemSetLabel: {
        int32_t set = codeword(i + 1);
        if (mode == 0) wrtelem(set, currentelement(set), 0, 0);
        i += 2;
        continue;
      }
      case kItemGroup:
        i = groupopen(i, groups, &depth);
        if (i == 0) return fail(s.msgno);
        continue;
      case kItemGroupEnd:
        i = groupclose(i, groups, &depth);
        if (i == 0) return fail(s.msgno);
        continue;
      case kItemDescription: {
        int32_t m = codeword(i + 1) < 3 ? codeword(i + 1) : 0;
        int32_t at = codeword(i + 1) < 3 ? i + 2 : i + 1;
        int32_t e = codeword(at);
        if (m < 0 || e < 10 || !workstate().dictionary.holds(e + 6)) return fail(kErrBeyondLimit);
        if (mode == 0 || mode == 3) describe(e, m);
        i = at + 1;
        continue;
      }
      default:
        break;
    }
    if (item < kItemDescription) return fail(kErrBeyondLimit);
    if (mode == 0) {
      if (!writeoperand(&i)) {
        s.dimcount = keepdims;
        return;
      }
      continue;
    }
    // Texts only or passing over: move over the operand and its format word.
    int32_t next = stepoperand(i);
    if (next == 0) return fail(kErrBeyondLimit);
    i = next;
  }
  fail(kErrBeyondLimit);
}

void writetext() {
  tWorkState& s = workstate();
  tOutState& o = out();
  tFmtState& f = sessionstate().fmt;
  int32_t mode = 0;
  if (exprstate().resumestate == kResumeWritePause) {
    // The key (or the end of the time) after a pause item at pc + 1.
    exprstate().resumestate = 0;
    if (s.msgno) {
      // Esc or help ends the pause and the statement.
      o.waituntil = 0;
      o.justify = -1;
      return;
    }
    mode = f.writemode;
    int32_t at = s.pc + 1;
    // A key ends any pause; a timed one also ends at the clock. A wake-up
    // is no key.
    int32_t ev = inputstate().event;
    bool key = ev / 256 != 0 && ev / 256 != kEventWake / 256;
    if (!key && (codeword(at + 1) < 0 || !waitdone())) {
      exprstate().resumestate = kResumeWritePause;
      if (codeword(at + 1) > 0) pausewake();
      return;
    }
    sessionstate().out.waituntil = 0;
    clearwindow();
    s.pc = at + 1;
  }
  for (int32_t guard = 0; guard < codearea().words; ++guard) {
    int32_t at = s.pc + 1;
    if (!codearea().holds(at)) {
      setmsg(kErrBeyondLimit);
      break;
    }
    int32_t item = codeword(at);
    if (item == 0) {
      s.pc = at;
      o.justify = -1;
      return;
    }
    switch (item) {
      case kWriteLeft:
      case kWriteCentre:
      case kWriteRight:
        o.justify = item - 2;
        s.pc = at;
        tableio(mode);
        if (s.msgno) break;
        wrtline();
        continue;
      case kWriteTexts:
        mode = 3;
        s.pc = at;
        continue;
      case kWriteSkip:
        s.pc = at + 1;
        continue;
      case kWritePause: {
        int32_t t = codeword(at + 1);
        // A pause is for a person at the console: a file run goes on at
        // once and reads no line for it.
        if (t != 0 && s.inputmode == 0) {
          f.writemode = mode;
          s.pc = at - 1;
          exprstate().resumestate = kResumeWritePause;
          if (t > 0) {
            waitseconds(t);
            pausewake();
          }
          return;
        }
        clearwindow();
        s.pc = at + 1;
        continue;
      }
      case kWriteCursor: {
        int32_t p = at + 1;
        if (!placecursor(&p)) break;
        s.pc = p - 1;
        continue;
      }
      default:
        setmsg(kMsgUnknownJob);
        break;
    }
    break;
  }
  if (!s.msgno) setmsg(kErrBeyondLimit);
  // A line left half-assembled by a failure is not shown with the report.
  o.linelen = 0;
  o.justify = -1;
}

}  // namespace vendrika
