// The dialog of a menu library: the library's heading and its page names
// as a choice, then the page chosen as a text to scroll. The library comes
// from disk, so every offset, length and count is checked before use.
#include <algorithm>
#include <string>

#include "compiler/menutext.h"
#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/runerror.h"
#include "textui/menus.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

namespace {

enum : int32_t { kChoosing = 24, kShowing = 30, kWaitFields = 23, kWaitPick = 29 };
enum : int32_t { kMsgNotOpened = 755, kMsgDirectory = 751, kMsgMainRecord = 752, kMsgNoPage = 753, kMsgPage = 754 };
// A library record larger than this is refused whatever the areas hold.
constexpr int32_t kRecordWordsMax = 1 << 20;

tDialogState& dlg() { return sessionstate().dialog; }

// Reads `length` words at `offset` as bytes; false when the length is out
// of bounds or the read fails.
bool readrecord(int32_t offset, int32_t length, std::vector<uint8_t>& out) {
  int32_t room = std::max(0, workstate().codearea.top - workstate().codearea.fill);
  if (offset < kLibReserved || length <= 0 || length >= std::min(room, kRecordWordsMax)) return false;
  std::vector<int32_t> w(size_t(length), 0);
  workstate().iostatus = 0;
  if (unitreadwords(kLibUnit, w.data(), length, offset) != 0 || workstate().iostatus != 0) return false;
  out.resize(size_t(length) * 4);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(uint32_t(w[i / 4]) >> (8 * (i % 4)));
  return true;
}

bool finish() {
  tDialogState& d = dlg();
  unitclose(kLibUnit);
  if (d.window) windowrestore(d.window);
  else winframe(d.win);
  d.main.clear();
  d.page.clear();
  rstate() = 0;
  return true;
}

bool fail(int32_t n) {
  finish();
  setmsg(n);
  return true;
}

// The heading and the page names in the grid; false for a record that does
// not hold together.
bool showmain() {
  tDialogState& d = dlg();
  const uint8_t* p = d.main.data();
  const uint8_t* end = p + d.main.size();
  int32_t lines = packedcount(p, end);
  if (lines < 0) return false;
  tTextWin& w = d.win;
  int32_t rows = w.bottom - w.top + 1;
  if (!drawtextblock(w, p, end, lines)) return false;
  // Lines the window had no room for are stepped over to reach the names.
  for (int32_t k = 0; k < lines; ++k) {
    p = skipline(p, end);
    if (!p) return false;
  }
  if (p >= end) return false;
  d.count = *p++;
  int32_t shown = std::min(lines, rows);
  int32_t width = std::max(1, (w.right - w.left - 4) / 3);
  d.grid[0] = 0, d.grid[1] = 2, d.grid[2] = uint8_t(std::min(shown, 255)), d.grid[3] = uint8_t(std::min(width, 255)),
  d.grid[4] = 3;
  for (int32_t i = 0; i < d.count; ++i) {
    if (p >= end || end - p < *p + 2) return false;
    int32_t n = *p;
    int32_t col = w.left + 2 + (i % 3) * width, row = w.top + shown + i / 3;
    if (row <= w.bottom) winputs(reinterpret_cast<const char*>(p + 1), std::min(n, width), w.attr, col, row);
    p += n + 2;
  }
  drawwindowtitle(w, 6);
  return true;
}

// Page `item`'s text, or a message.
int32_t loadpage(int32_t item) {
  tDialogState& d = dlg();
  if (item < 1 || item > d.count || item > kLibPagesMax) return kMsgNoPage;
  int32_t entry[3] = {};
  workstate().iostatus = 0;
  if (unitreadwords(kLibUnit, entry, 3, 3 * item - 1) != 0 || workstate().iostatus != 0) return kMsgNoPage;
  if (!readrecord(entry[0], entry[1], d.page)) return kMsgPage;
  return 0;
}

// The page as a view; true when the view has ended.
bool showpage(bool resume) {
  tDialogState& d = dlg();
  if (resume) rstate() = kWaitPick;
  tMenuLineSource src(d.page.data(), d.page.data() + d.page.size());
  int32_t result = 0;
  if (!picklist(d.win, 0, src, nullptr, nullptr, &result)) {
    rstate() = kShowing;
    return false;
  }
  return true;
}

// Choosing among the pages; true when the choice has ended (d.item the
// page, 0 none).
bool choose(bool resume) {
  tDialogState& d = dlg();
  if (resume) rstate() = kWaitFields;
  tItemLayout grid{d.grid, d.grid + 5};
  int32_t sel = d.item;
  if (!editfields(grid, d.count, &sel, 0, d.win, nullptr)) {
    rstate() = kChoosing;
    return false;
  }
  drawwindowtitle(d.win, 0);
  d.item = sel;
  return true;
}

bool pagethenchoice(int32_t item);

// The choice, then the pages chosen, until End or Esc.
bool choicethenpages() {
  tDialogState& d = dlg();
  if (!showmain()) return fail(kMsgMainRecord);
  if (!choose(false)) return false;
  if (d.item == 0) return finish();
  return pagethenchoice(d.item);
}

// Behind a page: the end with a message or a given selection, else the choice.
bool afterpage() {
  if (msg() || dlg().selection) return finish();
  return choicethenpages();
}

// From a chosen page on: its text, then the choice again.
bool pagethenchoice(int32_t item) {
  if (int32_t e = loadpage(item)) return fail(e);
  if (!showpage(false)) return false;
  return afterpage();
}

}  // namespace

bool rundialog(const char* name, int32_t selection) {
  tDialogState& d = dlg();
  // An offline run has no screen to show a dialog on.
  if (!curconsole) {
    setmsg(kMsgNotAvailable);
    rstate() = 0;
    return true;
  }
  int32_t state = rstate();
  if (state == kChoosing) {
    if (!choose(true)) return false;
    if (d.item == 0) return finish();
    return pagethenchoice(d.item);
  }
  if (state == kShowing) return showpage(true) && afterpage();
  // The name may be the DIALOG statement's, kept in this state.
  std::string file = name ? name : "";
  std::string kept = std::move(d.file);
  d = tDialogState{};
  d.file = std::move(kept);
  d.selection = std::max(0, selection);
  d.window = curwork ? workstate().dialogwindow : 0;
  tTextWin* opened = d.window ? windowopen(d.window) : nullptr;
  if (d.window && !opened) d.window = 0;
  d.win = opened ? *opened : activeconsole().curtextwin;
  rstate() = 0;
  std::string path = std::string(sessionstate().units.prefix) + file;
  workstate().iostatus = 0;
  if (!unitopendb(kLibUnit, path.c_str()) || workstate().iostatus != 0) return fail(kMsgNotOpened);
  int32_t head[2] = {};
  if (unitreadwords(kLibUnit, head, 2, 0) != 0 || workstate().iostatus != 0) return fail(kMsgDirectory);
  if (!readrecord(head[0], head[1], d.main)) return fail(kMsgMainRecord);
  if (d.selection) {
    // The page count is needed to check the selection against it.
    const uint8_t* p = d.main.data();
    const uint8_t* end = p + d.main.size();
    int32_t lines = packedcount(p, end);
    for (int32_t k = 0; lines >= 0 && k < lines && p; ++k) p = skipline(p, end);
    if (lines < 0 || !p || p >= end) return fail(kMsgMainRecord);
    d.count = *p;
    winframe(d.win);
    return pagethenchoice(d.selection);
  }
  return choicethenpages();
}

}  // namespace vendrika
