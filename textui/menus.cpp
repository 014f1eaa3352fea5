/*
 * Decodes packed text lines and runs two interactive pieces over them, a highlight bar on the
 * items of a layout and a scrolling list of lines. Both work one event per call: the opening call
 * draws, sets the resume state and returns false, later calls act on the event word, and an ending
 * sets the state back to 0 where it had waited. What must last between calls lives in one session
 * record per piece, while layouts and line sources are passed in anew. A caller with its own
 * resume state has to put back 23 or 29 before it calls again, or the piece starts over.
 */
#include "textui/menus.h"

#include <algorithm>
#include <cstring>

#include "gui/wndproc.h"
#include "interp/areawords.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "platform/window.h"
#include "runtime/outline.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

namespace {

constexpr int32_t kTab = 9;
// dialog.cpp defines the same two numbers and writes them into the resume state before it resumes
// the editor or the list, so both files have to agree.
constexpr int32_t kWaitFields = 23, kWaitPick = 29;

// Event classes of the console's keys.
enum : int32_t {
  kcChar = 1, kcRight = 2, kcLeft = 3, kcDelete = 7, kcInsert = 8, kcEnter = 16, kcEnd = 17, kcEsc = 18,
  kcHelp = 19, kcUp = 20, kcDown = 21, kcHome = 22, kcPageUp = 23, kcPageDown = 24, kcFirstFn = 31,
  kcPointer = 61, kcPointerPress = 62
};

// The event word is class * 256 plus a low byte: a typed 'a' is 1 * 256 + 97 = 353, which gives
// class 1 here and 97 from ev & 255.
int32_t eventclass() { return inputstate().event / 256; }

// ------------------------------------------------------------ field tables

struct tItem {
  int32_t col = 0, row = 0, width = 0, kind = 0;
};

// Items count from 1, so item 2 is read from bytes 5 to 8 of the table. An index below 1 or a
// record past the end comes back as kind 2, which keeps the bar and the hit test off it.
tItem tableitem(const tItemLayout& l, int32_t i) {
  const uint8_t* r = l.p + 1 + 4 * (i - 1);
  if (i < 1 || r + 4 > l.end) return {0, 0, 0, 2};
  return {r[0], r[1], r[2], r[3]};
}

// The first item block of a table, or nullptr when the table holds none.
const uint8_t* firstblock(const tItemLayout& l, int32_t n) {
  // Skips the count byte, n records of four bytes and the seven bytes of the back link: with 3
  // items the blocks begin at offset 20.
  const uint8_t* b = l.p + 1 + 4 * n + 7;
  return b < l.end ? b : nullptr;
}

// Steps over an item block (6 bytes and its description lines).
const uint8_t* nextblock(const uint8_t* b, const uint8_t* end) {
  // A block starts with its item number, and 0 there ends the chain. Byte 5 is the number of
  // packed description lines, which have to be walked one by one because their sizes differ. A cut
  // line makes p null and so ends the walk.
  if (!b || b + 6 > end || b[0] == 0) return nullptr;
  const uint8_t* p = b + 6;
  for (int32_t k = 0; k < b[5] && p; ++k) p = skipline(p, end);
  return p;
}

// The block of item `item`: by number, or by position (help).
const uint8_t* findblock(const tItemLayout& l, int32_t n, int32_t item, bool byposition) {
  const uint8_t* b = firstblock(l, n);
  for (int32_t k = 1; b && b + 6 <= l.end && b[0] != 0; ++k) {
    if (byposition ? k == item : b[0] == item) return b;
    b = nextblock(b, l.end);
  }
  return nullptr;
}

void place(const tItemLayout& l, const tTextWin& win, int32_t i, int32_t* col, int32_t* row, int32_t* width) {
  if (l.table()) {
    tItem it = tableitem(l, i);
    *col = win.left + it.col, *row = win.top + it.row, *width = it.width;
  } else {
    // The floor of 1 keeps a zero byte from dividing by zero. With 3 items a row of width 10, item
    // 5 lies 10 columns to the right of item 1 and one row below it.
    int32_t per = std::max<int32_t>(1, l.p[4]);
    *col = win.left + l.p[1] + ((i - 1) % per) * l.p[3];
    *row = win.top + l.p[2] + (i - 1) / per;
    *width = l.p[3];
  }
}

// A last of 0 means that no item has been highlighted yet, so the stored cell holds nothing to
// restore.
void unhighlight(tFieldEditor& f, const tTextWin& win) {
  if (f.last > 0) winsetattr(f.hcol, f.hrow, f.hwidth, win.attr);
}

// Highlights the current item (passing over items never chosen in the
// direction of the last move). False when every item is of that kind.
bool selectitem(tFieldEditor& f, const tItemLayout& l, tTextWin& win, tTextWin* descwin) {
  if (l.table() && f.dir != 0) {
    // k ends the walk after n steps; without it a table holding only kind 2 items would circle
    // forever.
    int32_t k = 0;
    while (tableitem(l, f.cur).kind == 2 && k < f.n) {
      f.cur += f.dir;
      if (f.cur > f.n) f.cur = 1;
      if (f.cur < 1) f.cur = f.n;
      ++k;
    }
    if (tableitem(l, f.cur).kind == 2) return false;
  }
  // A direction serves one move only. Left, Right, Home and the pointer set it again, and with 0
  // the next call highlights f.cur as it stands.
  f.dir = 0;
  place(l, win, f.cur, &f.hcol, &f.hrow, &f.hwidth);
  // Kept as an offset rather than a pointer because the layout is handed in again on each call. It
  // stays -1 outside mode 1 and for an item without a block, and accept then returns the plain
  // item number.
  f.blockat = -1;
  if (f.mode == 1 && l.table()) {
    const uint8_t* b = findblock(l, f.n, f.cur, false);
    if (b) {
      f.blockat = int32_t(b - l.p);
      if (descwin && b[5] > 0) drawtextblock(*descwin, b + 6, l.end, b[5]);
    }
  }
  winsetattr(f.hcol, f.hrow, f.hwidth, f.hiattr);
  f.last = f.cur;
  return true;
}

// Up and Down over a table: the nearest item overlapping the current one's
// columns, else the nearest on the far side, else a retry from the edge.
int32_t tablemove(const tItemLayout& l, int32_t n, int32_t cur, bool up, const tTextWin& win) {
  tItem c = tableitem(l, cur);
  int32_t x0 = c.col, x1 = c.col + c.width;
  auto candidate = [&](int32_t i) { return i != cur && tableitem(l, i).kind != 2; };
  // The scan goes by item number, not by screen row, so it relies on the order of the table. Up
  // wants an item whose left column lies within the current one's, while Down also takes one
  // reaching in from the left: with columns 10 to 19 current, an item at column 8 of width 5
  // counts only for Down.
  if (up) {
    for (int32_t i = cur - 1; i >= 1; --i)
      if (candidate(i) && tableitem(l, i).col >= x0 && tableitem(l, i).col < x1) return i;
  } else {
    for (int32_t i = cur + 1; i <= n; ++i) {
      tItem t = tableitem(l, i);
      if (candidate(i) && t.col < x1 && t.col + t.width >= x0) return i;
    }
  }
  // Going up, looks only at items starting left of a0 and breaks ties towards the lowest row;
  // going down, looks only at those starting right of a0 and prefers the highest row. Up thus
  // continues at the bottom of the column to the left, and Down at the top of the one to the
  // right.
  auto nearest = [&](int32_t a0, int32_t a1) {
    int32_t best = 0, bestd = 0, bestrow = 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (!candidate(i)) continue;
      tItem t = tableitem(l, i);
      int32_t d;
      if (up) {
        if (t.col >= a0) continue;
        d = a0 - t.col;
      } else {
        if (t.col <= a0) continue;
        d = std::max(0, t.col - a1);
      }
      bool better = !best || d < bestd || (d == bestd && (up ? t.row > bestrow : t.row < bestrow));
      if (better) best = i, bestd = d, bestrow = t.row;
    }
    return best;
  };
  if (int32_t i = nearest(x0, x1)) return i;
  if (up) {
    int32_t right = win.right - win.left;
    // Starting from the right edge wraps the move to the far column. If x0 is that edge already,
    // the search would only repeat the one above.
    if (x0 != right)
      if (int32_t i = nearest(right, right)) return i;
    return n;
  }
  if (x0 != 0)
    if (int32_t i = nearest(0, x1 - x0)) return i;
  return 1;
}

