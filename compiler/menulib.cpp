// The library form of the MENU statement: a heading text, then pages, each
// a page line ("page" and a quoted name, optionally a name behind it) and
// its text, then "end". Texts close at a line that begins with "Endtext"
// (upper-case E) and holds nothing else. The file is a store file written
// word by word on unit 6.
#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/expr.h"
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
constexpr int32_t kJobMenu = 34, kKindChoose = 8, kKindFile = 9;
// The statements on menus that are not MENU's own: WRITE MENU and SUBSYSTEM.
constexpr int32_t kItemEmpty = -2;  // an item of WRITE MENU that leaves its field empty
constexpr int32_t kKindWriteMenu = 11, kKindSubsystem = 12, kJobWriteMenu = 36, kJobSubsystem = 51;
// SELECT DATA, the sets asked for by replies, is read here as well.
constexpr int32_t kKindSelectData = 13, kJobSelectData = 37;
// PICK, the expression machine's element and name lists as statements.
constexpr int32_t kKindPickElements = 14, kKindPickNames = 15, kKindPickAlias = 16;
constexpr int32_t kOpPickElements = 127, kOpPickNames = 128;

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
  bool ok = emitcodeword(kJobMenu) && emitcodeword(l.textkind) &&
            (l.textkind != kKindFile || emitcodeword(l.file)) && emitcodeword(int32_t(w.size()));
  for (size_t i = 0; ok && i < w.size(); ++i) ok = emitcodeword(w[i]);
  endtext();
  if (!ok && !msg()) setmsg(562);
  return ok;
}

}  // namespace

namespace {

// The next non-blank character of the line from the scan position.
char nextchar() {
  int32_t p = scanpos();
  while (charat(p) == ' ') ++p;
  return charat(p);
}

// The menu named next on the line; 0 (196 set) when it is none.
int32_t menuname() {
  gettoken();
  int32_t menu = toktype() == kName ? findsymbol(tokvalue(), kClsControl) : 0;
  if (!menu) setmsg(196);
  return menu;
}

// A record that could not be emitted whole is taken back from the code
// area; false, with the message.
bool dropped(int32_t start, int32_t m) {
  workstate().codearea.fill = start;
  if (!msg()) setmsg(m);
  return false;
}

// ":d" behind a value: its format word's decimals byte d + 1 (0 without).
bool decimalsword(int32_t* out) {
  *out = 0;
  if (peektoken() != kSymbol || charat(scanpos()) != ':') return true;
  gettoken();
  gettoken();
  if (toktype() != kInteger || tokvalue() > 254) {
    setmsg(195);
    return false;
  }
  *out = int32_t(tokvalue()) + 1;
  return true;
}

// The job-34 records that run a menu: the kind, the index of the record's
// last word, the menu's entry, the number of operands and each operand as
// a format word (the decimals byte of a value: 0 its own, d + 1 for
// "NAME:d") and the variable's descriptor. Kind 8 (MENU CHOOSE) takes one
// variable for the choice; kinds 5 to 7 a list of variables, one a field,
// separated by commas.
bool menuoperands(int32_t kind) {
  int32_t menu = menuname();
  if (!menu) return false;
  tArea& c = workstate().codearea;
  int32_t start = c.fill;
  auto fail = [&](int32_t m) { return dropped(start, m); };
  if (!emitcodeword(kJobMenu) || !emitcodeword(kind) || !emitcodeword(0) || !emitcodeword(menu) ||
      !emitcodeword(0))
    return fail(562);
  int32_t count = 0;
  for (;;) {
    gettoken();
    if (count > 0 && kind != kKindChoose && issym(cComma)) gettoken();
    // A menu's lines may be shown without values; a choice needs its variable.
    if (atend() && (count > 0 || kind != kKindChoose)) break;
    int32_t var = toktype() == kName ? findsymbol(tokvalue(), kClsVariable) : 0;
    if (!var) return fail(101);
    int32_t format = 0;
    if (!decimalsword(&format)) return fail(195);
    int32_t n = 0;
    if (!emitcodeword(format) || (n = operanddesc(var)) == 0) return fail(562);
    // The descriptor is written at the fill mark, which moves over it here.
    c.fill += n;
    ++count;
    if (kind == kKindChoose) break;
    if (count > kMenuFieldsMax) return fail(kMsgMenuFields);
  }
  c.at(start + 4) = count;
  c.at(start + 2) = c.fill - 1;
  return true;
}

}  // namespace

