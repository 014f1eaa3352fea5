// The MENU statement at run time (job 34). Texts (kinds 1 to 4): kinds 1
// and 3 draw the lines, kinds 2 and 4 show them as a text to scroll; kinds 1
// and 2 use the status area when status lines are set, else the menu
// window, and become 3 and 4 (the current text window) without either.
// Kind 9 writes the lines to a text file. Menus (kinds 5 to 8): 5 lets the
// user choose fields to type into, 6 asks for each input field in turn, 7
// shows the values and waits for a key, 8 runs the menu screen and stores
// the choice.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/catalog.h"
#include "interp/cmdstate.h"
#include "interp/readvar.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"
#include "textui/menus.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

namespace {

constexpr int32_t kWaitText = 33, kWaitPick = 29, kWaitScreen = 26;
constexpr int32_t kWaitKey = 21, kWaitReply = 22, kWaitFields = 23;
constexpr int32_t kJobHandler = 29;
constexpr int32_t kMsgBadRecord = 551, kMsgWriteFailed = 711;
constexpr int32_t kKindFile = 9, kFieldInput = 1, kFieldShown = 2;
constexpr int32_t kStatusKey = 1, kStatusFields = 9;
enum : int32_t { kcEnter = 16, kcEsc = 18, kcHelp = 19 };

tMenuScreen& modulestate() { return sessionstate().menuscreen; }
enum : int32_t { kOwnerText = 3 };


// The window of kinds 1 and 2: the status area's rows, or the menu window
// (opened here); 0 when neither is set.
int32_t kindwindow(tTextWin& win) {
  tWorkState& w = workstate();
  if (w.statuslines > 0) {
    win = activeconsole().statuswin;
    win.frame = 0;
    return -1;
  }
  if (w.menuwindow) {
    if (tTextWin* r = windowopen(w.menuwindow)) {
      win = *r;
      return w.menuwindow;
    }
  }
  return 0;
}

bool viewtext(bool resume) {
  tPickList& p = sessionstate().picklist;
  if (resume) rstate() = kWaitPick;
  tMenuLineSource src(p.lines.data(), p.lines.data() + p.lines.size());
  tTextWin& win = sessionstate().dialog.win;
  int32_t result = 0;
  if (!picklist(win, 0, src, nullptr, nullptr, &result)) {
    p.waiting = kOwnerText;
    rstate() = kWaitText;
    return false;
  }
  p.waiting = 0;
  std::vector<uint8_t>().swap(p.lines);
  if (sessionstate().dialog.window > 0) windowrestore(sessionstate().dialog.window);
  return true;
}

// The menu entry of the record at m.at: its item data's place in the
// dictionary (menu 1) and its window link (0 none).
bool menuentry(const tMenuScreen& m, uint8_t** items, const uint8_t** end, int32_t* link) {
  const tArea& d = workstate().dictionary;
  int32_t entry = codearea().at(m.at + 3);
  if (!d.holds(entry, 5)) return false;
  *link = d.at(entry + 2);
  int32_t at = d.at(entry + 4);
  if (!d.holds(at) || (*link && !d.holds(*link, 5))) return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(d.word(0));
  *items = base + 4 * size_t(at);
  *end = base + 4 * size_t(std::max(d.fill, 0));
  return true;
}

// The first call of a menu record (kinds 5 to 8): word 2 its last word,
// word 3 the menu entry. Keeps the text window's cursor, reads the loop flag
// and opens the window link's description and menu windows. False (with
// msgno) when the statement cannot run.
bool startmenu() {
  tWorkState& w = workstate();
  tMenuScreen& m = modulestate();
  const tArea& d = w.dictionary;
  int32_t at = w.pc;
  if (!codearea().holds(at, 5) || !curconsole) {
    setmsg(!curconsole ? kMsgNotAvailable : kMsgBadRecord);
    return false;
  }
  // A choice has its variable; menus of fields may have no operand.
  int32_t kind = codearea().at(at + 1), last = codearea().at(at + 2), entry = codearea().at(at + 3);
  if (last < at + (kind == 8 ? 6 : 4) || !codearea().holds(last) || !d.holds(entry, 5)) {
    setmsg(kMsgBadRecord);
    return false;
  }
  m.at = at;
  m.kind = kind;
  m.menuwin = m.descwin = 0;
  // End on the top menu ends the statement for a handler of message 1
  // that follows it.
  m.loop = codearea().holds(last + 1, 4) && codearea().at(last + 1) == kJobHandler && codearea().at(last + 4) == -1;
  m.curcol = activeconsole().curtextwin.curcol, m.currow = activeconsole().curtextwin.currow;
  m.win = activeconsole().curtextwin;
  m.choice = d.at(entry + 1) ? 2 : 4;
  int32_t link = d.at(entry + 2);
  if (link) {
    if (!d.holds(link, 2)) {
      setmsg(kMsgBadRecord);
      return false;
    }
    if (tTextWin* r = windowopen(d.at(link + 1))) m.desc = *r, m.descwin = d.at(link + 1);
    if (tTextWin* r = windowopen(d.at(link))) m.win = *r, m.menuwin = d.at(link);
  }
  rstate() = 0;
  return true;
}

// Ends a menu record: its windows restored, the cursor put back, pc on
// its last word.
bool endmenu() {
  tMenuScreen& m = modulestate();
  if (m.descwin) windowrestore(m.descwin);
  if (m.menuwin) windowrestore(m.menuwin);
  activeconsole().curtextwin.curcol = m.curcol, activeconsole().curtextwin.currow = m.currow;
  m.ops.clear();
  m.formats.clear();
  rstate() = 0;
  workstate().pc = codearea().at(m.at + 2);
  return true;
}

// Kind 8: the menu screen; the choice is stored into the operand at word 6.
bool choose(int32_t state) {
  tMenuScreen& m = modulestate();
  if (state != kWaitScreen) {
    if (!startmenu()) return true;
  } else {
    rstate() = kWaitScreen;
  }
  uint8_t* items = nullptr;
  const uint8_t* end = nullptr;
  int32_t link = 0, result = 0;
  if (!menuentry(m, &items, &end, &link)) {
    setmsg(kMsgBadRecord);
  } else if (!runmenuscreen(m.win, m.descwin ? &m.desc : nullptr, items, end,
                            link ? reinterpret_cast<uint8_t*>(workstate().dictionary.word(link)) : nullptr, m.loop,
                            &result)) {
    return false;
  }
  if (!msg()) {
    int32_t p = m.at + 6;
    tOperandValue v;
    v.real = result;
    getoperand(&p, -1, v);
  }
  return endmenu();
}

// ------------------------------------------------------------ menus of fields

tItemLayout fieldlayout(const tMenuData& d) { return {d.table, d.table + 1 + 4 * size_t(d.n) + 3}; }

uint8_t fieldkind(const tMenuData& d, int32_t f) { return d.table[1 + 4 * (f - 1) + 3]; }

// The menu of the running record; false (551 set) when it does not hold
// together.
bool fieldmenu(tMenuData& d) {
  uint8_t* items = nullptr;
  const uint8_t* end = nullptr;
  int32_t link = 0;
  if (menuentry(modulestate(), &items, &end, &link) && menudata(items, end, nullptr, 1, d)) return true;
  setmsg(kMsgBadRecord);
  return false;
}

// The value of operand i (from 1) as the text of its field, left-justified
// unless the menu says right.
std::string fieldtext(int32_t i, int32_t width) {
  tMenuScreen& m = modulestate();
  int32_t entry = codearea().at(m.at + 3);
  bool left = workstate().dictionary.at(entry + 3) == 0;
  return fieldvalue(m.ops[size_t(i - 1)], m.formats[size_t(i - 1)], width, left);
}

void fieldcell(const tMenuData& d, int32_t f, int32_t* col, int32_t* row, int32_t* width) {
  const uint8_t* r = d.table + 1 + 4 * (f - 1);
  const tTextWin& win = modulestate().win;
  *col = win.left + r[0], *row = win.top + r[1], *width = r[2];
}

// Writes operand f's value into field f in the attribute given.
void showfield(const tMenuData& d, int32_t f, int32_t attr) {
  int32_t col, row, width;
  fieldcell(d, f, &col, &row, &width);
  std::string t = fieldtext(f, width);
  if (msg()) return;
  winputchn(' ', width, attr, col, row);
  winputs(t.data(), int32_t(t.size()), attr, col, row);
}

// Input of field f: the field highlighted, the reply typed at it (with a
// title window) or on the window's bottom row, blanked across its whole
// width.
bool askfield(const tMenuData& d, int32_t f) {
  tMenuScreen& m = modulestate();
  tTextWin& t = activeconsole().curtextwin;
  m.field = f;
  fieldcell(d, f, &m.fcol, &m.frow, &m.fwidth);
  winsetattr(m.fcol, m.frow, m.fwidth, t.hiattr);
  t.curcol = uint8_t(m.fcol), t.currow = uint8_t(m.frow);
  m.saved = t;
  if (!workstate().titlewindow) {
    t.top = t.bottom;
    winputchn(' ', t.right - t.left + 1, t.attr, t.left, t.bottom);
    t.curcol = t.left, t.currow = t.bottom;
  }
  sessionstate().lineend = 0;
  sessionstate().scanpos = 0;
  inputstate().stmtoff = 0;
  rstate() = kWaitReply;
  return false;
}

bool endfields(bool clear) {
  if (clear) winframe(activeconsole().curtextwin);
  return endmenu();
}

// The field loop: kind 6 takes the next input field, kind 5 lets the user
// choose one (mode 4 with the status text of the choice).
bool fieldloop(const tMenuData& d) {
  tMenuScreen& m = modulestate();
  int32_t used = int32_t(m.ops.size());
  for (int32_t guard = 0; guard <= d.n; ++guard) {
    if (m.kind == 6) {
      int32_t f = m.field + 1;
      while (f <= used && fieldkind(d, f) != kFieldInput) ++f;
      if (f > used) return endfields(true);
      return askfield(d, f);
    }
    if (rstate() != kWaitFields && m.choice == 4) drawwindowtitle(activeconsole().curtextwin, kStatusFields);
    // The first call highlights the field after the one typed into last.
    int32_t sel = m.field;
    if (!editfields(fieldlayout(d), d.n, &sel, m.choice, m.win, nullptr)) {
      rstate() = kWaitFields;
      return false;
    }
    if (m.choice == 4) drawwindowtitle(activeconsole().curtextwin, 0);
    if (sel <= 0 || msg()) return endfields(true);
    // A field with nothing to type is chosen again.
    if (sel <= used && fieldkind(d, sel) == kFieldInput) return askfield(d, sel);
    m.field = sel - 1;
    rstate() = 0;
  }
  return endfields(true);
}

// The reply of field m.field (the event the class that ended it).
bool fieldreply(const tMenuData& d) {
  tMenuScreen& m = modulestate();
  tTextWin& t = activeconsole().curtextwin;
  int32_t cls = inputstate().event / 256;
  if (!workstate().titlewindow) winputchn(' ', t.right - t.left + 1, t.attr, t.left, t.bottom);
  if (cls == kcEnter) {
    int32_t f = m.field;
    if (sessionstate().lineend > 0) {
      int32_t q = m.ops[size_t(f - 1)];
      tOperandValue v;
      bool text = getoperand(&q, 1, v) && v.kind > 0;
      sessionstate().scanpos = 0;
      tField fld = fieldread(0, sessionstate().lineend - 1, text);
      tOperandValue in;
      in.real = fld.real;
      in.text = fld.text;
      q = m.ops[size_t(f - 1)];
      if (msg() || !fld.found || !getoperand(&q, text ? 0 : -1, in)) {
        // A reply that cannot be read is asked for again.
        setmsg(0);
        t = m.saved;
        return askfield(d, f);
      }
    }
    showfield(d, f, m.saved.attr);
  }
  t = m.saved;
  winsetattr(m.fcol, m.frow, m.fwidth, m.saved.attr);
  if (msg()) return endfields(true);
  if (cls == kcEsc) {
    setmsg(30);
    return endfields(true);
  }
  if (cls == kcHelp) {
    workstate().iostatus = m.field;
    setmsg(31);
    return endfields(true);
  }
  rstate() = 0;
  return fieldloop(d);
}

// Kinds 5 to 7: the first call and each later event.
bool fields(int32_t state) {
  tMenuScreen& m = modulestate();
  if (state == 0) {
    if (!startmenu()) return true;
    m.field = 0;
    m.ops.clear();
    m.formats.clear();
  }
  tMenuData d;
  if (!fieldmenu(d)) return endmenu();
  switch (state) {
    case kWaitKey: {
      if (inputstate().event / 256 == kcEsc) setmsg(30);
      drawwindowtitle(activeconsole().curtextwin, 0);
      return endfields(true);
    }
    case kWaitReply:
      return fieldreply(d);
    case kWaitFields:
      return fieldloop(d);
    default:
      break;
  }
  // The operands: a format word and a descriptor each, one a field.
  int32_t count = codearea().at(m.at + 4), last = codearea().at(m.at + 2);
  int32_t p = m.at + 5;
  for (int32_t i = 0; i < count && i < d.n; ++i) {
    tOperandValue v;
    int32_t q = p + 1;
    if (!codearea().holds(p) || !getoperand(&q, 1, v) || q > last + 1) {
      if (!msg()) setmsg(kMsgBadRecord);
      return endmenu();
    }
    m.formats.push_back(codearea().at(p));
    m.ops.push_back(p + 1);
    p = q;
  }
  const uint8_t* text = d.text;
  int32_t lines = packedcount(text, d.textend);
  if (lines < 0 || !drawtextblock(m.win, text, d.textend, lines)) {
    setmsg(kMsgBadRecord);
    return endmenu();
  }
  bool choosable = false;
  for (int32_t f = 1; f <= d.n; ++f) choosable = choosable || fieldkind(d, f) != kFieldShown;
  if (m.kind != 6) {
    for (int32_t f = 1; f <= int32_t(m.ops.size()) && !msg(); ++f) showfield(d, f, m.win.attr);
    if (msg()) return endmenu();
  }
  activeconsole().curtextwin.curcol = m.curcol, activeconsole().curtextwin.currow = m.currow;
  if (m.kind == 7 || !choosable) {
    drawwindowtitle(activeconsole().curtextwin, kStatusKey);
    rstate() = kWaitKey;
    return false;
  }
  return fieldloop(d);
}

// ------------------------------------------------------------ text to a file

// Kind 9: word 2 the file definition, then the lines. A text file
// definition not yet open is made anew, as COPY INTO makes one; a data bank
// or a unit open otherwise is refused (783).
bool textfile() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  int32_t def = codearea().holds(at + 3) ? codearea().at(at + 2) : 0;
  int32_t n = codearea().holds(at + 3) ? codearea().at(at + 3) : -1;
  if (n < 1 || !codearea().holds(at + 4, n) || !isfiledef(def)) {
    setmsg(kMsgBadRecord);
    return true;
  }
  w.pc = at + 3 + n;
  if (dictword(def + 4) != 2) {
    setmsg(kMsgNotTextUnit);
    return true;
  }
  if (openfirstusemode(def, 1)) return true;
  int32_t unit = dictword(def + 10);
  auto* file = unit >= 1 && unit <= kUnits && sessionstate().units.kind[unit - 1] == kUnitText
                   ? static_cast<std::FILE*>(unitfile(unit))
                   : nullptr;
  if (!file) {
    setmsg(kMsgNotTextUnit);
    return true;
  }
  std::vector<uint8_t> lines(size_t(n) * 4);
  std::memcpy(lines.data(), codearea().word(at + 4), lines.size());
  const uint8_t* p = lines.data();
  const uint8_t* end = p + lines.size();
  int32_t count = packedcount(p, end);
  uint8_t buf[kUnpackedMax + 1];
  for (int32_t i = 0; i < count; ++i) {
    p = unpackline(p, end, buf);
    if (!p) {
      setmsg(kMsgBadRecord);
      return true;
    }
    if (std::fwrite(buf + 1, 1, buf[0], file) != buf[0] || std::fputc('\n', file) == EOF) {
      setmsg(kMsgWriteFailed);
      return true;
    }
  }
  if (count < 0) setmsg(kMsgBadRecord);
  else if (std::fflush(file) != 0) setmsg(kMsgWriteFailed);
  return true;
}

}  // namespace