int32_t gridmove(const tItemLayout& l, int32_t n, int32_t cur, bool up) {
  int32_t per = std::max<int32_t>(1, l.p[4]);
  if (up) {
    if (cur == 1) return n;
    if (cur <= per) return cur - 1;
    return cur - per;
  }
  if (cur + per <= n) return cur + per;
  // Goes to the first row of the next column, and from the last column to item 1. With 4 a row and
  // n = 10, item 10 gives (9 % 4 + 1) % 4 + 1 = 3, and item 8 gives 1.
  int32_t next = ((cur - 1) % per + 1) % per + 1;
  return next <= n ? next : 1;
}

// Ends the editor without leaving a bar on the screen, unlike accept, which keeps the item
// highlighted and puts the window's cursor on it.
bool finish(tFieldEditor& f, const tTextWin& win, int32_t* sel, int32_t value) {
  unhighlight(f, win);
  *sel = value;
  rstate() = 0;
  return true;
}

bool accept(tFieldEditor& f, const tItemLayout& l, tTextWin& win, int32_t* sel) {
  win.curcol = uint8_t(f.hcol);
  win.currow = uint8_t(f.hrow);
  *sel = f.cur;
  // In mode 1 the result is the block's value instead of the item number; a 1 in byte 3 makes it
  // negative, so a value byte of 7 gives -7.
  if (f.mode == 1 && f.blockat >= 0) {
    const uint8_t* b = l.p + f.blockat;
    if (b[0] == f.cur) *sel = b[3] == 1 ? -int32_t(b[4]) : int32_t(b[4]);
  }
  rstate() = 0;
  return true;
}