namespace {

// A text constant operand: kind 5, its byte count, the bytes in words.
bool textoperand(const std::vector<uint8_t>& b) {
  if (!emitcodeword(5) || !emitcodeword(int32_t(b.size()))) return false;
  for (int32_t v : words(b))
    if (!emitcodeword(v)) return false;
  return true;
}

// A value operand at the code fill: a quoted text (kind 5: its byte
// count and bytes), a whole number (kind 0) or a variable's descriptor,
// with a format word behind it when asked (0, or d + 1 for ":d"). False
// with msgno.
bool valueoperand(bool format) {
  tArea& c = workstate().codearea;
  char q = nextchar();
  // A number among the items of WRITE MENU goes as its text as typed: a 0
  // word there ends the items.
  if (format && ((q >= '0' && q <= '9') || q == '.' || q == '-')) {
    gettoken();
    if (toktype() != kInteger && toktype() != kReal) {
      setmsg(195);
      return false;
    }
    std::vector<uint8_t> b;
    for (int32_t i = tokstart(); i < scanpos(); ++i) b.push_back(uint8_t(charat(i)));
    return textoperand(b) && emitcodeword(0);
  }
  if (q == '\'' || q == '"') {
    int32_t open = scanpos();
    while (charat(open) == ' ') ++open;
    int32_t close = open + 1;
    while (charat(close) && charat(close) != q) ++close;
    if (!charat(close)) {
      setmsg(202);
      return false;
    }
    std::vector<uint8_t> b;
    for (int32_t i = open + 1; i < close; ++i) b.push_back(uint8_t(charat(i)));
    scanpos() = close + 1;
    return textoperand(b) && (!format || emitcodeword(0));
  }
  gettoken();
  if (toktype() == kInteger) return emitcodeword(0) && emitcodeword(int32_t(tokvalue())) && (!format || emitcodeword(0));
  int32_t var = toktype() == kName ? findsymbol(tokvalue(), kClsVariable) : 0;
  if (!var) {
    setmsg(101);
    return false;
  }
  int32_t decimals = 0;
  if (format && !decimalsword(&decimals)) return false;
  int32_t n = operanddesc(var);
  if (n == 0) return false;
  // The descriptor is written at the fill mark, which moves over it here.
  c.fill += n;
  return !format || emitcodeword(decimals);
}

// WRITE MENU NAME item, item, ...: job 36, the menu's entry, then one item
// a field: a value with its format word or "-" for a field left empty (-2);
// a 0 word ends it.
bool writemenu() {
  int32_t menu = menuname();
  if (!menu) return false;
  int32_t start = workstate().codearea.fill;
  bool ok = emitcodeword(kJobWriteMenu) && emitcodeword(menu);
  for (int32_t count = 0; ok; ++count) {
    if (count > 0 && nextchar() == ',') {
      while (charat(scanpos()) == ' ') ++scanpos();
      ++scanpos();
    }
    char ch = nextchar();
    if (ch == 0) break;
    // A "-" alone leaves its field empty; before digits it is a number.
    int32_t at = scanpos();
    while (charat(at) == ' ') ++at;
    int32_t behind = at + 1;
    while (charat(behind) == ' ') ++behind;
    if (ch == '-' && (charat(behind) == ',' || charat(behind) == 0)) {
      scanpos() = at + 1;
      ok = emitcodeword(kItemEmpty);
      continue;
    }
    ok = valueoperand(true);
  }
  if (ok) ok = emitcodeword(0);
  return ok || dropped(start, 562);
}

// SUBSYSTEM NAME item = N [text = VALUE]: job 51, the menu's entry, option 2
// and the item's number, option 4 and the new text, a 0 word.
bool subsystem() {
  int32_t menu = menuname();
  if (!menu) return false;
  tArea& c = workstate().codearea;
  int32_t start = c.fill;
  auto fail = [&](int32_t m) { return dropped(start, m); };
  if (!emitcodeword(kJobSubsystem) || !emitcodeword(menu)) return fail(562);
  bool item = false;
  for (;;) {
    gettoken();
    if (atend()) break;
    int32_t option = toktype() != kName ? 0
                     : tokvalue() == namecodeconst("item") ? 2
                     : tokvalue() == namecodeconst("text") ? 4
                                                           : 0;
    if (!option) return fail(193);
    gettoken();
    if (!issym(cEquals)) return fail(141);
    if (!emitcodeword(option) || !valueoperand(false)) return fail(562);
    item = item || option == 2;
  }
  if (!item) return fail(192);
  if (!emitcodeword(0)) return fail(562);
  return true;
}

}  // namespace