std::string fieldvalue(int32_t desc, int32_t format, int32_t width, bool left) {
  int32_t q = desc;
  tOperandValue v;
  if (!getoperand(&q, 1, v)) return {};
  tFieldValue f;
  typeinfo(desc, &f.width, &f.decimals);
  f.type = v.kind;
  f.word = v.word;
  f.real = v.real;
  f.text = v.kind > 0 ? v.text.data() : nullptr;
  int32_t spec = width * 256 + (std::abs(format) & 255);
  std::string t = outlinetext([&] { fieldwrite(f, left ? -spec : spec); });
  t.resize(std::min(t.size(), size_t(std::max(width, 0))));
  return t;
}

std::string outlinetext(const std::function<void()>& fill) {
  tOutState& o = sessionstate().out;
  tOutState kept = o;
  std::string line(linebuffer(), size_t(std::max(0, o.linelen)));
  o.linelen = 0;
  fill();
  std::string t(linebuffer(), size_t(std::max(0, o.linelen)));
  std::memcpy(linebuffer(), line.data(), line.size());
  o = kept;
  return t;
}

bool menustmt(int32_t state) {
  tWorkState& w = workstate();
  if (state == kWaitText) return viewtext(true);
  if (state == kWaitScreen) return choose(state);
  if (state == kWaitKey || state == kWaitReply || state == kWaitFields) return fields(state);
  int32_t at = w.pc;
  int32_t kind = codearea().holds(at + 1) ? codearea().at(at + 1) : 0;
  if (kind == 8) return choose(0);
  if (kind >= 5 && kind <= 7) return fields(0);
  if (kind == kKindFile) return textfile();
  if (kind < 1 || kind > 4) {
    setmsg(kMsgBadRecord);
    return true;
  }
  int32_t n = codearea().holds(at + 2) ? codearea().at(at + 2) : -1;
  if (n < 1 || !codearea().holds(at + 3, n)) {
    setmsg(kMsgBadRecord);
    return true;
  }
  std::vector<uint8_t> lines(size_t(n) * 4);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = uint8_t(uint32_t(codearea().at(at + 3 + int32_t(i / 4))) >> (8 * (i % 4)));
  w.pc = at + 2 + n;
  if (!curconsole) {
    // An offline run prints the lines.
    tMenuLineSource src(lines.data(), lines.data() + lines.size());
    tTextWin none;
    int32_t result = 0;
    picklist(none, -1, src, nullptr, nullptr, &result);
    return true;
  }
  tTextWin win = activeconsole().curtextwin;
  int32_t window = 0;
  if (kind <= 2) {
    window = kindwindow(win);
    if (window == 0) kind += 2, win = activeconsole().curtextwin;
  }
  const uint8_t* p = lines.data();
  const uint8_t* end = p + lines.size();
  int32_t count = packedcount(p, end);
  if (count < 0) {
    setmsg(kMsgBadRecord);
    return true;
  }
  if (kind % 2 == 1) {
    if (!drawtextblock(win, p, end, count)) setmsg(kMsgBadRecord);
    if (kind == 3) {
      activeconsole().curtextwin.curcol = win.curcol, activeconsole().curtextwin.currow = win.currow;
      winnewline(activeconsole().curtextwin);
    }
    return true;
  }
  tDialogState& d = sessionstate().dialog;
  d.win = win;
  d.window = window;
  sessionstate().picklist.lines = std::move(lines);
  rstate() = 0;
  return viewtext(false);
}

}  // namespace vendrika
