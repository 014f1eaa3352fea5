/*
 * Keeps the console's text as a grid of cells, a character byte followed by an attribute byte, and
 * mirrors changes to the display through the tty calls. Functions that are handed a buffer touch
 * only its cells, while the window functions work on the active console's buffer and then draw the
 * same change. In line mode that drawing is left out and the console is marked unpainted, until
 * scrrepaint rebuilds the display from the buffer. Coordinates are absolute screen cells, not
 * offsets into a window.
 */
#include "textui/textwin.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "interp/workarea.h"

namespace vendrika {

// Byte order in a row: top, bottom, left, right, then the corners top left, top right, bottom
// left, bottom right. Styles come in threes of single line, double line and block, so style 14 is
// the double form of the header group. A 0 tells winframe to choose the character from what
// already stands in that cell.
const uint8_t framestyles[25][8] = {
    {32, 32, 32, 32, 32, 32, 32, 32},
    {196, 196, 179, 179, 218, 191, 192, 217},  // full
    {205, 205, 186, 186, 201, 187, 200, 188},
    {220, 220, 219, 219, 220, 220, 219, 219},
    {196, 32, 32, 32, 196, 196, 32, 32},  // top
    {205, 32, 32, 32, 205, 205, 32, 32},
    {220, 32, 32, 32, 220, 220, 32, 32},
    {32, 196, 32, 32, 32, 32, 196, 196},  // bottom
    {32, 205, 32, 32, 32, 32, 205, 205},
    {32, 220, 32, 32, 32, 32, 219, 219},
    {196, 196, 32, 32, 196, 196, 196, 196},  // banded
    {205, 205, 32, 32, 205, 205, 205, 205},
    {220, 220, 32, 32, 220, 220, 219, 219},
    {196, 196, 179, 179, 218, 191, 195, 180},  // header
    {205, 205, 186, 186, 201, 187, 204, 185},
    {220, 220, 219, 219, 220, 220, 219, 219},
    {196, 196, 179, 179, 195, 180, 192, 217},  // footer
    {205, 205, 186, 186, 204, 185, 200, 188},
    {220, 220, 219, 219, 220, 220, 219, 219},
    {196, 196, 179, 179, 194, 194, 192, 217},  // pulldown
    {205, 205, 186, 186, 203, 203, 200, 188},
    {220, 220, 219, 219, 220, 220, 219, 219},
    {196, 196, 0, 179, 0, 191, 0, 217},  // joined
    {205, 205, 0, 186, 0, 187, 0, 188},
    {220, 220, 219, 219, 220, 220, 219, 219},
};

namespace {

tScreenBuf& sb() { return activeconsole().screenbuf; }

// Gives null outside the buffer. Writers that go through cut first may skip the check, because a
// count of 0 keeps their loops from running.
uint8_t* cellp(tScreenBuf& buf, int col, int row) {
  if (!buf.cells || col < 0 || row < 0 || col >= buf.cols || row >= buf.rows) return nullptr;
  return buf.cells + size_t(row) * buf.bpr + 2 * col;
}

// The one cut of every write: from col to the buffer's last column.
int32_t cut(const tScreenBuf& buf, int32_t col, int32_t row, int32_t n) {
  // A start outside the buffer gives 0 instead of being shifted in. With 80 columns, 10 characters
  // from column 76 are cut to 4.
  if (row < 0 || row >= buf.rows || col < 0 || col >= buf.cols || n <= 0) return 0;
  return std::min(n, buf.cols - col);
}

// Signed ints, because the frame of a window at column or row 0 has its edge at -1.
struct frameext {
  int l, t, r, b;
};

// The rectangle a window covers with its frame cells (one on every side when framed).
frameext extended(const tTextWin& w) {
  // Styles 4 to 12 are widened sideways too, although winframe draws no side columns for them;
  // saving and restoring only need to agree on one rectangle.
  if (w.frame == 0) return {w.left, w.top, w.right, w.bottom};
  return {w.left - 1, w.top - 1, w.right + 1, w.bottom + 1};
}

// Outside the buffer the answer is 0, which matches none of the line characters winframe tests
// for.
uint8_t cellch(int col, int row) {
  uint8_t* p = cellp(sb(), col, row);
  return p ? p[0] : 0;
}

}  // namespace

bool linemode() { return curwork && curwork->inputmode > 0; }

// Line mode writes the buffer only; the cells still want drawing once the
// console is painted again.
static bool bufferonly() {
  // Asking has a side effect: in line mode it marks the console unpainted. Callers therefore
  // return on empty writes before they ask.
  if (!linemode()) return false;
  if (curconsole) activeconsole().unpainted = 1;
  return true;
}

// The character is the low byte and the attribute the high one: 'A' (0x41) in 0x1F reads as
// 0x1F41. A cell outside the buffer reads as 0.
uint16_t scrcell(const tScreenBuf& buf, int32_t col, int32_t row) {
  if (!buf.cells || col < 0 || row < 0 || col >= buf.cols || row >= buf.rows) return 0;
  const uint8_t* p = buf.cells + size_t(row) * buf.bpr + 2 * col;
  return uint16_t(p[0] | (p[1] << 8));
}

void scrputs(tScreenBuf& buf, const char* text, int32_t n, int32_t col, int32_t row, int32_t attr) {
  n = cut(buf, col, row, n);
  if (!text) return;
  uint8_t* p = cellp(buf, col, row);
  for (int32_t i = 0; i < n; ++i) {
    p[2 * i] = uint8_t(text[i]);
    p[2 * i + 1] = uint8_t(attr);
  }
}

void scrputch(tScreenBuf& buf, uint8_t ch, int32_t n, int32_t col, int32_t row, int32_t attr) {
  n = cut(buf, col, row, n);
  uint8_t* p = cellp(buf, col, row);
  for (int32_t i = 0; i < n; ++i) {
    p[2 * i] = ch;
    p[2 * i + 1] = uint8_t(attr);
  }
}

void scrclear(tScreenBuf& buf, const tTextWin& win) {
  for (int r = win.top; r <= win.bottom; ++r) scrputch(buf, ' ', win.right - win.left + 1, win.left, r, win.attr);
}

// Direction 0 moves the text down, 1 up, 2 left and any other value right. The cells set free
// become blanks in the window's attribute.
void scrscroll(tScreenBuf& buf, const tTextWin& win, int32_t dir, int32_t n) {
  int l = win.left, t = win.top;
  int r = std::min<int>(win.right, buf.cols - 1), b = std::min<int>(win.bottom, buf.rows - 1);
  if (!buf.cells || r < l || b < t || n <= 0) return;
  int w = r - l + 1, h = b - t + 1;
  if (dir == 0 || dir == 1) {
    n = std::min(n, h);
    // The copy order keeps source rows from being overwritten before they are read: from the top
    // when moving up, from the bottom when moving down. Moving rows 0 to 4 up by 2 fills rows 0,
    // 1, 2 from 2, 3, 4 and blanks 3 and 4.
    if (dir == 1)
      for (int row = t; row + n <= b; ++row) std::memcpy(cellp(buf, l, row), cellp(buf, l, row + n), size_t(2 * w));
    else
      for (int row = b; row - n >= t; --row) std::memcpy(cellp(buf, l, row), cellp(buf, l, row - n), size_t(2 * w));
    int f0 = dir == 1 ? b - n + 1 : t;
    for (int row = f0; row < f0 + n; ++row) scrputch(buf, ' ', w, l, row, win.attr);
  } else {
    n = std::min(n, w);
    for (int row = t; row <= b; ++row) {
      uint8_t* p = cellp(buf, l, row);
      if (dir == 2) {
        // Source and target overlap within one row, so this must be memmove.
        std::memmove(p, p + 2 * n, size_t(2 * (w - n)));
        scrputch(buf, ' ', n, r - n + 1, row, win.attr);
      } else {
        std::memmove(p + 2 * n, p, size_t(2 * (w - n)));
        scrputch(buf, ' ', n, l, row, win.attr);
      }
    }
  }
}

// Direction 0 copies cells into area, any other value copies them back. The area needs two bytes
// for each cell of the rectangle including the frame: a framed window of 10 by 3 cells takes 12 *
// 5 * 2 = 120.
void scrsaverect(tScreenBuf& buf, const tTextWin& win, uint8_t* area, int32_t dir) {
  if (!area) return;
  frameext e = extended(win);
  int w = e.r - e.l + 1;
  if (w <= 0) return;
  for (int row = e.t; row <= e.b; ++row)
    for (int col = e.l; col <= e.r; ++col) {
      // The position depends only on the rectangle, so cells skipped outside the buffer leave gaps
      // and do not shift the rest.
      uint8_t* a = area + 2 * (size_t(row - e.t) * w + (col - e.l));
      uint8_t* p = cellp(buf, col, row);
      if (!p) continue;  // outside the buffer: nothing kept, nothing put back
      if (dir == 0)
        a[0] = p[0], a[1] = p[1];
      else
        p[0] = a[0], p[1] = a[1];
    }
}

// Text never wraps: it is cut at the window's right edge, and once curcol has passed that edge
// further characters are dropped until the cursor is moved.
void winputch(uint8_t ch, int32_t n, tTextWin& win) {
  int32_t count = std::max(0, std::min<int32_t>(n, win.right - win.curcol + 1));
  if (count <= 0) return;
  scrputch(sb(), ch, count, win.curcol, win.currow, win.attr);
  if (!bufferonly()) {
    ttygoto(win.curcol, win.currow);
    ttysetattr(win.attr);
    for (int32_t i = 0; i < count; ++i) ttyputc(ch);
  }
  // The column is stored in a byte; without the cap 256 would turn into 0.
  win.curcol = uint8_t(std::min(255, win.curcol + count));
}

void wingetcell(uint8_t* cell, const tTextWin& win) {
  if (!cell) return;
  uint16_t v = scrcell(sb(), win.curcol, win.currow);
  cell[0] = uint8_t(v);
  cell[1] = uint8_t(v >> 8);
}

// Works without a window: its cursor and edges play no part, and only the buffer's right edge cuts
// the text.
void winputs(const char* text, int32_t n, int32_t attr, int32_t col, int32_t row) {
  n = cut(sb(), col, row, n);
  if (n <= 0 || !text) return;
  scrputs(sb(), text, n, col, row, attr);
  if (bufferonly()) return;
  ttygoto(col, row);
  ttysetattr(attr);
  for (int32_t i = 0; i < n; ++i) ttyputc(uint8_t(text[i]));
}

void winputchn(uint8_t ch, int32_t n, int32_t attr, int32_t col, int32_t row) {
  n = cut(sb(), col, row, n);
  if (n <= 0) return;
  scrputch(sb(), ch, n, col, row, attr);
  if (bufferonly()) return;
  ttygoto(col, row);
  ttysetattr(attr);
  for (int32_t i = 0; i < n; ++i) ttyputc(ch);
}

void winsetattr(int32_t col, int32_t row, int32_t n, int32_t attr) {
  n = cut(sb(), col, row, n);
  if (n <= 0) return;
  // Trailing blanks keep their old attribute: a span of 6 holding "Open" and two blanks recolours
  // 4 cells.
  int32_t last = n;
  while (last > 0 && uint8_t(scrcell(sb(), col + last - 1, row)) == ' ') --last;
  if (last == 0) last = n;  // all blank: the whole span
  // The buffer takes the colours in line mode too; only drawing waits.
  bool draw = !bufferonly();
  if (draw) {
    ttygoto(col, row);
    ttysetattr(attr);
  }
  for (int32_t i = 0; i < last; ++i) {
    uint8_t* p = cellp(sb(), col + i, row);
    p[1] = uint8_t(attr);
    if (draw) ttyputc(p[0]);
  }
}

// On the bottom row the text scrolls and the cursor row stays. A window of a single row does
// neither, so the next text overwrites the line.
void winnewline(tTextWin& win) {
  win.curcol = win.left;
  if (win.currow < win.bottom)
    ++win.currow;
  else if (win.bottom > win.top)
    winscrollup(win, 1);
}

static void winscroll(tTextWin& win, int32_t dir, int32_t n) {
  scrscroll(sb(), win, dir, n);
  if (bufferonly()) return;
  ttysetattr(win.attr);
  ttyscroll(win.left, win.top, win.right, win.bottom, dir, n);
}

void winscrollup(tTextWin& win, int32_t n) { winscroll(win, 1, n); }
void winscrolldown(tTextWin& win, int32_t n) { winscroll(win, 0, n); }
void winscrollleft(tTextWin& win, int32_t n) { winscroll(win, 2, n); }
void winscrollright(tTextWin& win, int32_t n) { winscroll(win, 3, n); }

void winframe(tTextWin& win) {
  int s = win.frame;
  // Any other style draws no frame, but the inside is still cleared and the cursor sent home.
  if (s >= 1 && s <= 24) {
    const uint8_t* f = framestyles[s];
    int fl, ft, fr, fb;
    // These styles have no side columns, so their lines span exactly the window's own columns.
    if (s >= 4 && s <= 12) {
      fl = win.left, fr = win.right;
      ft = win.top - 1, fb = win.bottom + 1;
    } else {
      fl = win.left - 1, fr = win.right + 1, ft = win.top - 1, fb = win.bottom + 1;
    }
    bool toprow = !(s >= 7 && s <= 9), bottomrow = !(s >= 4 && s <= 6);
    // A copy, so that winputch can move the cursor and use the frame's attribute without changing
    // win. Its right edge is moved out because winputch would otherwise cut off the right frame
    // column.
    tTextWin pen = win;
    pen.attr = win.frameattr;
    pen.right = uint8_t(std::clamp(fr, 0, 255));
    auto at = [&](int col, int row) {
      pen.curcol = uint8_t(std::clamp(col, 0, 255));
      pen.currow = uint8_t(std::clamp(row, 0, 255));
    };
    // Cells left of column 0 or above row 0 cannot be written; skip them.
    auto put = [&](uint8_t ch, int n, int col, int row) {
      if (row < 0 || n <= 0) return;
      if (col < 0) {
        // Drops the part left of the screen: 5 cells from column -1 become 4 from column 0.
        n += col;
        col = 0;
        if (n <= 0) return;
      }
      at(col, row);
      winputch(ch, n, pen);
    };
    if (toprow) {
      uint8_t tl = f[4];
      if (tl == 0) tl = cellch(fl, ft) == 179 ? 195 : 204;
      put(tl, 1, fl, ft);
      put(f[0], fr - fl - 1, fl + 1, ft);
      put(f[5], 1, fr, ft);
    }
    for (int r = ft + 1; r <= fb - 1; ++r) {
      if (s >= 4 && s <= 12) break;  // no side columns
      uint8_t lc = f[2];
      bool write = true;
      // A joined frame shares its left column with a neighbour, whose cells must already be in the
      // buffer. Vertical lines and right-hand tees stay, a bottom right corner becomes a tee (217
      // to 180), and anything else gets this frame's own side character.
      if (lc == 0) {
        uint8_t c = cellch(fl, r);
        if (c == 180 || c == 185 || c == 179 || c == 186) write = false;
        else if (c == 217) lc = 180;
        else if (c == 188) lc = 185;
        else lc = f[3];
      }
      if (write) put(lc, 1, fl, r);
      put(f[3], 1, fr, r);
    }
    if (bottomrow) {
      uint8_t bl = f[6];
      if (bl == 0) {
        uint8_t c = cellch(fl, fb);
        // Adds this frame's branches to the character found: a tee 180 becomes the cross 197, a
        // corner 217 the tee 193. With nothing to join, a plain corner in the frame's line style
        // is used.
        bl = c == 180 ? 197 : c == 185 ? 206 : c == 179 ? 195 : c == 186 ? 204 : c == 217 ? 193 : f[0] == 196 ? 192 : 200;
      }
      put(bl, 1, fl, fb);
      put(f[1], fr - fl - 1, fl + 1, fb);
      put(f[7], 1, fr, fb);
    }
  }
  scrclear(sb(), win);
  if (!bufferonly()) {
    ttysetattr(win.attr);
    ttyclearrect(win.left, win.top, win.right, win.bottom);
  }
  win.curcol = win.left;
  win.currow = win.top;
}

void winrefresh(const tTextWin& win, int32_t withframe) {
  frameext e = withframe ? extended(win) : frameext{win.left, win.top, win.right, win.bottom};
  // Clipped before drawing, since a frame at the screen's edge reaches column or row -1.
  e.l = std::max(e.l, 0), e.t = std::max(e.t, 0);
  e.r = std::min(e.r, sb().cols - 1), e.b = std::min(e.b, sb().rows - 1);
  // Line mode has no cursor positioning here: rows go out as lines of text without trailing blanks
  // or attributes.
  if (linemode()) {
    for (int row = e.t; row <= e.b; ++row) {
      std::string line;
      for (int col = e.l; col <= e.r; ++col) line += char(uint8_t(scrcell(sb(), col, row)));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      ttywrite(line.data(), int32_t(line.size()), 1);
    }
    return;
  }
  for (int row = e.t; row <= e.b; ++row) {
    ttygoto(e.l, row);
    for (int col = e.l; col <= e.r; ++col) {
      uint16_t v = scrcell(sb(), col, row);
      ttysetattr(v >> 8);
      ttyputc(uint8_t(v));
    }
  }
  ttygoto(win.curcol, win.currow);
}

void winsave(const tTextWin& win, uint8_t* area) { scrsaverect(sb(), win, area, 0); }

// The area must come from winsave with the same rectangle and frame setting, or the cells land in
// the wrong places.
void winrestore(const tTextWin& win, const uint8_t* area) {
  ttyholdpaint();
  scrsaverect(sb(), win, const_cast<uint8_t*>(area), 1);
  // In line mode winrefresh would print the rows as text, so only the buffer is put back.
  if (!linemode()) winrefresh(win, 1);
  ttyflushpaint();
}

void scrrepaint() {
  tConsole& c = activeconsole();
  c.unpainted = 0;
  const tTextWin& cw = c.consolewin;
  ttyholdpaint();
  ttysetattr(cw.attr);
  ttyclearrect(cw.left, cw.top, cw.right, cw.bottom);
  // Cells in use: a character other than a blank, or a blank in another
  // attribute (a coloured bar must come back too).
  int l = 255, t = 255, r = -1, b = -1;
  for (int row = cw.top; row <= std::min<int>(cw.bottom, sb().rows - 1); ++row)
    for (int col = cw.left; col <= std::min<int>(cw.right, sb().cols - 1); ++col) {
      uint16_t v = scrcell(sb(), col, row);
      if (uint8_t(v) != ' ' || (v >> 8) != cw.attr) {
        l = std::min(l, col), t = std::min(t, row), r = std::max(r, col), b = std::max(b, row);
      }
    }
  // Only the smallest rectangle around the used cells is redrawn, as the clear has dealt with the
  // rest. Text in columns 10 to 14 of row 2 and a bar starting at column 0 of row 24 give columns
  // from 0 and rows 2 to 24. r stays -1 when nothing is in use.
  if (r >= 0) {
    tTextWin used = cw;
    used.left = uint8_t(l), used.top = uint8_t(t), used.right = uint8_t(r), used.bottom = uint8_t(b);
    used.frame = 0;
    used.curcol = uint8_t(std::clamp(c.ttycol, 0, 255));
    used.currow = uint8_t(std::clamp(c.ttyrow, 0, 255));
    // Taken before winrefresh moves the cursor, and kept unclamped so that the exact position
    // comes back.
    int32_t col = c.ttycol, row = c.ttyrow;
    winrefresh(used, 0);
    ttygoto(col, row);
  } else {
    ttygoto(c.ttycol, c.ttyrow);
  }
  ttyflushpaint();
}

void winseparator(const tTextWin& win, int32_t row) {
  if (win.frame) {
    // Picks single, double or block joins to match the style groups of three: style 8 gives (8 -
    // 1) % 3 = 1, the double line.
    int k = (win.frame - 1) % 3;
    static const uint8_t joins[3][3] = {{195, 196, 180}, {204, 205, 185}, {219, 220, 219}};
    if (win.left >= 1) winputchn(joins[k][0], 1, win.frameattr, win.left - 1, row);
    winputchn(joins[k][1], win.right - win.left + 1, win.frameattr, win.left, row);
    winputchn(joins[k][2], 1, win.frameattr, win.right + 1, row);
  } else {
    // No frame to match: the line takes the window's own colours, so it
    // shows as a line and not as a bar of the frame's background.
    winputchn(196, win.right - win.left + 1, win.attr, win.left, row);
  }
}

void scrsize(int32_t full) {
  tConsole& c = activeconsole();
  if (full) {
    c.consolewin.right = uint8_t(kScreenCols - 1);
    c.consolewin.bottom = uint8_t(kScreenRows - 1);
  } else {
    // viscols is a count, so 80 visible columns give 79 as the right edge; the clamp keeps a count
    // of 0 from going negative.
    c.consolewin.right = uint8_t(std::clamp(c.screenbuf.viscols - 1, 0, kScreenCols - 1));
    c.consolewin.bottom = uint8_t(std::clamp(c.screenbuf.visrows - 1, 0, kScreenRows - 1));
  }
}

}  // namespace vendrika