namespace {

// SELECT DATA NAME, ...: job 37, the number of names, then per name -e for
// the set of entry e or e for a variable, whose sets are asked for in turn.
bool selectdata() {
  int32_t start = workstate().codearea.fill;
  if (!emitcodeword(kJobSelectData) || !emitcodeword(0)) return dropped(start, 562);
  int32_t count = 0;
  for (;;) {
    gettoken();
    if (issym(cComma)) gettoken();
    if (atend() && count > 0) break;
    int32_t e = 0;
    if (toktype() == kName && (e = findsymbol(tokvalue(), kClsSet)) != 0) e = -e;
    else if (toktype() == kName) e = findsymbol(tokvalue(), kClsVariable);
    if (!e) return dropped(start, 101);
    if (!emitcodeword(e)) return dropped(start, 562);
    ++count;
  }
  workstate().codearea.at(start + 1) = count;
  return true;
}

// An expression record for the pick lists: each word pushed, then the
// operation with its kind byte (and 2 bytes for the place a name list
// keeps), then the end.
bool pickrecord(const std::vector<int32_t>& pushed, int32_t operation, int32_t kind) {
  int32_t start = workstate().codearea.fill;
  if (!emitcodeword(kJobExpression)) return dropped(start, 562);
  emitbegin();
  for (int32_t w : pushed) {
    emitbyte(op::SETPUSH);
    emitword(w);
  }
  emitbyte(operation);
  emitbyte(kind);
  if (operation == kOpPickNames) emitbyte(0), emitbyte(0);
  emitbyte(op::END);
  return !msg() || dropped(start, msg());
}

bool word(std::string_view w) { return toktype() == kName && tokvalue() == namecodeconst(w); }

// PICK ELEMENTS SET [view | choose | mark | all | screen]: the set's element
// list (operation 127) of that kind (view the members, choose one, mark
// members, mark among all elements; screen: the set-selection screens).
bool pickelements() {
  gettoken();
  int32_t set = toktype() == kName ? findsymbol(tokvalue(), kClsSet) : 0;
  if (!set) {
    setmsg(261);
    return false;
  }
  gettoken();
  int32_t kind = atend() ? 1 : word("view") ? 1 : word("choose") ? 2 : word("mark") ? 3 : word("all") ? 4 : word("screen") ? 99 : 0;
  if (!kind) {
    setmsg(193);
    return false;
  }
  return pickrecord({set}, kOpPickElements, kind);
}

// PICK NAMES [sets | NAME, ...]: a view of the variables, of the sets, or
// of the names given (operation 128, kinds 1 and 3). PICK ALIAS VARIABLE
// FROM NAME, ...: one of the names chosen as the variable's alias (kind 4).
bool picknames(bool alias) {
  std::vector<int32_t> names;
  int32_t target = 0;
  gettoken();
  if (alias) {
    target = toktype() == kName ? findsymbol(tokvalue(), kClsVariable) : 0;
    gettoken();
    if (!target || !word("from")) {
      setmsg(target ? 193 : 101);
      return false;
    }
    gettoken();
  }
  bool sets = !alias && word("sets");
  for (; !sets && !atend(); gettoken()) {
    if (issym(cComma)) continue;
    int32_t e = toktype() == kName ? findsymbol(tokvalue(), kClsVariable) : 0;
    if (!e) {
      setmsg(101);
      return false;
    }
    names.push_back(e);
  }
  if (alias && names.empty()) {
    setmsg(101);
    return false;
  }
  // The frame from the stack top: [the alias,] the count, the names.
  std::vector<int32_t> pushed(names.rbegin(), names.rend());
  pushed.push_back(int32_t(names.size()));
  if (alias) pushed.push_back(target);
  return pickrecord(pushed, kOpPickNames, alias ? 4 : sets ? 3 : 1);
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
  if (form == kFormText && kind >= 5 && kind <= kKindChoose) return menuoperands(kind);
  if (form == kFormText && kind == kKindWriteMenu) return writemenu();
  if (form == kFormText && kind == kKindSubsystem) return subsystem();
  if (form == kFormText && kind == kKindSelectData) return selectdata();
  if (form == kFormText && kind == kKindPickElements) return pickelements();
  if (form == kFormText && (kind == kKindPickNames || kind == kKindPickAlias)) return picknames(kind == kKindPickAlias);
  if (form == kFormText) {
    // Kinds 1 to 4 are texts on the screen, kind 9 a text to a file.
    if ((kind < 1 || kind > 4) && kind != kKindFile) {
      setmsg(kMsgMenuKind);
      return false;
    }
    int32_t file = 0;
    if (kind == kKindFile) {
      gettoken();
      file = toktype() == kName ? findsymbol(tokvalue(), kClsFile) : 0;
      if (!file) {
        setmsg(101);
        return false;
      }
    }
    tMenuLibState& l = lib();
    l.savedcont = workstate().contflag;
    l.textkind = kind;
    l.file = file;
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
