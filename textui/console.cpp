/*
 * Draws text as fixed cells on the canvas and records each drawn cell in the console's plane, so
 * that the two stay in step. ttywrite hands characters to ttyputc, which draws at the cursor,
 * records the cell and advances; ttyclearrect and ttyscroll do the same for rectangles. All three
 * leave canvas and plane alone when curconsole is null or ttyquiet is set. A character or a clear
 * opens and closes its own paint, unless ttyholdpaint has opened one to share until ttyflushpaint.
 * Key translation works apart from this, on wndwords.
 */
#include "textui/console.h"

#include <algorithm>
#include <cstring>

#include "gui/canvas.h"
#include "gui/wndproc.h"
#include "platform/font.h"
#include "runtime/arena.h"
#include "runtime/ossvc.h"

namespace vendrika {

// Indexed by one nibble of an attribute, giving the canvas colour: 0x70 draws in entry 0, colour
// 1, on entry 7, colour 9.
const uint8_t ttypalette[16] = {1, 7, 5, 14, 11, 16, 12, 9, 2, 15, 13, 6, 3, 8, 4, 9};

const uint8_t keylowtable[32] = {0, 0, 0, 67, 15, 0, 0, 0, 4, 9, 10, 0, 0, 16, 0,  0,
                                 0, 0, 0, 0,  0,  0, 68, 0, 66, 6, 0, 18, 0, 0, 0, 0};

// Indexed by code - 128. The 65th entry is needed because keycode and getkey accept 192 itself.
const uint8_t keyhightable[65] = {
    12, 56, 13, 28, 29, 30, 53, 19, 25, 0,  11, 59, 14, 40, 0,  0,   // 128-143
    0,  54, 50, 55, 57, 0,  51, 58, 0,  0,  31, 32, 33, 34, 35, 36,  // 144-159
    0,  11, 39, 0,  41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 0,  0,   // 160-175
    0,  0,  0,  7,  21, 17, 22, 8,  3,  24, 23, 2,  20, 65, 0,  0,   // 176-191
    0};                                                              // 192

namespace {

// Also the null check for its callers: they may use activeconsole() only after this has returned
// false.
bool quiet() { return !curconsole || activeconsole().ttyquiet != 0; }

void colours() {
  int a = activeconsole().ttyattr & 255;
  GUIsettextcolor(ttypalette[a & 15], ttypalette[a >> 4]);
}

// Cells outside the 132 x 60 plane are dropped, so callers may pass rectangles that reach past it.
void planeset(int col, int row, uint8_t ch, uint8_t attr) {
  if (col >= 0 && row >= 0 && col < kScreenCols && row < kScreenRows)
    activeconsole().plane[size_t(row) * kScreenCols + col] = uint16_t(ch | (attr << 8));
}

int px(int col) { return col * activeconsole().cellw + activeconsole().originx; }
int py(int row) { return row * activeconsole().cellh + activeconsole().originy; }

}  // namespace

// Frees the old blocks first, so c must hold valid or null pointers on entry. On failure c is left
// at its defaults with no cells.
bool consoleinit(tConsole& c) {
  consolefree(c);
  c = tConsole{};
  c.screenbuf.cells = static_cast<uint8_t*>(getmem(size_t(kScreenCols) * kScreenRows * 2));
  if (!c.screenbuf.cells) return false;
  for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
    c.screenbuf.cells[2 * i] = ' ';
    c.screenbuf.cells[2 * i + 1] = c.consolewin.attr;
  }
  c.curtextwin = c.consolewin;
  c.statuswin = c.consolewin;
  return true;
}

void consolefree(tConsole& c) {
  if (c.screenbuf.cells) freemem(c.screenbuf.cells);
  if (c.screenimage) freemem(c.screenimage);
  c.screenbuf.cells = nullptr;
  c.screenimage = nullptr;
}

// Partial cells are cut off: 1000 pixels at 8 per cell give 125 columns, so right is 124. The
// lower clamp keeps cols - 1 from wrapping to 255 in the byte field.
void consolesize(tConsole& c, int32_t pixelw, int32_t pixelh) {
  int cols = c.cellw > 0 ? (pixelw - c.originx) / c.cellw : 1;
  int rows = c.cellh > 0 ? (pixelh - c.originy) / c.cellh : 1;
  cols = std::clamp(cols, 1, int(kScreenCols));
  rows = std::clamp(rows, 1, int(kScreenRows));
  c.consolewin.right = uint8_t(cols - 1);
  c.consolewin.bottom = uint8_t(rows - 1);
  c.screenbuf.viscols = cols;
  c.screenbuf.visrows = rows;
  c.statuswin.right = c.consolewin.right;
  c.statuswin.bottom = c.consolewin.bottom;
}

void consoleattach(tConsole& c, int32_t window, int32_t pixelw, int32_t pixelh) {
  pfontmetrics m = pfontmetricsof(pfontstock(pfontConsole));
  c.canvaswin = window;
  c.cellw = m.avgwidth > 0 ? m.avgwidth : 8;
  c.cellh = m.height + m.external > 0 ? m.height + m.external : 12;
  c.originx = c.originy = 0;
  // Must come last, since it divides by the cell size and subtracts the origin set above.
  consolesize(c, pixelw, pixelh);
}