tFieldEditor& fe() { return sessionstate().fieldeditor; }

}  // namespace

// ------------------------------------------------------------ packed lines

const uint8_t* unpackline(const uint8_t* rec, const uint8_t* end, uint8_t* out) {
  // Set before the checks, so that a refused record leaves an empty text and not the previous
  // line.
  out[0] = 0;
  if (!rec || rec >= end) return nullptr;
  int32_t n = rec[0];
  if (n == 0) return rec + 1;
  // A nonempty record takes n + 3 bytes: with n = 5 it is 8 bytes long and the repeated length is
  // at index 7.
  if (end - rec < n + 3 || rec[n + 2] != n) return nullptr;
  int32_t len = std::min<int32_t>(rec[1], kUnpackedMax);
  if (rec[1] > kUnpackedMax) return nullptr;
  std::memset(out + 1, ' ', size_t(len));
  const uint8_t* body = rec + 2;
  for (int32_t i = 0; i < n; ++i) {
    int32_t count = 1;
    uint8_t ch = body[i];
    if (ch == kTab) {
      // The count and the character of a run must lie inside the body, otherwise the closing
      // length byte or the next record would be read as text. TAB, 10, '-' gives ten dashes.
      if (i + 2 >= n) return nullptr;
      count = body[i + 1];
      ch = body[i + 2];
      i += 2;
    }
    // Tested before the write because out has room for 255 characters behind its length byte: 200
    // so far and a run of 60 is refused.
    if (len + count > kUnpackedMax) return nullptr;
    std::memset(out + 1 + len, ch, size_t(count));
    len += count;
  }
  out[0] = uint8_t(len);
  return rec + n + 3;
}

int32_t packedcount(const uint8_t*& p, const uint8_t* end) {
  if (!p || p >= end) return -1;
  if (p[0] != 0) return *p++;
  if (end - p < 3) return -1;
  // The wide count is low byte first and signed: the bytes 0, 44, 1 give 44 + 256 = 300. A
  // negative one is reported as -1, though p has then already moved.
  int32_t n = int16_t(p[1] | (p[2] << 8));
  p += 3;
  return n < 0 ? -1 : n;
}

const uint8_t* skipline(const uint8_t* rec, const uint8_t* end) {
  if (!rec || rec >= end) return nullptr;
  if (rec[0] == 0) return rec + 1;
  // Checks only the frame of the record, not its runs, so a line can be stepped over here that
  // unpackline refuses.
  if (end - rec < rec[0] + 3 || rec[rec[0] + 2] != rec[0]) return nullptr;
  return rec + rec[0] + 3;
}

