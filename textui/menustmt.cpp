// The MENU statement's texts at run time (job 34, kinds 1 to 4): kinds 1
// and 3 draw the lines, kinds 2 and 4 show them as a text to scroll. Kinds 1
// and 2 use the status area when status lines are set, else the menu
// window, and become 3 and 4 (the current text window) without either.
#include <algorithm>
#include <vector>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/runerror.h"
#include "textui/menus.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

namespace {

constexpr int32_t kWaitText = 33, kWaitPick = 29, kWaitScreen = 26;
constexpr int32_t kJobHandler = 29;
constexpr int32_t kMsgBadRecord = 551;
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

// Kind 8: the menu screen of the menu entry in word 3, its choice stored
// into the operand at word 6; word 2 is the record's last word.
bool choose(int32_t state) {
  tWorkState& w = workstate();
  tMenuScreen& m = sessionstate().menuscreen;
  const tArea& d = w.dictionary;
  if (state != kWaitScreen) {
    int32_t at = w.pc;
    if (!codearea().holds(at, 7) || !curconsole) {
      setmsg(!curconsole ? kMsgNotAvailable : kMsgBadRecord);
      return true;
    }
    int32_t last = codearea().at(at + 2), entry = codearea().at(at + 3);
    if (last < at + 6 || !codearea().holds(last) || !d.holds(entry, 5)) {
      setmsg(kMsgBadRecord);
      return true;
    }
    m.at = at;
    m.menuwin = m.descwin = 0;
    // End on the top menu ends the statement for a handler of message 1
    // that follows it.
    m.loop = codearea().holds(last + 1, 4) && codearea().at(last + 1) == kJobHandler && codearea().at(last + 4) == -1;
    m.curcol = activeconsole().curtextwin.curcol, m.currow = activeconsole().curtextwin.currow;
    m.win = activeconsole().curtextwin;
    int32_t link = d.at(entry + 2);
    if (link) {
      if (!d.holds(link, 2)) {
        setmsg(kMsgBadRecord);
        return true;
      }
      if (tTextWin* r = windowopen(d.at(link + 1))) m.desc = *r, m.descwin = d.at(link + 1);
      if (tTextWin* r = windowopen(d.at(link))) m.win = *r, m.menuwin = d.at(link);
    }
    rstate() = 0;
  } else {
    rstate() = kWaitScreen;
  }
  int32_t entry = codearea().at(m.at + 3);
  int32_t link = d.at(entry + 2), items = d.at(entry + 4);
  uint8_t* base = reinterpret_cast<uint8_t*>(d.word(0));
  const uint8_t* end = base + 4 * size_t(std::max(d.fill, 0));
  int32_t result = 0;
  if (!d.holds(items) || (link && !d.holds(link, 5))) {
    setmsg(kMsgBadRecord);
  } else if (!runmenuscreen(m.win, m.descwin ? &m.desc : nullptr, base + 4 * size_t(items), end,
                            link ? base + 4 * size_t(link) : nullptr, m.loop, &result)) {
    return false;
  }
  if (m.descwin) windowrestore(m.descwin);
  if (m.menuwin) windowrestore(m.menuwin);
  activeconsole().curtextwin.curcol = m.curcol, activeconsole().curtextwin.currow = m.currow;
  int32_t last = codearea().at(m.at + 2);
  if (!msg()) {
    int32_t p = m.at + 6;
    tOperandValue v;
    v.real = result;
    getoperand(&p, -1, v);
  }
  w.pc = last;
  return true;
}

}  // namespace

bool menustmt(int32_t state) {
  tWorkState& w = workstate();
  if (state == kWaitText) return viewtext(true);
  if (state == kWaitScreen) return choose(state);
  int32_t at = w.pc;
  int32_t kind = codearea().holds(at + 1) ? codearea().at(at + 1) : 0;
  if (kind == 8) return choose(0);
  if (kind < 1 || kind > 4) {
    // Menus with fields and texts to files are not run by this build.
    setmsg(kMsgNotAvailable);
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