void ttysetattr(int32_t attr) {
  if (quiet() || attr == activeconsole().ttyattr) return;
  activeconsole().ttyattr = attr;
  // Only a held paint needs the new colours now; otherwise the next ttybeginpaint sets them.
  if (activeconsole().ttypercall == 0) colours();
}

// The position is stored even while quiet, so later output starts there. The caret goes to the
// bottom edge of the cell, hence row + 1.
void ttygoto(int32_t col, int32_t row) {
  if (!curconsole) return;
  activeconsole().ttycol = col;
  activeconsole().ttyrow = row;
  if (quiet()) return;
  GUIcaretpos(px(col), py(row + 1));
}

void ttygetpos(int32_t* col, int32_t* row) {
  if (col) *col = curconsole ? activeconsole().ttycol : 0;
  if (row) *row = curconsole ? activeconsole().ttyrow : 0;
}

void ttycursor(int32_t show) {
  if (quiet()) return;
  GUIcaret(show ? 2 : 1);
}

void ttybeginpaint() {
  GUIbeginpaint(activeconsole().canvaswin);
  GUIsetfont(2, 0, 1, 8);
  colours();
}

void ttyendpaint() { GUIendpaint(); }

// Past the right or bottom edge nothing is drawn and the cursor stays, so long text is cut, not
// wrapped. Control characters get no special treatment.
void ttyputc(uint8_t ch) {
  if (quiet()) return;
  tConsole& c = activeconsole();
  if (c.ttycol > c.consolewin.right || c.ttyrow > c.consolewin.bottom || c.ttycol < 0 || c.ttyrow < 0) return;
  if (c.ttypercall) ttybeginpaint();
  char s = char(ch);
  GUItextout(px(c.ttycol), py(c.ttyrow), 0, 0, &s, 1, 1);
  if (c.ttypercall) ttyendpaint();
  planeset(c.ttycol, c.ttyrow, ch, uint8_t(c.ttyattr));
  ++c.ttycol;
}

// A null text with newline set only moves the line on, which outnl uses. On the last row the
// window scrolls up by one and the cursor row stays.
void ttywrite(const char* text, int32_t n, int32_t newline) {
  if (quiet()) return;
  for (int32_t i = 0; text && i < n; ++i) ttyputc(uint8_t(text[i]));
  if (!newline) return;
  tConsole& c = activeconsole();
  c.ttycol = 0;
  if (c.ttyrow < c.consolewin.bottom)
    ++c.ttyrow;
  else
    ttyscroll(c.consolewin.left, c.consolewin.top, c.consolewin.right, c.consolewin.bottom, 1, 1);
}

void ttyclearrect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (quiet() || right < left || bottom < top) return;
  tConsole& c = activeconsole();
  if (c.ttypercall) ttybeginpaint();
  GUIfillrectabs(px(left), py(top), px(right + 1), py(bottom + 1), ttypalette[(c.ttyattr >> 4) & 15]);
  if (c.ttypercall) ttyendpaint();
  for (int r = top; r <= bottom; ++r)
    for (int col = left; col <= right; ++col) planeset(col, r, ' ', uint8_t(c.ttyattr));
}

// Directions are 0 down, 1 up, 2 left and 3 right. n is capped at the rectangle's size along that
// axis, at which point all of it becomes blank.
int32_t ttyscroll(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dir, int32_t n) {
  if (quiet()) return 1;
  if (right < left || bottom < top || n <= 0) return 1;
  tConsole& c = activeconsole();
  int w = right - left + 1, h = bottom - top + 1;
  n = std::min(n, (dir == 0 || dir == 1) ? h : w);
  int dx = dir == 2 ? -n : dir == 3 ? n : 0;
  int dy = dir == 0 ? n : dir == 1 ? -n : 0;
  ttybeginpaint();
  GUIscrollrect(dx * c.cellw, dy * c.cellh, px(left), py(top), px(right + 1), py(bottom + 1));
  int bg = ttypalette[(c.ttyattr >> 4) & 15];
  int fl = left, ft = top, fr = right, fb = bottom;  // the uncovered strip, in cells
  if (dir == 0) fb = top + n - 1;
  else if (dir == 1) ft = bottom - n + 1;
  else if (dir == 2) fl = right - n + 1;
  else fr = left + n - 1;
  GUIfillrectabs(px(fl), py(ft), px(fr + 1), py(fb + 1), bg);
  ttyendpaint();
  // The plane follows the pixels.
  std::vector<uint16_t> old = c.plane;
  for (int r = top; r <= bottom; ++r)
    for (int col = left; col <= right; ++col) {
      // Reads from the copy, as source and target overlap. Scrolling rows 0-24 up by one has dy =
      // -1: row 0 takes old row 1, and row 24 would need row 25, outside the rectangle, so it
      // turns blank.
      int sr = r - dy, sc = col - dx;
      uint16_t v = (sr >= top && sr <= bottom && sc >= left && sc <= right && sr < kScreenRows && sc < kScreenCols &&
                    sr >= 0 && sc >= 0)
                       ? old[size_t(sr) * kScreenCols + sc]
                       : uint16_t(' ' | ((c.ttyattr & 255) << 8));
      if (r >= 0 && col >= 0 && r < kScreenRows && col < kScreenCols) c.plane[size_t(r) * kScreenCols + col] = v;
    }
  return 1;
}