const uint8_t* drawtextblock(tTextWin& win, const uint8_t* lines, const uint8_t* end, int32_t n) {
  winframe(win);
  const uint8_t* p = lines;
  if (!p) return nullptr;
  int32_t rows = win.bottom - win.top + 1, width = win.right - win.left + 1;
  // Lines beyond the window are not walked, so with n > rows the returned position is not the end
  // of the list. showmain in the dialog therefore steps over the lines again from the start.
  int32_t shown = std::min(n, rows);
  uint8_t buf[kUnpackedMax + 1];
  for (int32_t i = 0; i < shown; ++i) {
    p = unpackline(p, end, buf);
    if (!p) return nullptr;
    if (buf[0] > 0) winputs(reinterpret_cast<const char*>(buf + 1), std::min<int32_t>(buf[0], width), win.attr, win.curcol, win.currow);
    win.curcol = win.left;
    if (i + 1 < shown) ++win.currow;
  }
  return p;
}

int32_t hittestitem(const tTextWin& win, const tItemLayout& layout, int32_t n, int32_t col, int32_t row) {
  if (!layout.p || layout.p >= layout.end) return 0;
  for (int32_t i = 1; i <= n; ++i) {
    int32_t c, r, w;
    if (layout.table() && tableitem(layout, i).kind == 2) continue;
    // place reads the grid's width and items per row from bytes 3 and 4, so a shorter layout
    // cannot be tested.
    if (!layout.table() && layout.end - layout.p < 5) return 0;
    place(layout, win, i, &c, &r, &w);
    if (row == r && col >= c && col < c + w) return i;
  }
  return 0;
}

// ------------------------------------------------------------ field editor

