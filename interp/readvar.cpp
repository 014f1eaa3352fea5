// READ of a variable (job 3). Record: [3][variable][format][options][0];
// options 1 n s1..sn (explicit subscripts), 2 (keep the declared order), 3 c
// e w (fixed columns), 4 (prompt with the element names), 5 f (read from the
// file unit of entry f). A negative variable -e reads the two variables of
// entry e's header words 1 and 2 one after the other.
#include "interp/readvar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiler/langdesc.h"
#include "interp/areawords.h"
#include "interp/catalog.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/format.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"

namespace vendrika {

namespace {


void textline(int32_t n) {
  addmsg(n, 0);
  wrtline();
}

// The element walk is kept in the session between lines.
void keepwalk() {
  tWorkState& w = workstate();
  fmtstate().walkcount = w.dimcount;
  fmtstate().walk.assign(w.dims, w.dims + std::max(0, w.dimcount));
}
void takewalk(const std::vector<tWorkState::tDim>& from) {
  tWorkState& w = workstate();
  w.dimcount = int32_t(from.size());
  std::copy(from.begin(), from.end(), w.dims);
  w.dimbase = 1;
}

// Option 4: text 94 and the current element's members.
void elementprompt() {
  tWorkState& w = workstate();
  addmsg(94, 0);
  for (int32_t k = w.dimcount - 1, first = 1; k >= 1; --k, first = 0) {
    const auto& d = w.dims[k];
    std::string t = (first ? "" : ", ") +
                    (d.set > 0 ? decodename(uint32_t(dictword(d.set - 1))) + "(" + std::to_string(d.elem + 1) + ")"
                               : std::to_string(d.elem + 1));
    addtext(t.data(), int32_t(t.size()), 0);
  }
  wrtline();
}

void awaitline() {
  keepwalk();
  fmtstate().linestart = fmtstate().walk;
  workstate().contflag = -1;
  exprstate().resumestate = kResumeRead;
  if (fmtstate().readprompt) elementprompt();
}

// Builds the walk of variable v: its own dimensions, the first two
// exchanged unless the declared order is kept.
bool startvariable(int32_t v, bool declared) {
  tWorkState& w = workstate();
  tFmtState& f = fmtstate();
  if (v > 0 && dictword(v + 1) == 0 && dictword(v + 2) > 0) v = dictword(v + 2);
  f.readvar = v;
  w.dimcount = -1;
  int32_t len = operanddesc(v);
  if (len == 0) return false;
  f.desc.assign(codearea().word(codearea().fill), codearea().word(codearea().fill) + len);
  if (w.dimcount >= 2 && !declared && f.desc.size() >= 4) {
    std::swap(w.dims[0], w.dims[1]);
    std::swap(f.desc[2], f.desc[3]);
  }
  w.dimbase = 1;
  w.stepword = 0;
  if (w.dimcount > 0 && subscriptstep() == 0) {
    w.dimcount = 0;
    return true;  // nothing selected: nothing to read
  }
  return true;
}

void finish() {
  tWorkState& w = workstate();
  tFmtState& f = fmtstate();
  w.inputmode = f.keepinput;
  w.instream = f.keepstream;
  w.dimcount = 0;
  f.desc.clear();
  w.pc = f.readstmt;
  // pc goes on the record's 0 word.
  for (int32_t p = f.readstmt + 3, g = 0; g < codearea().words && codearea().holds(p); ++g) {
    int32_t o = codeword(p);
    if (o == 0) {
      w.pc = p;
      break;
    }
    p += o == 1 ? 2 + std::max(0, codeword(p + 1)) : o == 2 || o == 4 ? 1 : o == 3 ? 4 : 2;
  }
}

// Reads fields of the line into the walk; true when the variable is done.
bool readline() {
  tWorkState& w = workstate();
  tFmtState& f = fmtstate();
  tSessionState& s = sessionstate();
  bool text = varkind(f.readvar) > 0;
  s.scanpos = f.firstcol;
  if (f.width > 0 && s.lineend < f.lastcol) {
    int32_t to = std::min(f.lastcol, kLineMax - 1);
    for (int32_t i = s.lineend + 1; i <= to; ++i) s.linebuf[i] = ' ';
    s.lineend = std::max(s.lineend, to);
  }
  for (;;) {
    tField fld = fieldread(f.width, f.width > 0 ? f.lastcol : s.lineend, text);
    if (w.msgno) return false;
    if (!fld.found) return false;
    for (int32_t r = 0; r < fld.repeat; ++r) {
      tOperandValue v;
      v.real = fld.real;
      v.text = fld.text;
      std::memcpy(codearea().word(codearea().fill), f.desc.data(), f.desc.size() * 4);
      int32_t at = codearea().fill;
      if (!getoperand(&at, text ? 0 : -1, v)) return false;
      if (w.dimcount <= 0) return true;
      int32_t moved = subscriptstep();
      if (moved == 0) return true;
      // A new row starts on a new line; the rest of this one is dropped.
      if (moved > 1) return false;
    }
  }
}

void readresume() {
  tWorkState& w = workstate();
  tFmtState& f = fmtstate();
  takewalk(f.walk);
  w.dimcount = f.walkcount;
  if (int64_t(codearea().fill) + int64_t(f.desc.size()) > codearea().top) {
    setmsg(562);
    return finish();
  }
  bool done = readline();
  if (w.msgno) {
    if (w.inputmode != 0) return finish();
    // At the console the whole line is asked for again.
    w.msgno = 0;
    textline(95);
    textline(96);
    takewalk(f.linestart);
    keepwalk();
    workstate().contflag = -1;
    exprstate().resumestate = kResumeRead;
    if (f.readprompt) elementprompt();
    return;
  }
  if (!done) {
    // Still inside a row: its rest comes from the next line; a new row
    // starts its own.
    keepwalk();
    bool newrow = w.stepword > 1;
    f.linestart = f.walk;
    workstate().contflag = -1;
    exprstate().resumestate = kResumeRead;
    if (f.readprompt && newrow) elementprompt();
    return;
  }
  if (f.readsecond) {
    int32_t v = f.readsecond;
    f.readsecond = 0;
    if (!startvariable(v, f.readorder != 0)) return finish();
    if (w.dimcount >= 0) return awaitline();
  }
  finish();
}

// Option 5: the unit's lines are read at once, each as it is needed, until
// the variable is full; the end of the file is 722.
void readunit(int32_t unit) {
  tWorkState& w = workstate();
  tSessionState& s = sessionstate();
  auto* file = static_cast<FILE*>(unitfile(unit));
  w.inputmode = 2;
  while (exprstate().resumestate == kResumeRead) {
    exprstate().resumestate = 0;
    if (w.msgno) return finish();
    if (!file || !std::fgets(s.linebuf, kLineBufSize, file)) {
      w.iostatus = 22;
      setmsg(kMsgUnitEnd);
      return finish();
    }
    size_t n = std::strlen(s.linebuf);
    if (n > 0 && s.linebuf[n - 1] == '\n') {
      --n;
    } else if (n == size_t(kLineMax) && !std::feof(file)) {
      // A line longer than the buffer is refused, never read in part.
      setmsg(kMsgUnitLineLong);
      return finish();
    }
    if (n > 0 && s.linebuf[n - 1] == '\r') --n;
    s.linebuf[n] = 0;
    s.lineend = int32_t(n) - 1;
    readresume();
  }
}

}  // namespace

tField fieldread(int32_t width, int32_t lastcol, bool text) {
  tSessionState& s = sessionstate();
  tField f;
  int32_t end = std::min(lastcol, s.lineend);
  int32_t a = s.scanpos, b;
  if (width > 0) {
    if (a + width - 1 > lastcol) return f;
    b = a + width;
    s.scanpos = b;
  } else {
    while (a <= end && (s.linebuf[a] == ' ' || s.linebuf[a] == ',' || s.linebuf[a] == '\t')) ++a;
    if (a > end) {
      s.scanpos = a;
      return f;
    }
    b = a;
    if (s.linebuf[a] == '\'' || s.linebuf[a] == '"') {
      char q = s.linebuf[a];
      for (b = a + 1; b <= end && s.linebuf[b] != q; ++b) {
      }
      f.found = true;
      f.text.assign(s.linebuf + a + 1, size_t(b - a - 1));
      s.scanpos = b + 1;
      return f;
    }
    while (b <= end && s.linebuf[b] != ' ' && s.linebuf[b] != ',' && s.linebuf[b] != '\t') ++b;
    s.scanpos = b;
  }
  f.found = true;
  std::string field(s.linebuf + a, size_t(std::max(0, b - a)));
  if (width > 0) {
    size_t x = field.find_first_not_of(' '), y = field.find_last_not_of(' ');
    field = x == std::string::npos ? "" : field.substr(x, y - x + 1);
  }
  size_t star = field.find('*');
  if (star != std::string::npos && star > 0 && field.find_first_not_of("0123456789") == star) {
    f.repeat = std::clamp(std::atoi(field.c_str()), 1, 1 << 20);
    field.erase(0, star + 1);
  }
  if (text) {
    f.text = field;
    return f;
  }
  int status = 0;
  f.real = field.empty() ? 0 : rdnumber(field.data(), int(field.size()), &status);
  if (field.empty() || status != 0) {
    f.real = 0;
    setmsg(kMsgNumberExpected);
  }
  return f;
}

void readvariable() {
  tWorkState& w = workstate();
  tFmtState& f = fmtstate();
  if (exprstate().resumestate == kResumeRead) {
    exprstate().resumestate = 0;
    if (w.msgno) return finish();
    return readresume();
  }
  int32_t stmt = w.pc;
  f.readstmt = stmt;
  f.keepinput = w.inputmode;
  f.keepstream = w.instream;
  f.readsecond = 0;
  int32_t var = codeword(stmt + 1), format = codeword(stmt + 2);
  f.firstcol = format > 65535 ? format / 65536 - 1 : 0;
  f.width = (format & 0xffff) >= 256 ? (format & 0xffff) / 256 : 0;
  f.lastcol = kLineMax - 1;
  f.readprompt = 0;
  bool declared = false;
  int32_t unit = 0;
  f.readorder = 0;
  for (int32_t p = stmt + 3, g = 0; g < codearea().words; ++g) {
    if (!codearea().holds(p)) {
      setmsg(kErrBeyondLimit);
      return finish();
    }
    int32_t o = codeword(p);
    if (o == 0) break;
    if (o == 1) {
      p += 2 + std::max(0, codeword(p + 1));
    } else if (o == 2) {
      declared = true;
      f.readorder = 1;
      ++p;
    } else if (o == 3) {
      f.firstcol = std::max(0, codeword(p + 1) - 1);
      f.lastcol = std::clamp(codeword(p + 2) - 1, f.firstcol, kLineMax - 1);
      f.width = std::clamp(codeword(p + 3), 0, kLineMax);
      p += 4;
    } else if (o == 4) {
      f.readprompt = 1;
      ++p;
    } else {
      // Values from a file unit: only a unit open as a text file is read.
      // A text file definition is opened when first read.
      int32_t def = codeword(p + 1);
      if (isfiledef(def) && dictword(def + 4) == 2 && (dictword(def + 11) == 0 || unitkind(dictword(def + 10)) == kUnitClosed) &&
          openfirstuse(def) != 0)
        return finish();
      unit = dictword(def + 10);
      if (unit < 1 || unit > kUnits || sessionstate().units.kind[unit - 1] != kUnitText) {
        setmsg(kMsgNotTextUnit);
        return finish();
      }
      p += 2;
    }
  }
  if (var < 0) {
    f.readsecond = dictword(-var + 2);
    var = dictword(-var + 1);
  }
  if (!startvariable(var, declared)) return finish();
  w.contflag = -1;
  awaitline();
  if (unit) readunit(unit);
}

}  // namespace vendrika
