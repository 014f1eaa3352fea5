// The library form of the MENU statement: a heading text, then pages, each
// a page line ("page" and a quoted name, optionally a name behind it) and
// its text, then "end". Texts close at a line that begins with "Endtext"
// (upper-case E) and holds nothing else. The file is a store file written
// word by word on unit 6.
#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/lookup.h"
#include "compiler/menutext.h"
#include "compiler/scanuse.h"
#include "compiler/stmt.h"
#include "interp/areawords.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "runtime/fileunit.h"
#include "runtime/runerror.h"

namespace vendrika {

using namespace scan;

namespace {

enum : int32_t { kTextLines = 38, kHeadingLines = 41, kPageLines = 42, kPageLine = 43 };
enum : int32_t { kFormLibrary = 0, kFormText = 1 };
constexpr int32_t kJobMenu = 34, kKindChoose = 8;

constexpr uint32_t kEndText = namecodeconst("endtext");
constexpr uint32_t kPageWord = namecodeconst("page");
constexpr uint32_t kEndWord = namecodeconst("end");

tMenuLibState& lib() { return sessionstate().menulib; }

}  // namespace

bool menuclosingline() {
  const tSessionState& s = sessionstate();
  if (s.lineend < 0 || s.linebuf[0] != 'E') return false;
  size_t used = 0;
  std::string_view line(s.linebuf, size_t(s.lineend + 1));
  if (nameencode(line, &used) != kEndText || used != 7) return false;
  for (size_t i = used; i < line.size(); ++i)
    if (line[i] != ' ') return false;
  return true;
}

namespace {

void startblock(std::vector<uint8_t>& b) { b.assign({0, 0, 0}); }

int32_t blockcount(const std::vector<uint8_t>& b) { return b[1] | (b[2] << 8); }

// Appends the current line to a block; 0 or the message.
int32_t addline(std::vector<uint8_t>& b) {
  int32_t n = blockcount(b);
  if (n >= 32767) return kMsgMenuLines;
  if (!packtextline(b, sessionstate().linebuf, sessionstate().lineend + 1, false)) return kMsgMenuLineLong;
  ++n;
  b[1] = uint8_t(n), b[2] = uint8_t(n >> 8);
  return 0;
}

// A byte block as whole little-endian words.
std::vector<int32_t> words(const std::vector<uint8_t>& b) {
  std::vector<int32_t> w((b.size() + 3) / 4, 0);
  for (size_t i = 0; i < b.size(); ++i) w[i / 4] |= int32_t(uint32_t(b[i]) << (8 * (i % 4)));
  return w;
}

// Appends a block; its offset and length in words, or false.
bool appendblock(const std::vector<uint8_t>& b, int32_t* offset, int32_t* length) {
  std::vector<int32_t> w = words(b);
  *length = int32_t(w.size());
  return unitappendwords(kLibUnit, w.data(), *length, offset) == 0 && workstate().iostatus == 0;
}

void finish() {
  workstate().contflag = lib().savedcont;
  lib() = tMenuLibState{};
  rstate() = 0;
}

// A failed library: the unit is closed on what was written, and the error stays.
void fail(int32_t n) {
  unitclose(kLibUnit);
  finish();
  setmsg(n);
}

void start() {
  tMenuLibState& l = lib();
  l = tMenuLibState{};
  l.savedcont = workstate().contflag;
  std::string name = scantext();
  if (msg()) return;
  workstate().iostatus = 0;
  if (name.empty() || !unitcreatedb(kLibUnit, name.c_str()) || workstate().iostatus != 0) return fail(772);
  std::vector<int32_t> zeros(kLibReserved, 0);
  if (unitwritewords(kLibUnit, zeros.data(), kLibReserved, 0) != 0 || workstate().iostatus != 0) return fail(773);
  startblock(l.heading);
  workstate().contflag = -1;
  rstate() = kHeadingLines;
}

void textline(std::vector<uint8_t>& block, int32_t next) {
  if (!menuclosingline()) {
    if (int32_t e = addline(block)) fail(e);
    return;
  }
  tMenuLibState& l = lib();
  if (rstate() == kPageLines) {
    int32_t offset = 0, length = 0;
    if (!appendblock(l.page, &offset, &length)) return fail(774);
    ++l.pages;
    int32_t entry[3] = {offset, length, int32_t(l.pagecode)};
    if (unitwritewords(kLibUnit, entry, 3, 3 * l.pages - 1) != 0 || workstate().iostatus != 0) return fail(775);
    l.page.clear();
  }
  rstate() = next;
}

// "page" "NAME" [name], or "end".
void pageline() {
  tMenuLibState& l = lib();
  scanpos() = 0;
  gettoken();
  if (toktype() == kEnd) return;  // a blank line between pages
  if (toktype() != kName) return fail(198);
  if (tokvalue() == kEndWord) {
    std::vector<uint8_t> dir = l.heading;
    dir.push_back(uint8_t(l.pages));
    dir.insert(dir.end(), l.names.begin(), l.names.end());
    int32_t offset = 0, length = 0;
    if (!appendblock(dir, &offset, &length)) return fail(776);
    int32_t head[2] = {offset, length};
    if (unitwritewords(kLibUnit, head, 2, 0) != 0 || workstate().iostatus != 0) return fail(777);
    unitclose(kLibUnit);
    finish();
    return;
  }
  if (tokvalue() != kPageWord) return fail(199);
  const tSessionState& s = sessionstate();
  int32_t p = scanpos();
  while (p <= s.lineend && s.linebuf[p] == ' ') ++p;
  if (p > s.lineend) return fail(200);
  char q = s.linebuf[p];
  if (q != '"' && q != '\'') return fail(201);
  int32_t close = p + 1;
  while (close <= s.lineend && s.linebuf[close] != q) ++close;
  if (close > s.lineend) return fail(202);
  int32_t n = close - p - 1;
  if (l.pages >= kLibPagesMax) return fail(kMsgMenuPages);
  if (int32_t(l.heading.size() + l.names.size()) + 1 + n + 2 > kLibHeadingMax || n > 255) return fail(kMsgMenuHeading);
  l.names.push_back(uint8_t(n));
  l.names.insert(l.names.end(), s.linebuf + p + 1, s.linebuf + close);
  l.names.push_back(uint8_t(n));
  scanpos() = close + 1;
  gettoken();
  l.pagecode = toktype() == kName ? tokvalue() : 0;
  startblock(l.page);
  rstate() = kPageLines;
}

}  // namespace

namespace {

void endtext() {
  tMenuLibState& l = lib();
  workstate().contflag = l.savedcont;
  l.text.clear();
  l.textkind = 0;
  rstate() = 0;
}

// A line of a text statement; true when the closing line has emitted the
// record at the code fill mark.
bool textstatementline() {
  tMenuLibState& l = lib();
  if (!menuclosingline()) {
    int32_t n = l.text[0];
    if (n >= kMenuLinesMax) {
      endtext();
      setmsg(kMsgMenuLines);
    } else if (!packtextline(l.text, sessionstate().linebuf, sessionstate().lineend + 1, false)) {
      endtext();
      setmsg(kMsgMenuLineLong);
    } else {
      l.text[0] = uint8_t(n + 1);
    }
    return false;
  }
  std::vector<int32_t> w = words(l.text);
  bool ok = emitcodeword(kJobMenu) && emitcodeword(l.textkind) && emitcodeword(int32_t(w.size()));
  for (size_t i = 0; ok && i < w.size(); ++i) ok = emitcodeword(w[i]);
  endtext();
  if (!ok && !msg()) setmsg(562);
  return ok;
}

}  // namespace

namespace {

// MENU CHOOSE MENU VARIABLE: the job-34 record of kind 8: the index of its
// last word, the menu's entry, one operand (a format word and the
// variable's descriptor) that takes the choice.
bool menuchoose() {
  gettoken();
  int32_t menu = toktype() == kName ? findsymbol(tokvalue(), kClsControl) : 0;
  if (!menu) {
    setmsg(196);
    return false;
  }
  gettoken();
  int32_t var = toktype() == kName ? findsymbol(tokvalue(), kClsVariable) : 0;
  if (!var) {
    setmsg(101);
    return false;
  }
  tArea& c = workstate().codearea;
  int32_t start = c.fill;
  int32_t n = 0;
  if (!emitcodeword(kJobMenu) || !emitcodeword(kKindChoose) || !emitcodeword(0) || !emitcodeword(menu) ||
      !emitcodeword(1) || !emitcodeword(0) || (n = operanddesc(var)) == 0) {
    c.fill = start;
    if (!msg()) setmsg(562);
    return false;
  }
  // The descriptor is written at the fill mark, which moves over it here.
  c.fill += n;
  c.at(start + 2) = c.fill - 1;
  return true;
}

}  // namespace

bool menucompile() {
  // A library or text line with nothing begun (a resume state left by
  // another run) is refused like the forms not built.
  int32_t state = rstate();
  if (state >= kHeadingLines && state <= kPageLine && lib().heading.empty()) state = -1;
  if (state == kTextLines && lib().text.empty()) state = -1;
  switch (state) {
    case kHeadingLines:
      textline(lib().heading, kPageLine);
      if (!msg() && rstate() == kPageLine &&
          int32_t(lib().heading.size()) + 1 > kLibHeadingMax)
        fail(kMsgMenuHeading);
      return false;
    case kPageLines: textline(lib().page, kPageLine); return false;
    case kPageLine: pageline(); return false;
    case kTextLines: return textstatementline();
    case 0: break;
    default:
      // A menu or a window series being defined.
      menudefline();
      return false;
  }
  int32_t code = inputstate().stmtcode;
  int32_t form = code % 64, kind = (code % 4096) / 64;
  if (form == kFormText && kind == kKindChoose) return menuchoose();
  if (form == kFormText) {
    // Kinds 1 to 4 are texts; a text to a file is not built yet.
    if (kind < 1 || kind > 4) {
      setmsg(kMsgNotAvailable);
      return false;
    }
    tMenuLibState& l = lib();
    l.savedcont = workstate().contflag;
    l.textkind = kind;
    l.text.assign(1, 0);
    workstate().contflag = -1;
    rstate() = kTextLines;
    return false;
  }
  if (workstate().curproc) {
    setmsg(203);
    return false;
  }
  if (form == kFormLibrary) start();
  else menudefine(kind);
  return false;
}

}  // namespace vendrika