bool editfields(const tItemLayout& l, int32_t n, int32_t* sel, int32_t mode, tTextWin& win, tTextWin* descwin) {
  tFieldEditor& f = fe();
  bool table = l.table();
  // A layout too short for its fixed part ends the editor at once with 0, before any item is read.
  // The blocks behind a table are bounded separately as they are walked.
  if (n <= 0 || !l.p || (table && l.end - l.p < 1 + 4 * n) || (!table && l.end - l.p < 5)) {
    *sel = 0;
    rstate() = 0;
    return true;
  }
  if (rstate() != kWaitFields) {
    f = tFieldEditor{};
    f.mode = mode == 4 ? 0 : mode;
    f.n = n;
    f.hiattr = win.hiattr;
    // *sel comes in counted from 0, or as the item chosen last, which puts the bar on the one
    // after it: with n = 5, 4 starts on item 5, while 5 or a negative value starts on item 1.
    f.cur = *sel + 1 > n || *sel < 0 ? 1 : *sel + 1;
    f.dir = 1;
    // A table whose items are all shown only has nothing to choose.
    if (!selectitem(f, l, win, descwin)) return finish(f, win, sel, 0);
    rstate() = kWaitFields;
    return false;
  }
  int32_t ev = inputstate().event, cls = ev / 256;
  int32_t next = f.cur;
  switch (cls) {
    // These classes end the editor with no choice and pass their own number on as the message.
    case 71: case 72: case 73: case 74: case 75:
      setmsg(cls);
      return finish(f, win, sel, 0);
    case kcChar:
      if (f.mode == 3) {
        static const char digits[] = "1234567890!@#$%^&*()";
        const char* at = std::strchr(digits, ev & 255);
        // The position gives the item: '1' is 1, '0' is 10 and '!' is 11. The test for a zero byte
        // is needed because strchr would find the string's terminator.
        if ((ev & 255) && at && at - digits < n) return finish(f, win, sel, int32_t(at - digits) + 1);
        return false;
      }
      if (f.mode == 1) {
        int32_t ch = ev & 255;
        if (ch >= 'a' && ch <= 'z') ch -= 32;
        for (const uint8_t* b = firstblock(l, n); b && b + 6 <= l.end && b[0] != 0; b = nextblock(b, l.end)) {
          if (b[1] != ch || ch == 0) continue;
          // The bar moves to the item before it is accepted, since selectitem sets the block from
          // which accept takes the value. dir is 0 here, so the bar does not step on to another
          // item.
          unhighlight(f, win);
          f.cur = b[0] >= 1 && b[0] <= n ? b[0] : f.cur;
          selectitem(f, l, win, descwin);
          return accept(f, l, win, sel);
        }
        return false;
      }
      // In the plain modes a typed character accepts the current item and is itself handed on as
      // the follow-up event.
      inputstate().followup = ev;
      return accept(f, l, win, sel);
    case kcRight:
      f.dir = 1;
      next = f.cur >= n ? 1 : f.cur + 1;
      break;
    case kcLeft:
      f.dir = -1;
      next = f.cur <= 1 ? n : f.cur - 1;
      break;
    case kcEnter:
      return accept(f, l, win, sel);
    case kcEnd:
      return finish(f, win, sel, 0);
    case kcEsc:
      setmsg(30);
      return finish(f, win, sel, 0);
    case kcHelp: {
      int32_t help = f.cur;
      if (f.mode == 1) {
        // In mode 1 the help number comes from the block at the item's position in the chain, not
        // the one bearing its number; without such a block it is 0.
        const uint8_t* b = findblock(l, n, f.cur, true);
        help = b ? b[2] : 0;
      }
      workstate().iostatus = help;
      setmsg(31);
      return finish(f, win, sel, 0);
    }
    case kcUp:
    case kcDown:
      next = table ? tablemove(l, n, f.cur, cls == kcUp, win) : gridmove(l, n, f.cur, cls == kcUp);
      break;
    case kcHome:
      f.dir = 1;
      next = 1;
      break;
    case kcPointer:
    case kcPointerPress: {
      int32_t hit = hittestitem(win, l, n, wndwords.pointerx, wndwords.pointery);
      if (!hit) return false;
      f.dir = 1;
      next = hit;
      // A press only moves the bar and leaves Enter as the follow-up event. This is set before the
      // test for an unchanged item, so pressing the highlighted item also chooses it.
      if (cls == kcPointerPress) inputstate().followup = kcEnter * 256;
      break;
    }
    default:
      // Function keys count from class 31: class 35 chooses item 5, if n is at least 5.
      if (f.mode == 3 && cls >= kcFirstFn && cls <= kcFirstFn - 1 + n) return finish(f, win, sel, cls - (kcFirstFn - 1));
      return false;
  }
  f.cur = next;
  if (f.cur == f.last) {
    f.dir = 0;
    return false;
  }
  int32_t old = f.last;
  // Must come before selectitem, which overwrites the stored cell with that of the new item.
  unhighlight(f, win);
  if (!selectitem(f, l, win, descwin)) {
    f.cur = f.last = old;
    return finish(f, win, sel, 0);
  }
  return false;
}

// ------------------------------------------------------------ pick list

int32_t tMenuLineSource::line(int32_t n) {
  if (n > 0 && !first) line(-1);
  if (n < 0) {
    const uint8_t* p = head;
    count = packedcount(p, end);
    if (count < 0) count = 0;
    first = at = p;
    current = count > 0 ? 1 : 0;
    return count;
  }
  if (n > 0) {
    if (n == current) return n;
    const uint8_t* p = at;
    int32_t k = current;
    if (n < current || !p) p = first, k = 1;
    while (p && k < n) p = skipline(p, end), ++k;
    // When a record is cut short, at and current both keep the earlier line, so the two still
    // belong together.
    if (!p) return 0;
    at = p;
    current = n;
    return n;
  }
  if (!unpackline(at, end, buf)) buf[0] = 0;
  return 0;
}

