// The defining forms of the MENU statement: a menu with its items and
// submenus (kind 9) and a series of text windows (kind 10), both entered in
// the dictionary. A menu's lines close at "Endtext" like every menu text;
// with a pair of pop-up windows its item lines follow ("field", "menu",
// "end"). The whole entry is built aside and appended to the dictionary at
// its end, so a definition that fails leaves nothing half made.
#include <algorithm>
#include <cstring>

#include "compiler/lookup.h"
#include "compiler/menutext.h"
#include "compiler/scanuse.h"
#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/workarea.h"
#include "runtime/runerror.h"

namespace vendrika {

using namespace scan;

namespace {

enum : int32_t { kItemText = 37, kMenuText = 39, kItemLines = 40, kSeries = 44 };
constexpr int32_t kKindMenu = 9, kKindWindows = 10;
constexpr int32_t kMsgNoName = 204, kMsgDeclared = 205, kMsgDictFull = 572;

tMenuDefState& md() { return sessionstate().menudef; }

bool word(std::string_view w) { return toktype() == kName && tokvalue() == namecodeconst(w); }

void putword(std::vector<uint8_t>& b, int32_t v) {
  for (int32_t k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}
void pad(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}
int32_t wordsof(const std::vector<uint8_t>& b) { return int32_t(b.size() / 4); }

// Ends the definition; with a message, nothing more is built.
bool stop(int32_t m) {
  workstate().contflag = md().savedcont;
  md() = tMenuDefState{};
  rstate() = 0;
  if (m) setmsg(m);
  return m == 0;
}

bool declared(uint32_t code) {
  for (int32_t c = 0; c <= 10; ++c)
    if (findsymbol(code, c)) return true;
  return false;
}

// An entry of words further words behind its link, or 0 (572 set).
int32_t newentry(uint32_t code, int32_t cls, int32_t words) {
  const tArea& d = dictarea();
  if (int64_t(d.fill) + 2 + words > d.top) {
    setmsg(kMsgDictFull);
    return 0;
  }
  return dictappend(code, cls, words);
}

void startlines() {
  tMenuDefState& m = md();
  m.lines.assign(1, 0);
  m.fields.clear();
  workstate().contflag = -1;
}

// One line of a text: packed (with the field markers of a menu text) into
// the lines being read. 0 or the message.
int32_t addtextline(bool markers) {
  tMenuDefState& m = md();
  if (m.lines[0] >= kMenuLinesMax) return kMsgMenuLines;
  tSessionState& s = sessionstate();
  int32_t n = s.lineend + 1;
  if (markers && !scanfields(s.linebuf, n, m.lines[0], m.fields)) return kMsgMenuFields;
  if (!packtextline(m.lines, s.linebuf, n, m.unpacked)) return kMsgMenuLineLong;
  ++m.lines[0];
  return 0;
}

// The text record of the lines read (the word count, the lines in whole
// words) and its field table (the count, the fields, 3 zero bytes).
void textrecord() {
  tMenuDefState& m = md();
  std::vector<uint8_t> l = m.lines;
  pad(l);
  putword(m.data, wordsof(l));
  m.data.insert(m.data.end(), l.begin(), l.end());
  m.data.push_back(uint8_t(m.fields.size()));
  for (const tMenuField& f : m.fields) m.data.insert(m.data.end(), {f.col, f.line, f.width, f.kind});
  m.data.insert(m.data.end(), {0, 0, 0});
}

// The count word and the item blocks of the current menu, closed by a 0
// block.
void closeblocks() {
  tMenuDefState& m = md();
  m.blocks.push_back(0);
  pad(m.blocks);
  putword(m.data, 1 + wordsof(m.blocks));
  m.data.insert(m.data.end(), m.blocks.begin(), m.blocks.end());
  m.blocks.clear();
}

// The menu entry, its item data and, with windows, its window link.
bool writemenu() {
  tMenuDefState& m = md();
  bool linked = m.windows[0] != 0;
  std::vector<uint8_t> link;
  if (linked) {
    int32_t count = int32_t(m.submenus.size());
    putword(link, m.windows[0]);
    putword(link, m.windows[1]);
    putword(link, 0);
    putword(link, 0);
    putword(link, count);
    putword(link, 0);
    for (int32_t k = 1; k < count; ++k) putword(link, m.submenus[size_t(k)].second);
  }
  int32_t datawords = wordsof(m.data);
  int32_t e = newentry(m.name, kKindMenu, 4 + datawords + wordsof(link));
  if (!e) return stop(msg());
  tArea& d = dictarea();
  d.at(e + 1) = linked ? 2 : m.prompt;
  d.at(e + 2) = linked ? e + 5 + datawords : 0;
  d.at(e + 3) = m.justify;
  d.at(e + 4) = e + 5;
  std::memcpy(d.word(e + 5), m.data.data(), m.data.size());
  if (linked) std::memcpy(d.word(e + 5 + datawords), link.data(), link.size());
  return stop(0);
}

// The submenu of that name (1 the menu itself), added when new; 0 when
// there would be more than a byte numbers.
int32_t submenu(uint32_t code) {
  tMenuDefState& m = md();
  for (size_t k = 0; k < m.submenus.size(); ++k)
    if (m.submenus[k].first == code) return int32_t(k) + 1;
  if (m.submenus.size() >= 255) return 0;
  m.submenus.emplace_back(code, -1);
  return int32_t(m.submenus.size());
}

// "=" after an option word; false (141 set) without it.
bool equals() {
  gettoken();
  if (issym(cEquals)) return true;
  setmsg(141);
  return false;
}

// "field N" and its options: the item block's head.
int32_t fieldline() {
  gettoken();
  if (toktype() != kInteger || tokvalue() < 1 || tokvalue() > 255) return 192;
  uint8_t head[5] = {uint8_t(tokvalue()), 0, 0, 0, 0};
  for (;;) {
    gettoken();
    if (atend()) break;
    if (word("select")) {
      if (!equals()) return 141;
      // The hot key is the first character of the value, as the editor
      // compares it: upper case.
      int32_t p = scanpos();
      while (charat(p) == ' ') ++p;
      char q = charat(p);
      bool quoted = q == '\'' || q == '"';
      char c = quoted ? charat(p + 1) : q;
      if (!c || (quoted && c == q)) return 195;
      head[1] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (quoted) {
        int32_t close = p + 1;
        while (charat(close) && charat(close) != q) ++close;
        if (!charat(close)) return 195;
        scanpos() = close + 1;
      } else {
        gettoken();
      }
    } else if (word("help")) {
      if (!equals()) return 141;
      gettoken();
      if (toktype() != kInteger || tokvalue() > 255) return 195;
      head[2] = uint8_t(tokvalue());
    } else if (word("action")) {
      if (!equals()) return 141;
      gettoken();
      if (toktype() == kInteger && tokvalue() <= 255) {
        head[3] = 0, head[4] = uint8_t(tokvalue());
      } else if (toktype() == kName) {
        int32_t k = submenu(tokvalue());
        if (!k) return kMsgMenuSubmenus;
        head[3] = 1, head[4] = uint8_t(k);
      } else {
        return 195;
      }
    } else {
      return 193;
    }
  }
  tMenuDefState& m = md();
  m.blockat = m.blocks.size();
  m.blocks.insert(m.blocks.end(), head, head + 5);
  startlines();
  rstate() = kItemText;
  return 0;
}

bool itemline() {
  tMenuDefState& m = md();
  scanpos() = 0;
  gettoken();
  if (atend()) return true;  // blank lines between items
  if (word("field")) {
    if (int32_t e = fieldline()) return stop(e);
    return true;
  }
  if (word("menu")) {
    gettoken();
    if (toktype() != kName) return stop(197);
    int32_t k = submenu(tokvalue());
    if (!k) return stop(kMsgMenuSubmenus);
    if (m.submenus[size_t(k - 1)].second >= 0) return stop(197);
    closeblocks();
    m.submenus[size_t(k - 1)].second = wordsof(m.data);
    startlines();
    rstate() = kMenuText;
    return true;
  }
  if (word("end")) {
    closeblocks();
    for (const auto& s : m.submenus)
      if (s.second < 0) return stop(196);
    return writemenu();
  }
  return stop(191);
}

// The item lines of a menu with windows come through the statement reader.
void awaititems() {
  workstate().contflag = workstate().inputmode == 1 ? 0 : 1;
  rstate() = kItemLines;
}

bool textstep(int32_t state) {
  tMenuDefState& m = md();
  if (!menuclosingline()) {
    if (int32_t e = addtextline(state == kMenuText)) return stop(e);
    return true;
  }
  if (state == kItemText) {
    // An item's description lines follow its head.
    m.blocks.insert(m.blocks.end(), m.lines.begin(), m.lines.end());
    awaititems();
    return true;
  }
  textrecord();
  if (!m.windows[0]) return writemenu();
  awaititems();
  return true;
}

// A line of a window series: NAME (geometry ...) [popup ...], or "end".
bool windowline() {
  scanpos() = 0;
  gettoken();
  if (atend()) return true;
  if (toktype() != kName) return stop(kMsgNoName);
  if (word("end")) return stop(0);
  uint32_t name = tokvalue();
  if (declared(name)) return stop(kMsgDeclared);
  tTextWin win = curconsole ? activeconsole().consolewin : tTextWin{};
  if (int32_t e = parsewindowgeom(win)) return stop(e);
  bool popup = false;
  for (;;) {
    int32_t at = scanpos();
    gettoken();
    if (!word("popup")) {
      scanpos() = at;
      break;
    }
    popup = true;
  }
  int32_t save = popup ? (windowsavesize(win) + 3) / 4 : 0;
  int32_t e = newentry(name, kKindWindows, 4 + 3 + save);
  if (!e) return stop(msg());
  tArea& d = dictarea();
  d.at(e + 1) = popup ? 1 : 0;
  d.at(e + 2) = e + 5;
  d.at(e + 3) = popup ? e + 8 : 0;
  d.at(e + 4) = 0;
  std::memcpy(d.word(e + 5), &win, sizeof win);
  workstate().contflag = workstate().inputmode == 0 ? 1 : 0;
  return true;
}

// "popup" and the names of two windows.
int32_t popupwindows(int32_t* out) {
  for (int32_t k = 0; k < 2; ++k) {
    gettoken();
    if (toktype() != kName) return kMsgMenuPopup;
    out[k] = findsymbol(tokvalue(), kKindWindows);
    if (!out[k]) return kMsgMenuPopup;
  }
  return 0;
}

}  // namespace

bool menudefine(int32_t kind) {
  tMenuDefState& m = md();
  m = tMenuDefState{};
  m.savedcont = workstate().contflag;
  m.kind = kind;
  if (kind == kKindWindows) {
    workstate().contflag = workstate().inputmode == 0 ? 1 : 0;
    rstate() = kSeries;
    return true;
  }
  if (kind != kKindMenu) return stop(kMsgMenuKind);
  gettoken();
  if (toktype() != kName) return stop(kMsgNoName);
  m.name = tokvalue();
  if (declared(m.name)) return stop(kMsgDeclared);
  for (;;) {
    gettoken();
    if (atend()) break;
    if (word("prompt")) {
      if (!equals()) return stop(141);
      gettoken();
      if (word("on")) m.prompt = 0;
      else if (word("off")) m.prompt = 1;
      else return stop(207);
    } else if (word("justify")) {
      if (!equals()) return stop(141);
      gettoken();
      if (word("left")) m.justify = 0;
      else if (word("right")) m.justify = 1;
      else return stop(209);
    } else if (word("popup")) {
      if (int32_t e = popupwindows(m.windows)) return stop(e);
    } else if (word("variable")) {
      m.unpacked = true;
    } else {
      // A word that is no option would be read again for ever.
      return stop(kMsgMenuOption);
    }
  }
  m.submenus.emplace_back(m.name, 0);
  startlines();
  rstate() = kMenuText;
  return true;
}

bool menudefline() {
  int32_t state = rstate();
  if (md().kind == 0) {
    // Nothing is being defined (a state left by another run).
    rstate() = 0;
    setmsg(kMsgNotAvailable);
    return false;
  }
  switch (state) {
    case kSeries: return windowline();
    case kItemLines: return itemline();
    case kMenuText:
    case kItemText: return textstep(state);
    default: return stop(kMsgMenuKind);
  }
}

}  // namespace vendrika
