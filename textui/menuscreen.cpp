// The menu screen: a compiled menu with its submenus run over the field
// editor. The user's place (menu and item) is kept in the menu's window
// link, and a submenu's field table remembers the item that opened it so
// that End goes back there.
#include <algorithm>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "runtime/arena.h"
#include "textui/menus.h"
#include "textui/textwin.h"

namespace vendrika {

namespace {

constexpr int32_t kWaitFields = 23, kWaitScreen = 26;
constexpr int32_t kMsgBadMenu = 551;

tMenuScreen& menuscreenstate() { return sessionstate().menuscreen; }

// One menu of the item data: its packed lines and its field table.
struct tMenuData {
  const uint8_t* text = nullptr;
  const uint8_t* textend = nullptr;
  uint8_t* table = nullptr;
  int32_t n = 0;
};

bool holds(const uint8_t* p, const uint8_t* end, int64_t bytes) { return p && bytes >= 0 && end - p >= bytes; }

int32_t stateword(const uint8_t* state, int32_t k) { return geti32(state + 4 * k); }

bool menudata(uint8_t* items, const uint8_t* end, const uint8_t* state, int32_t m, tMenuData& d) {
  int64_t pos = 0;
  if (m >= 2) {
    if (!state || m > stateword(state, 4) || !holds(state, end, 4 * (int64_t(m) + 5))) return false;
    pos = stateword(state, 4 + m);
  } else if (m < 1) {
    return false;
  }
  if (pos < 0 || !holds(items, end, 4 * pos + 4)) return false;
  uint8_t* at = items + 4 * pos;
  int64_t w = geti32(at);
  if (w < 1 || !holds(at + 4, end, 4 * w + 1)) return false;
  d.text = at + 4;
  d.textend = at + 4 + 4 * w;
  d.table = at + 4 + 4 * w;
  d.n = d.table[0];
  return d.n == 0 || holds(d.table, end, 1 + 4 * int64_t(d.n) + 7);
}

bool ended(int32_t* result, int32_t value, tTextWin& win, const uint8_t* state) {
  tMenuScreen& s = menuscreenstate();
  s.waiting = false;
  rstate() = 0;
  *result = value;
  if (!state) winframe(win);
  return true;
}

bool bad(int32_t* result, tTextWin& win, const uint8_t* state) {
  setmsg(kMsgBadMenu);
  return ended(result, 0, win, state);
}

}  // namespace

bool runmenuscreen(tTextWin& win, tTextWin* descwin, uint8_t* items, const uint8_t* end, uint8_t* state, bool loop,
                   int32_t* result) {
  tMenuScreen& s = menuscreenstate();
  int32_t item = 0;
  if (s.waiting && rstate() == kWaitScreen) {
    rstate() = kWaitFields;
  } else {
    s.waiting = false;
    s.mode = state ? 1 : 3;
    s.menu = 1;
    item = 1;
    if (state) {
      if (!holds(state, end, 20)) return bad(result, win, state);
      s.menu = std::max(1, stateword(state, 2));
      item = stateword(state, 3);
    }
    sessionstate().fieldeditor.last = 0;
    s.fresh = true;
  }
  // Each pass shows a menu (when not resuming) and runs its editor until it
  // waits or the screen ends; the passes are bounded because every one
  // either waits, ends, or follows a link the user chose.
  for (int32_t guard = 0; guard < 1024; ++guard) {
    tMenuData d;
    if (!menudata(items, end, state, s.menu, d)) return bad(result, win, state);
    int32_t sel = 0;
    if (rstate() != kWaitFields) {
      if (state && sessionstate().fieldeditor.last != 0 && stateword(state, 2) < s.menu && d.n > 0) {
        uint8_t* back = d.table + 1 + 4 * d.n;
        back[0] = uint8_t(stateword(state, 2) + 1);
        back[1] = uint8_t(stateword(state, 3));
      }
      const uint8_t* p = d.text;
      int32_t count = packedcount(p, d.textend);
      if (count < 0 || !drawtextblock(win, p, d.textend, count)) return bad(result, win, state);
      if (d.n == 0) return ended(result, 0, win, state);
      sel = item > 0 ? item - 1 : 0;
      s.fresh = true;
    }
    tItemLayout layout{d.table, end};
    bool done = editfields(layout, d.n, &sel, s.mode, win, descwin);
    if (!done) {
      s.waiting = true;
      rstate() = kWaitScreen;
      return false;
    }
    bool first = s.fresh && !s.waiting;
    s.waiting = false;
    s.fresh = false;
    int32_t cur = sessionstate().fieldeditor.cur;
    if (state) {
      putu32(state + 8, uint32_t(s.menu));
      putu32(state + 12, uint32_t(cur));
    }
    if (msg()) return ended(result, 0, win, state);
    if (sel > 0) return ended(result, sel, win, state);
    if (sel < 0) {
      s.menu = -sel;
      item = 1;
      continue;
    }
    const uint8_t* back = d.table + 1 + 4 * d.n;
    if (back[0] > 0) {
      s.menu = back[0] - 1;
      item = back[1];
      continue;
    }
    if (loop) {
      setmsg(1);
      return ended(result, 1, win, state);
    }
    // A menu that ends as soon as it starts (nothing to choose) would start
    // again for ever.
    if (first) return ended(result, 0, win, state);
    item = cur;
  }
  return bad(result, win, state);
}

int32_t menuscreenop(uint32_t menu, int32_t count) {
  constexpr int32_t kWaitOp = 27;
  if (rstate() == kWaitOp) rstate() = kWaitScreen;
  else menuscreenstate().waiting = false;
  // The definition is the count bytes behind its i16 count.
  uint8_t* items = count > 0 ? rtcheck<uint8_t>(menu + 2, uint32_t(count)) : nullptr;
  if (!items || !curconsole) {
    setmsg(kMsgBadMenu);
    return 0;
  }
  int32_t result = 0;
  if (!runmenuscreen(activeconsole().consolewin, nullptr, items, items + count, nullptr, false, &result)) return 0;
  activeconsole().curtextwin.curcol = activeconsole().curtextwin.left;
  activeconsole().curtextwin.currow = activeconsole().curtextwin.top;
  return result;
}

}  // namespace vendrika