namespace {


void pickline(tPickList& p, tLineSource& src, int32_t item, int32_t row, const uint8_t* marks) {
  // Drawing a line makes it the source's current one; pickdraw sets the source back to the chosen
  // line when it has finished.
  src.line(item);
  int32_t a = src.line(0);
  if (a == 0) a = p.normal;
  const uint8_t* t = src.text();
  if (p.mode >= 1 && row == p.hrow && item == p.cur) a = p.hiattr;
  if (t[0] > 0)
    winputs(reinterpret_cast<const char*>(t + 1), std::min<int32_t>(t[0], p.textwidth), a, p.textcol, p.win.top + row);
  if (p.mode == 2 && marks && marks[item - 1]) winputchn('X', 1, p.normal, p.win.left, p.win.top + row);
}

void pickdraw(tPickList& p, tLineSource& src, const uint8_t* marks) {
  winframe(p.win);
  // The chosen line follows from top and hrow, so callers set these two before a redraw. In a
  // plain view cur is the last line shown instead: top 3 with 10 rows gives 12.
  if (p.mode >= 1) p.cur = p.top + p.hrow;
  for (int32_t k = 0; k < p.rows; ++k) pickline(p, src, p.top + k, k, marks);
  if (p.mode == 0) p.cur = p.top + p.rows - 1;
  if (p.mode >= 1) src.line(p.cur);
}

bool pickend(tPickList& p, int32_t* result, int32_t value) {
  drawwindowtitle(p.outer, 0);
  winframe(p.win);
  *result = value;
  rstate() = 0;
  return true;
}

void movehighlight(tPickList& p, tLineSource& src, int32_t to, const uint8_t* marks) {
  int32_t row = p.cur - p.top;
  // The old bar is removed before any scrolling, while its row number is still right.
  winsetattr(p.textcol, p.win.top + row, p.textwidth, p.normal);
  p.cur = to;
  if (to < p.top) {
    winscrolldown(p.win, 1);
    p.top = to;
  } else if (to >= p.top + p.rows) {
    winscrollup(p.win, 1);
    p.top = to - p.rows + 1;
  }
  row = to - p.top;
  // pickline compares both the row and the line with hrow and cur, so they must be up to date
  // before it draws.
  p.hrow = row;
  pickline(p, src, to, row, marks);
  // The text may be shorter than the window; this extends the bar over the full text width.
  winsetattr(p.textcol, p.win.top + row, p.textwidth, p.hiattr);
}

}  // namespace