// Clearing ttypercall makes ttyputc and ttyclearrect draw inside this paint. A second call does
// nothing until ttyflushpaint has ended it.
void ttyholdpaint() {
  if (quiet() || activeconsole().ttypercall == 0) return;
  ttybeginpaint();
  activeconsole().ttypercall = 0;
}

void ttyflushpaint() {
  if (quiet() || activeconsole().ttypercall != 0) return;
  ttyendpaint();
  activeconsole().ttypercall = 1;
}

void ttynop(int32_t, int32_t, int32_t) {}

// Only draws the prompt and returns without waiting for a key. Clearing does not move the cursor,
// so the text starts where it stood. Afterwards the attribute is the window's own, not the
// caller's earlier one.
void ttypause(const char* text) {
  if (quiet()) return;
  tConsole& c = activeconsole();
  ttysetattr(c.consolewin.msgattr);
  ttyclearrect(c.consolewin.left, c.consolewin.top, c.consolewin.right, c.consolewin.bottom);
  ttywrite(text, text ? int32_t(strlen(text)) : 0, 1);
  ttywrite("Press any key to continue!", 26, 0);
  ttysetattr(c.consolewin.attr);
}

// The body starts with two 16-bit numbers, width and height, which stand in for a w or h of 0.
void ttyfillbmp(uint32_t handle, int32_t x, int32_t y, int32_t w, int32_t h) {
  uint32_t body = resbitmapaddr ? resbitmapaddr(handle) : 0;
  const uint8_t* head = rtcheck<uint8_t>(body, 4);
  if (!head) return;
  if (w == 0) w = geti16(head);
  if (h == 0) h = geti16(head + 2);
  GUIdrawdib(body, x, y, w, h, 1);
}

void resbmpsize(uint32_t handle, int32_t* w, int32_t* h) {
  uint32_t body = resbitmapaddr ? resbitmapaddr(handle) : 0;
  const uint8_t* head = rtcheck<uint8_t>(body, 4);
  if (w) *w = head ? geti16(head) : 0;
  if (h) *h = head ? geti16(head + 2) : 0;
}

void launcherr(const char* command) {
  int32_t r = shellrun(command ? command : "");
  if (r == 0) return;
  const char* text = r == 1 ? "Out of memory." : r == 2 ? "File not found." : r == 3 ? "Path not found." : "Executable not well-formed.";
  GUImsgbox(command ? command : "", text, 1);
}

int32_t outnl(FILE* stream) {
  if (stream == stdout) {
    ttywrite(nullptr, 0, 1);
    return 1;
  }
  return stream ? int32_t(fputc('\n', stream) != EOF ? 1 : 0) : 0;
}

int32_t outff(FILE* stream) {
  if (stream && stream != stdout) fputc(12, stream);
  return 1;
}

// Returns n even if the bytes are null, the stream is null or the write falls short, so the result
// does not show failure.
int32_t outbytes(FILE* stream, const char* bytes, int32_t n) {
  if (n <= 0 || !bytes) return n > 0 ? n : 0;
  if (stream == stdout)
    ttywrite(bytes, n, 0);
  else if (stream)
    fwrite(bytes, 1, size_t(n), stream);
  return n;
}

// Characters and special keys cannot collide: 'A' (65) gives 321 and plain codes stay below 512,
// while a special key gives its class times 256, as 13 gives 16 * 256 = 4096. The nonzero classes
// in the tables start at 2; 0 marks a code without one.
int32_t keycode() {
  if (wndwords.keycode > 255) return wndwords.keycode;  // a typed character above 127
  int32_t code = wndwords.keycode & 255;
  if (code < 32) return keylowtable[code] * 256;
  if (code > 127 && code <= 192) return keyhightable[code - 128] * 256;
  return code + 256;  // printable, and the upper half of the code page
}

// Class 1 means a character, returned in ch; for other classes ch is 0. The result is the low byte
// of the key code, and null pointers are skipped.
int32_t getkey(int32_t* keyclass, int32_t* ch, int32_t* repeat) {
  int32_t code = wndwords.keycode & 255;
  int32_t cls = 0, c = 0;
  if (wndwords.keycode > 255) {
    // A typed character above 127 is kept apart from the key codes 128-192.
    cls = 1;
    c = code;
  } else if (code < 32) {
    cls = keylowtable[code];
    // Code 9 with shift equal to 2 reports the class that code 10 has; keycode makes no such
    // distinction.
    if (cls == 9 && wndwords.shift == 2) cls = 10;
  } else if (code > 127 && code <= 192) {
    cls = keyhightable[code - 128];
  } else {
    cls = 1;
    c = code;
  }
  if (keyclass) *keyclass = cls;
  if (ch) *ch = c;
  if (repeat) *repeat = wndwords.keyrepeat;
  return code;
}

}  // namespace vendrika