bool picklist(tTextWin& win, int32_t mode, tLineSource& src, const uint8_t* prompt, uint8_t* aux, int32_t* result) {
  tPickList& p = picklist();
  *result = 0;
  if (rstate() != kWaitPick) {
    tPickList fresh;
    fresh.lines.swap(p.lines);  // a caller's list survives the reset
    p = std::move(fresh);
    p.mode = mode;
    p.count = src.line(-1);
    // An empty list ends at once with result 0 and draws nothing.
    if (p.count <= 0) return true;
    if (mode < 0) {
      if (prompt && prompt[0]) {
        addtext(reinterpret_cast<const char*>(prompt + 1), prompt[0], 0);
        wrtline();
      }
      for (int32_t i = 1; i <= p.count; ++i) {
        src.line(i);
        src.line(0);
        const uint8_t* t = src.text();
        addtext(reinterpret_cast<const char*>(t + 1), t[0], 0);
        wrtline();
      }
      return true;
    }
    p.win = win;
    p.outer = win;
    // Without a title window the last row is given up for the status, unless the window has only
    // one row.
    if (!(curwork && workstate().titlewindow) && p.win.bottom > p.win.top) p.win.bottom = uint8_t(p.win.bottom - 1);
    p.rows = p.win.bottom - p.win.top + 1 - (prompt ? 1 : 0);
    winframe(win);
    int32_t status = mode == 0 ? (p.count <= p.rows ? 1 : 3) : mode == 1 ? 8 : 5;
    // A view that fits completely has nothing to scroll, so the next event of whatever class ends
    // it.
    p.allshown = mode == 0 && p.count <= p.rows;
    drawwindowtitle(p.outer, status);
    p.win.frame = 0;
    p.normal = win.attr;
    p.hiattr = curconsole ? activeconsole().curtextwin.hiattr : win.hiattr;
    // Marking keeps two columns on the left free for the X, and the text is narrowed by the same
    // two.
    p.textcol = p.win.left + (mode == 2 ? 2 : 0);
    p.textwidth = p.win.right - p.win.left + 1 - (mode == 2 ? 2 : 0);
    if (prompt) {
      winputs(reinterpret_cast<const char*>(prompt + 1), std::min<int32_t>(prompt[0], p.textwidth), p.normal, p.textcol,
              p.win.top);
      // Taking the prompt's row out of the window keeps the prompt in place when the lines scroll.
      p.win.top = uint8_t(p.win.top + 1);
    }
    p.rows = std::max(1, std::min(p.rows, p.count));
    p.top = 1;
    p.hrow = 0;
    // The first byte is the top line, with 0 taken as 1, and the second the highlighted row. With
    // 20 lines and 10 rows a remembered top of 15 becomes 11, the last that still fills the
    // window.
    if (mode == 1 && aux) {
      // A remembered place that no longer fits the list is brought inside it.
      p.top = std::clamp<int32_t>(aux[0] ? aux[0] : 1, 1, std::max(1, p.count - p.rows + 1));
      p.hrow = std::clamp<int32_t>(aux[1], 0, p.rows - 1);
    }
    pickdraw(p, src, mode == 2 ? aux : nullptr);
    rstate() = kWaitPick;
    return false;
  }
  if (p.allshown) return pickend(p, result, 0);
  // The source may be a new object on each event, as in the dialog's showpage, so it has to be put
  // on the chosen line again.
  src.line(p.cur);
  uint8_t* marks = p.mode == 2 ? aux : nullptr;
  int32_t cls = eventclass();
  bool choose = p.mode >= 1;
  // A key that was carried out returns from its case; break leads to the beep below and leaves the
  // list waiting.
  switch (cls) {
    case kcEnter:
      if (!choose) break;
      // The place is kept in two bytes, so a top line beyond 255 is stored as 255.
      if (p.mode == 1 && aux) aux[0] = uint8_t(std::min(p.top, 255)), aux[1] = uint8_t(p.cur - p.top);
      return pickend(p, result, p.cur);
    case kcEnd:
      return pickend(p, result, 0);
    case kcEsc:
      setmsg(30);
      return pickend(p, result, 0);
    case kcUp:
      if (!choose) {
        if (p.top <= 1) break;
        winscrolldown(p.win, 1);
        --p.top;
        --p.cur;
        pickline(p, src, p.top, 0, marks);
        return false;
      }
      if (p.cur <= 1) break;
      movehighlight(p, src, p.cur - 1, marks);
      return false;
    case kcDown:
      if (!choose) {
        if (p.top + p.rows > p.count) break;
        winscrollup(p.win, 1);
        ++p.top;
        ++p.cur;
        pickline(p, src, p.cur, p.rows - 1, marks);
        return false;
      }
      if (p.cur >= p.count) break;
      movehighlight(p, src, p.cur + 1, marks);
      return false;
    case kcHome:
      if ((choose ? p.cur : p.top) <= 1) break;
      p.top = 1;
      p.hrow = 0;
      pickdraw(p, src, marks);
      return false;
    case kcPageUp:
      if (p.top <= 1) break;
      if (choose) p.hrow = p.cur - p.top;
      p.top = std::max(1, p.top - p.rows);
      pickdraw(p, src, marks);
      return false;
    case kcPageDown:
      if (p.top + p.rows > p.count) break;
      if (choose) p.hrow = p.cur - p.top;
      // The last page is kept full: with 25 lines, 10 rows and top 11 the new top is 16, not 21.
      p.top = std::min(p.top + p.rows, p.count - p.rows + 1);
      pickdraw(p, src, marks);
      return false;
    case kcDelete:
    case kcInsert:
      // Insert on a marked line and Delete on an unmarked one change nothing and beep, as do both
      // keys in a list without marks.
      if (!marks || (marks[p.cur - 1] != 0) == (cls == kcInsert)) break;
      marks[p.cur - 1] = cls == kcInsert ? 1 : 0;
      winputchn(cls == kcInsert ? 'X' : ' ', 1, p.normal, p.win.left, p.win.top + (p.cur - p.top));
      return false;
    case kcPointer: {
      if (!marks) return false;
      int32_t r = wndwords.pointery - p.win.top, c = wndwords.pointerx;
      if (r < 0 || r >= p.rows || c < p.textcol || c >= p.textcol + 5 || p.top + r > p.count) return false;
      if (p.top + r != p.cur) movehighlight(p, src, p.top + r, marks);
      // The pointer can set a mark but not clear it; on a marked line it moves the bar there and
      // beeps.
      if (marks[p.cur - 1]) break;
      marks[p.cur - 1] = 1;
      winputchn('X', 1, p.normal, p.win.left, p.win.top + r);
      return false;
    }
    default:
      break;
  }
  pbeep();
  return false;
}

}  // namespace vendrika
