/*
 * Runs a PLOT statement in two stages that share one tChartState in the session. The set-up saves
 * the output settings, finds the plot device, opens a canvas, compiles the layout at the end of
 * the code area and scales the axes; the drawing then walks the category dimension and turns
 * values into lines, markers, bars or pie slices. The drawing reads the compiled layout and the
 * canvas, so it may run only after a set-up that succeeded. Both stages end by restoring the saved
 * settings and then finishing the canvas. The pen primitives work from the last position and pen
 * state, so their order matters.
 */
#include "interp/chart.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "compiler/langdesc.h"
#include "interp/areawords.h"
#include "interp/cellderive.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/tablehead.h"
#include "interp/tableopts.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/arena.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

// Indices into the session's settings array, not slots of the statement's option table that
// fmtoptions() gives.
constexpr int32_t kOptGraphics = 36;
constexpr int32_t kOptList = 24;
constexpr int32_t kOptTableMode = 43;
constexpr int32_t kMsgNoDimension = 536;
constexpr int32_t kPlotDevBytes = 255;
constexpr int32_t kMsgNoWork = 501;
// A full and a quarter turn in radians. drawpie subtracts the quarter so that angle 0 points up
// and slices run clockwise, y growing downward.
constexpr double kTurn = 6.28318, kQuarter = 1.570795;

tChartState& chartstate() { return sessionstate().chart; }
// The code word at i, or 0 outside the area, so a bad position reads as "nothing there".
int32_t cw(int32_t i) { return codearea().holds(i) ? codearea().at(i) : 0; }
// The same for the dictionary, where positions of 0 and below also read as 0: 0 stands for "none"
// in the entries.
int32_t dw(int32_t i) { return i > 0 && workstate().dictionary.holds(i) ? workstate().dictionary.at(i) : 0; }
int32_t realword(int32_t w) {
  // The word holds the bits of a float. It is clamped before the conversion because a float
  // outside the int32_t range has no defined result; NaN and infinity give 0.
  float x = std::bit_cast<float>(w);
  return std::isfinite(x) ? int32_t(std::clamp(x, -1e6f, 1e6f)) : 0;
}

// The output line's text, which is then emptied.
std::string takeline() {
  // Callers also use this to throw away leftover text before they write a new item into the line.
  tOutState& o = sessionstate().out;
  std::string s(linebuffer(), size_t(std::clamp(o.linelen, 0, kLineMax)));
  o.linelen = 0;
  return s;
}

// One character is kept, so an all-blank text comes back as a single blank and doesn't count as
// empty.
std::string trimright(std::string s) {
  while (s.size() > 1 && s.back() == ' ') s.pop_back();
  return s;
}

// A counted text of the dictionary (its length word, then the bytes).
std::string dicttext(int32_t at) {
  tArea& d = workstate().dictionary;
  int32_t n = dw(at);
  // The bytes are packed four to a word: a text of 5 bytes needs (5 + 3) / 4 = 2 words after its
  // length word, and both must lie in the dictionary.
  if (n <= 0 || n > kLineMax || !d.holds(at + 1, (n + 3) / 4)) return {};
  return std::string(reinterpret_cast<const char*>(d.word(at + 1)), size_t(n));
}

// The descriptive text of a variable entry, when it has one.
int32_t vartext(int32_t v) {
  int32_t t = dw(v + 2);
  // A text position counts only when it lies after the entry itself; entries up to position 10
  // have no text.
  return v > 10 && t > v ? t : 0;
}

// An option's item list written into the line (its option word at -slot,
// or the list itself at slot) and taken out again.
std::string itemtext(int32_t slot) {
  tWorkState& w = workstate();
  tOutState& o = sessionstate().out;
  if (slot == 0) return {};
  // tableio works from the code position and the page width, so both are borrowed here and put
  // back with the dimension count. The drawing relies on its own dimensions still being active
  // afterwards.
  int32_t keep = w.pc, width = o.pagewidth, dims = w.dimcount;
  o.pagewidth = 999;
  w.pc = slot < 0 ? -slot : slot - 1;
  tableio(0);
  w.pc = keep;
  w.dimcount = dims;
  o.pagewidth = width;
  return trimright(takeline());
}

std::string langstring(int32_t n) {
  // The first byte is the length. A text that is not there gives an empty string.
  const uint8_t* t = langtext(n);
  return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
}

// The label of element index (from 1) of a set.
std::string elemlabel(int32_t set, int32_t index, int32_t width) {
  takeline();
  wrtelem(set, index, width, 0);
  return trimright(takeline());
}

// The value of layout pair k at the current element; false after an error.
bool pairvalue(int32_t k, double* v) {
  // Pair k takes two words after the pair count, the first being its operand's code position. The
  // operand's value is read from the accumulator, so it must be fetched before anything else is
  // evaluated.
  if (!skipoperand(cw(chartstate().layout + 1 + 2 * k))) return false;
  *v = sessionstate().fmt.acc;
  // A value that is not finite is charted as 0; it would otherwise reach the conversions to pixel
  // positions.
  if (!std::isfinite(*v)) *v = 0;
  return true;
}

// Steps the category dimension only; false when it has ended.
bool catstep() {
  tWorkState& w = workstate();
  w.dimbase = chartstate().catdim + 1;
  return subscriptstep() != 0;
}
// Must follow each walk over the categories, also one that stopped early, so that the next catstep
// starts again at the first element. Walks left by an error get it from restore().
void catreset() {
  workstate().stepword = 0;
  workstate().dimbase = 1;
}

// Kind 3 has sub 0 and stands its bars side by side, kind 7 has sub 4 and is the pie; the other
// bar kinds stack.
bool stacked() { return chartstate().norm == 3 && chartstate().sub != 0 && chartstate().sub != 4; }

// Ends a statement that failed in its set-up: the surface ended without
// keeping a picture, and what the set-up changed restored.
void restore() {
  // drawchart calls this after a good drawing too. Putting fill back gives up the compiled layout,
  // so c.layout must not be read after this.
  tChartState& c = chartstate();
  tOutState& o = sessionstate().out;
  tFmtState& f = sessionstate().fmt;
  catreset();
  o.pagewidth = c.keepwidth;
  o.pagelength = c.keeplength;
  codearea().fill = c.keepfill;
  f.tablemode = c.keepmode;
  o.justify = -1;
  o.linelen = 0;
}

void endcanvas(bool keep) {
  tChartState& c = chartstate();
  // Takes ownership and clears the shared pointer, so primitives called later find no canvas and
  // draw nothing. A failed finish is reported only for a picture that was to be kept and when no
  // earlier error is set.
  std::unique_ptr<tChartCanvas> canvas(c.canvas);
  c.canvas = nullptr;
  if (canvas && !canvas->finish(keep) && keep && !workstate().msgno) setmsg(kMsgChartPageFailed);
}

bool fail(int32_t m) {
  // The first error wins: m is used only when no message is set yet.
  if (!workstate().msgno) setmsg(m);
  restore();
  endcanvas(false);
  return false;
}

// The chart surface of the statement: a printed page under PLOTTER, else
// the chart window.
bool chartwindow() {
  tChartState& c = chartstate();
  if (c.graphics == kGraphicsPlotter) {
    c.canvas = plotterpage();
  } else if (chartwindowhook) {
    c.canvas = chartwindowhook();
  }
  if (!c.canvas) {
    // A message already set while the canvas was being made is more exact and stays.
    if (!workstate().msgno) setmsg(kMsgNoChartWindow);
    return false;
  }
  c.W = c.canvas->width;
  c.H = c.canvas->height;
  // At least 1, because the layout divides by the cell size.
  c.cw = std::max(1, c.canvas->cellw);
  c.ch = std::max(1, c.canvas->cellh);
  return true;
}

}  // namespace

// Looks the device up in a chain of 14-byte entries: offset of the next entry at byte 0, name at
// 2, data length at 8, data position at 10. Success means that the entry exists, its data lies
// within the body and work space for it could be had.
bool plotdevload(uint32_t name) {
  const uint8_t* list = langtable(LT_PLOTLIST);
  const uint8_t* body = langdesc.body ? rtptr<uint8_t>(langdesc.body) : nullptr;
  if (!list || !body) {
    setmsg(kMsgNoPlotDevice);
    return false;
  }
  // Bounded by the body's size: a chain that loops ends as not found.
  size_t at = size_t(list - body);
  // With a body of 140 bytes the walk ends after at most 140 / 14 + 1 = 11 entries.
  for (uint32_t g = 0; g < langdesc.size / 14 + 1 && at + 14 <= langdesc.size; ++g) {
    const uint8_t* e = body + at;
    if (getu32(e + 2) == name) {
      int32_t len = geti16(e + 8);
      uint32_t pos = getu32(e + 10);
      // Positions count from bodypos. The test against bodypos comes first because the unsigned
      // subtraction would wrap to a huge number.
      if (len < 0 || pos < langdesc.bodypos || pos - langdesc.bodypos + uint32_t(len) > langdesc.size) break;
      // An entry without data still asks for one byte, so a null block can only mean that no space
      // was left.
      void* block = getwork(std::max(len, 1));
      if (!block) {
        if (!workstate().msgno) setmsg(kMsgNoWork);
        return false;
      }
      std::memcpy(block, body + (pos - langdesc.bodypos), size_t(len));
      relwork(block);
      return true;
    }
    // The link is an offset from the start of the body, not from this entry; 0 or less ends the
    // chain.
    int16_t next = geti16(e);
    if (next <= 0) break;
    at = size_t(next);
  }
  setmsg(kMsgNoPlotDevice);
  return false;
}

// Follows the device table to its record, takes the device name from it, looks that up and only
// then opens the canvas, so a missing device never brings up a window or page.
bool plotdevopen() {
  const uint8_t* table = langtable(LT_PLOTDEVICE);
  if (!table || !langdesc.body) {
    setmsg(kMsgNoPlotTable);
    return false;
  }
  const uint8_t* body = rtptr<uint8_t>(langdesc.body);
  uint32_t pos = getu32(table + 4);
  if (size_t(table - body) + 8 > langdesc.size || pos < langdesc.bodypos ||
      pos - langdesc.bodypos + kPlotDevBytes > langdesc.size) {
    setmsg(kMsgNoPlotTable);
    return false;
  }
  uint8_t* record = static_cast<uint8_t*>(getwork(kPlotDevBytes));
  if (!record) {
    if (!workstate().msgno) setmsg(kMsgNoWork);
    return false;
  }
  std::memcpy(record, body + (pos - langdesc.bodypos), kPlotDevBytes);
  // Taken out before the record is given back, as the block must not be read after that.
  uint32_t name = getu32(record + 2);
  // Both work blocks go back at once: a PLOT in a loop must not use up the work space.
  relwork(record);
  if (!plotdevload(name)) return false;
  if (!chartwindow()) return false;
  chartstate().penstate = 0;
  return true;
}

// Reads the statement's words from the code position: the kind at +1, the layout from +2 with its
// pair count at +3, and each pair's format word from +5 in steps of two. Each failure leaves
// through fail(), which undoes the set-up.
bool chartstmt(int32_t) {
  tWorkState& w = workstate();
  tFmtState& f = sessionstate().fmt;
  tOutState& o = sessionstate().out;
  tChartState& c = chartstate();
  int32_t stmt = w.pc;
  // The reset comes first and the saved values directly after it, before the first step that can
  // fail: restore() would otherwise put zeros into the session.
  c = tChartState{};
  c.keepwidth = o.pagewidth;
  c.keeplength = o.pagelength;
  c.keepfill = codearea().fill;
  c.keepmode = f.tablemode;
  c.graphics = f.settings[kOptGraphics];
  if (!plotdevopen()) return fail(w.msgno);

  c.kind = cw(stmt + 1);
  // norm chooses the drawing: 1 lines, 2 markers, 3 bars or pie, and 0 lines with markers, as for
  // kind 6, which also thins the markers. Up to 2 the first pair holds the x values. Kinds from 8
  // are stacked bars; kind 8 gets sub 5.
  switch (c.kind) {
    case 1: c.norm = 1; break;
    case 2: case 5: c.norm = 2; break;
    case 3: c.norm = 3; break;
    case 4: c.norm = 3, c.sub = 1; break;
    case 6: c.thin = 1; break;
    case 7: c.norm = 3, c.sub = 4; break;
    default:
      if (c.kind >= 8) c.norm = 3, c.sub = c.kind - 3;
      break;
  }
  int32_t n = cw(stmt + 3);
  auto decimals = [&](int32_t k) {
    int32_t fw = k < n ? cw(stmt + 5 + 2 * k) : 0;
    // The low byte of the format word is the decimals plus one: 3 gives 2 decimals, while 0 or a
    // pair without a format gives none.
    return std::max((fw <= 0 ? 0 : fw & 255) - 1, 0);
  };
  int32_t vdec = decimals(0), xdec = 0;
  // With x values, pair 0 formats the x axis and pair 1 the value axis.
  if (c.norm <= 2 && n >= 2) xdec = decimals(0), vdec = decimals(1);

  w.dimcount = 0;
  f.layoutpos = stmt + 2;
  // Noted before tablelayout runs, because the layout is compiled at the current end of the code
  // area.
  c.layout = codearea().fill;
  tablelayout(c.norm);
  if (w.msgno) return fail(w.msgno);
  // Slot 0 is read before tabledims and written back after it, so the set chosen for the legend
  // doesn't depend on what tabledims leaves there.
  int32_t by = fmtoptions()[0];
  w.pc = f.layoutpos - 1;
  tabledims();
  if (w.msgno) return fail(w.msgno);
  fmtoptions()[0] = by;
  c.byset = by;
  c.note = fmtoptions()[17];
  fmtoptions()[17] = 0;

  if (int32_t p = fmtoptions()[15]; p > 0) {
    // At most six, the size of c.markers. A shorter list replaces the first ones and leaves the
    // rest: with two given, the third series still gets '&'.
    int32_t count = std::min(cw(p), 6), q = p + 1;
    for (int32_t k = 0; k < count; ++k) {
      q = evaloperand(q, 1);
      if (!q) return fail(w.msgno);
      c.markers[k] = char(reinterpret_cast<const char*>(transferbuf())[0]);
    }
  }
  int32_t pairs = cw(c.layout);
  // Three pairs make two series when the first holds x values, and three for bars. The legend sets
  // three entries to a line, so 4 series need (4 - 1) / 3 + 1 = 2 lines.
  c.series = c.norm <= 2 ? pairs - 1 : pairs;
  if (c.series < 1) return fail(kMsgNoXValues);
  c.legendlines = (c.series - 1) / 3 + 1;

  if (w.dimcount <= 0) return fail(kMsgNoDimension);
  c.catdim = w.dimcount - 1;
  // The dimensions before the last stay on their first element for the whole chart; only the last
  // one is stepped.
  for (int32_t k = 0; k < c.catdim; ++k) dimmoveto(w.dims[k], 1);
  c.catset = w.dims[c.catdim].set;
  c.elements = std::max(0, dimlimit(w.dims[c.catdim]));

  int32_t first = cw(cw(c.layout + 1 + (c.norm <= 2 ? 2 : 0)));
  // Without a title of its own the chart is headed by the descriptive text of its first charted
  // variable.
  if (fmtoptions()[11] == 0) fmtoptions()[11] = vartext(first);

  // Set again before each axis, so that each scan covers the category dimension alone.
  w.dimbase = c.catdim + 1;
  bool ok = chartaxis(0, fmtoptions()[9], c.layout + 1 + (c.norm <= 2 ? 2 : 0), c.series, stacked() ? 1 : 0,
                      c.norm == 3, vdec, c.vaxis);
  w.dimbase = c.catdim + 1;
  if (ok && c.norm <= 2) ok = chartaxis(1, fmtoptions()[10], c.layout + 1, 1, 0, false, xdec, c.xaxis);
  catreset();
  if (!ok) return fail(w.msgno);
  o.pagewidth = c.W / c.cw;
  return true;
}

int32_t pencolour(int32_t n) {
  // Pen 2 takes entry 0, colour 1, and pen 18 takes it again as (18 - 2) % 16 = 0.
  static const int32_t console[16] = {1, 7, 5, 14, 11, 16, 12, 9, 2, 15, 13, 6, 3, 8, 4, 9};
  return n <= 1 ? 9 : console[(n - 2) % 16];
}

// Pen 0 only lifts the pen and keeps the colour; a negative number counts as 0.
void setpen(int32_t n) {
  tChartState& c = chartstate();
  c.penstate = std::max(n, 0);
  if (n >= 1) c.pencolour = pencolour(n);
}

// Draws when the pen is down, so callers lift it before going to a new start. The position is kept
// here because the bar primitives take it as their first corner.
void moveto(int32_t x, int32_t y) {
  tChartState& c = chartstate();
  if (!c.canvas) return;
  if (c.penstate > 0) {
    c.canvas->pen(c.pencolour);
    c.canvas->lineto(x, y);
  } else {
    c.canvas->moveto(x, y);
  }
  c.lastx = x;
  c.lasty = y;
}

// The current position is one corner and (x, y) the opposite one. The path ends where it began,
// and the caller's pen state and colour come back.
void drawrect(int32_t x, int32_t y) {
  tChartState& c = chartstate();
  int32_t keep = c.penstate, keepcolour = c.pencolour, x0 = c.lastx, y0 = c.lasty;
  setpen(1);
  moveto(x0, y);
  moveto(x, y);
  moveto(x, y0);
  moveto(x0, y0);
  c.penstate = keep;
  c.pencolour = keepcolour;
}

// Hatches the bar whose top left corner is the current position and whose bottom right corner is
// (x, y). Styles 0 and 2 lean one way, 1 and 3 the other, 4 and 5 cross both; 2, 3 and 5 are the
// dense ones.
void fillbar(int32_t x, int32_t y, int32_t style) {
  tChartState& c = chartstate();
  int32_t keep = c.penstate;
  int32_t left = c.lastx, top = c.lasty, right = x, bottom = y;
  int32_t draw = keep > 0 ? keep : 1;
  // Brings any number into 0 to 5, a negative one too: -1 becomes 5.
  style = ((style % 6) + 6) % 6;
  int32_t d = style == 2 || style == 3 || style == 5 ? 3 : 6;
  if (c.graphics == 2) d += d / 3;
  int32_t span = (right - left) + (bottom - top);
  auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    setpen(0);
    moveto(x0, y0);
    setpen(draw);
    moveto(x1, y1);
  };
  if (style != 1 && style != 3) {
    // From the left edge up to the top edge: x + y = left + top + k d.
    for (int32_t k = 1; k * d <= span; ++k) {
      // In a bar from (0, 0) to (4, 10) with d = 6, the first line runs from (0, 6) to (4, 2). The
      // second, s = 12, would start below the bar, so it starts on the bottom edge at (2, 10) and
      // ends at (4, 8).
      int32_t s = k * d;
      int32_t y0 = std::min(top + s, bottom), x0 = left + (top + s - y0);
      int32_t x1 = std::min(left + s, right), y1 = top + (left + s - x1);
      line(x0, y0, x1, y1);
    }
  }
  if (style == 1 || style == 3 || style >= 4) {
    // From the right edge up to the top edge: x - y = right - top - k d.
    for (int32_t k = 1; k * d <= span; ++k) {
      int32_t s = k * d;
      // The mirror image: in the same bar the first line runs from (4, 6) to (0, 2).
      int32_t y0 = std::min(top + s, bottom), x0 = right - (top + s - y0);
      int32_t x1 = std::max(right - s, left), y1 = top + (x1 - (right - s));
      line(x0, y0, x1, y1);
    }
  }
  // Back to the top left corner, because the drawrect that follows frames the bar from there.
  setpen(0);
  moveto(left, top);
  setpen(keep);
}

void drawtext(const char* text, int32_t n) {
  tChartState& c = chartstate();
  if (!c.canvas || n <= 0) return;
  c.canvas->text(c.lastx, c.lasty, text, n);
  c.lastx += n * c.cw;
  // Goes to the canvas directly, so no line is drawn even with the pen down.
  c.canvas->moveto(c.lastx, c.lasty);
}

void drawvtext(const char* text, int32_t n) {
  tChartState& c = chartstate();
  if (!c.canvas) return;
  for (int32_t k = 0; k < n; ++k) {
    c.canvas->text(c.lastx, c.lasty, text + k, 1);
    c.lasty += c.ch;
  }
  c.canvas->moveto(c.lastx, c.lasty);
}

void drawellipse(int32_t cx, int32_t cy, int32_t rx, int32_t, int32_t) {
  tChartState& c = chartstate();
  if (!c.canvas) return;
  c.canvas->pen(c.pencolour);
  c.canvas->circle(cx, cy, rx);
}

namespace {

// Text at (x, y) with the pen up.
void textat(int32_t x, int32_t y, const std::string& s) {
  setpen(0);
  moveto(x, y);
  drawtext(s.data(), int32_t(s.size()));
}

// Leaves the pen up, so a following moveto doesn't draw.
void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pen) {
  setpen(0);
  moveto(x0, y0);
  setpen(pen);
  moveto(x1, y1);
  setpen(0);
}

// The page heading: the title centred on the first line, an empty line
// under it. Returns the number of heading lines.
int32_t heading(int32_t cols) {
  tChartState& c = chartstate();
  int32_t title = fmtoptions()[11];
  // A negative slot is an item list in the code, a positive one a dictionary text.
  std::string t = title < 0 ? itemtext(title) : dicttext(title);
  if (int32_t(t.size()) > cols) t.resize(size_t(std::max(cols, 0)));
  // Half of the pixels that whole cells leave over: a width of 645 with 80 cells of 8 gives (645 -
  // 640) / 2 = 2.
  int32_t m = (c.W - c.cw * cols) / 2;
  if (!t.empty()) textat(m + (cols - int32_t(t.size())) / 2 * c.cw, 0, t);
  return 2;
}

// The legend label of entry i, cut to width characters; false after an
// evaluation error.
bool legendlabel(int32_t i, int32_t width, std::string* out) {
  // Labels come from the list in slot 19 if there is one, else from the selected elements of the
  // BY set, else from the variables' descriptive texts. A missing label is left empty and is no
  // error.
  tChartState& c = chartstate();
  out->clear();
  if (width <= 0) return true;
  if (int32_t p = fmtoptions()[19]; p > 0) {
    int32_t count = cw(p), q = p + 1;
    if (i >= count) return true;
    // The operands before entry i are evaluated too, since evaloperand is what tells where the
    // next one starts.
    for (int32_t k = 0; k <= i; ++k) {
      q = evaloperand(q, width);
      if (!q) return false;
      if (k == i) *out = trimright(std::string(reinterpret_cast<const char*>(transferbuf()), size_t(width)));
    }
    return true;
  }
  if (c.byset > 0) {
    int32_t l = sellist(c.byset);
    if (l && i < dw(l)) *out = elemlabel(c.byset, dw(l + 1 + i), 0);
  } else {
    // Steps over the x pair, which has no legend entry.
    int32_t desc = cw(c.layout + 1 + 2 * (i + (c.norm <= 2 ? 1 : 0)));
    *out = dicttext(vartext(cw(desc)));
  }
  if (int32_t(out->size()) > width) out->resize(size_t(width));
  return true;
}

// A label centred on x, moved left to end by the right edge; drawn (with
// its tick) only when it starts right of the last one drawn.
void axislabel(int32_t x, const std::string& s, int32_t right, int32_t* lastend, int32_t ft, int32_t fb,
               int32_t grid) {
  tChartState& c = chartstate();
  int32_t len = int32_t(s.size()) * c.cw;
  // A label 40 wide centred on 100 starts at 80; if the right edge is 110 it starts at 70 instead.
  // A label that is skipped loses its grid line too, so crowded axes thin out evenly with their
  // labels.
  int32_t lx = std::min(x - len / 2, right - len);
  if (lx <= *lastend) return;
  if (grid >= 2) {
    line(x, ft, x, fb, 1);
  } else {
    line(x, fb, x, fb - c.ch / 2, 1);
    line(x, ft, x, ft + c.ch / 2, 1);
  }
  textat(lx, fb + c.ch / 2, s);
  *lastend = lx + len;
}

// Settles the layout in character cells first, then converts it to pixels and draws titles,
// legend, frame, value axis and data in that order. Returns false with a message set when the plot
// area is too small or a value can't be evaluated.
bool drawbody() {
  tWorkState& w = workstate();
  tOutState& o = sessionstate().out;
  tChartState& c = chartstate();
  int32_t cols = c.W / c.cw;
  o.pagewidth = cols;
  int32_t T = c.heading = heading(cols);
  if (c.sub == 4) {
    drawpie(c.layout + 1);
    return !w.msgno;
  }
  int32_t rows = c.H / c.ch;
  o.pagelength = rows;
  int32_t L = c.legendlines;
  // The bottom row of the plot area, after the legend and the optional axis title and note have
  // taken theirs: 40 rows with one legend line and a title give 40 - 3 - 1 - 1 = 35.
  int32_t B = rows - 3 - L - (fmtoptions()[6] ? 1 : 0) - (c.note ? 1 : 0);
  int32_t vlw = c.vaxis.labelwidth;
  int32_t lw = vlw + 1 + (fmtoptions()[7] ? 2 : 0);
  int32_t P = cols - 3 - lw;
  // From here on cw is the cell width and hides the function that reads code words.
  int32_t cw = c.cw, ch = c.ch;
  bool side = c.norm == 3 && !stacked();
  int32_t shown = c.elements, per = 0, G = 0;
  if (c.norm == 3) {
    // Columns per category. With 60 columns, 10 categories and 2 series side by side, per = 6 is
    // cut to ((6 - 1) / 2) * 2 + 1 = 5: two columns a bar and one between groups. With 30
    // categories per would be 2, below the 3 needed, so only the first 20 are shown.
    int32_t n = std::max(c.elements, 1), a = P + 1;
    per = a / n;
    int32_t q = side ? c.series + 1 : 2;
    if (per < q) {
      shown = a / q;
      per = q;
    }
    if (side) per = ((per - 1) / c.series) * c.series + 1;
    c.xaxis = tAxis{};
    c.xaxis.maximum = shown;
    c.xaxis.step = 1;
    P = per * shown - 1;
    G = per * cw;
  }
  int32_t o0 = (cols - 2 - (lw + P + 1)) / 2;
  int32_t c0 = lw + o0 + 1, c1 = lw + P + o0;
  if (c.xaxis.decimals > 1) c1 -= c.xaxis.decimals - 1;
  // Zero divisors and runaway conversions come from a plot area this small.
  if (B - 1 - T < 2 || c1 - c0 < 1 || P < 1 || (c.norm == 3 && shown < 1)) {
    setmsg(kMsgChartTooSmall);
    return false;
  }
  int32_t X0 = c0 * cw, X1 = c1 * cw, Y0 = T * ch, Y1 = (B - 1) * ch;
  double vmin = c.vaxis.minimum, vmax = c.vaxis.maximum;
  // Value units per pixel, so dividing a value by uy or ux gives pixels. The fallbacks to 1 keep
  // these divisions finite when an axis has no extent.
  double uy = (vmax - vmin) / (B - 1 - T) / ch;
  double ux = (c.xaxis.maximum - c.xaxis.minimum) / (c1 - c0) / cw;
  if (!(uy > 0) || !std::isfinite(uy)) uy = 1;
  if (!(ux > 0) || !std::isfinite(ux)) ux = 1;
  int32_t hx = (cw - 1) / 2, hy = (ch - 1) / 2;

  // Axis titles.
  if (std::string t = itemtext(fmtoptions()[7]); !t.empty()) {
    int32_t len = int32_t(t.size());
    setpen(0);
    moveto(X0 - (vlw + 2) * cw, Y0 + (Y1 - len * ch - Y0) / 2);
    drawvtext(t.data(), len);
  }
  if (std::string t = itemtext(fmtoptions()[6]); !t.empty())
    textat(X0 + (X1 - int32_t(t.size()) * cw - X0) / 2, Y1 + 3 * ch, t);

  // Legend.
  int32_t cl = c.series == 1 ? cols : c.series == 2 ? cols / 2 : cols / 3;
  int32_t lasty = Y1 + 3 * ch;
  for (int32_t i = 0; i < c.series; ++i) {
    int32_t y = Y1 + (4 + i / 3) * ch, x = (i % 3) * cl * cw;
    lasty = y;
    if (c.norm == 1) {
      line(x, y + ch / 2, x + 2 * cw - 2, y + ch / 2, i + 2);
    } else if (c.norm == 3) {
      setpen(0);
      moveto(x, y);
      setpen(i + 2);
      fillbar(x + 2 * cw - 2, y + ch - 1, i);
      drawrect(x + 2 * cw - 2, y + ch - 1);
      setpen(0);
    } else {
      textat(x, y, std::string(1, c.markers[i % 6]));
    }
    std::string label;
    if (!legendlabel(i, cl - 3, &label)) return false;
    if (!label.empty()) textat(X0 + ((i % 3) * cl - vlw + 1) * cw, y, label);
  }
  if (c.note) textat(X0 + (X1 - 34 * cw - X0) / 2, lasty + ch, langstring(93));

  // Frame and value axis.
  int32_t xl = X0 + hx - cw, xr = X1 + hx + cw, ft = Y0 + hy - cw, fb = Y1 + hy + ch;
  setpen(0);
  moveto(xl, ft);
  drawrect(xr, fb);
  int32_t grid = realword(fmtoptions()[8]);
  int32_t yb = Y1 + hy, zeroy = -1;
  double vstep = c.vaxis.step > 0 ? c.vaxis.step : vmax - vmin;
  // Half a unit of the last decimal shown, 0.005 for two decimals: a step that misses 0 by
  // rounding is labelled as 0.
  double tiny = 0.5 / std::pow(10.0, c.vaxis.decimals);
  for (int32_t k = 0; k <= c.vaxis.count + 1; ++k) {
    double v = vmin + k * vstep;
    // The half step of tolerance keeps the last label when the added steps overshoot vmax
    // slightly.
    if (!(v <= vmax + vstep / 2)) break;
    double label = std::fabs(v) < tiny ? 0 : v;
    takeline();
    addnumber(label, vlw, c.vaxis.decimals);
    std::string s = takeline();
    int32_t y = int32_t(std::trunc(yb - (v - vmin) / uy + 0.5));
    textat(xl - cw / 2 - vlw * cw, y - ch / 2 + 1, s);
    // A zero line above the bottom of the range is drawn right across whatever the grid setting,
    // and its position becomes the foot of the bars.
    bool zero = label == 0 && y != yb;
    if (zero) zeroy = y;
    if (grid == 1 || grid == 3 || zero) {
      line(xl, y, xr, y, 1);
    } else {
      line(xl, y, xl + cw / 2, y, 1);
      line(xr, y, xr - cw / 2, y, 1);
    }
  }

  int32_t right = cw * cols, lastend = INT32_MIN;
  if (c.norm == 3) {
    int32_t k = 0;
    for (bool more = catstep(); more && k < shown; more = catstep(), ++k) {
      int32_t xk = X0 + hx + k * G;
      if (xk > X1 + hx) break;
      axislabel(xk, elemlabel(c.catset, w.dims[c.catdim].elem + 1, 0), right, &lastend, ft, fb, grid);
    }
    catreset();
    int32_t bw = (per - 1) * cw / (side ? c.series : 1);
    if (c.vaxis.straddle) {
      // Moves the base line up to where 0 lies and measures from 0 from then on: vmin = -10 at 0.5
      // a pixel moves it 20 pixels.
      yb += int32_t(std::trunc(vmin / uy));
      vmin = 0;
    }
    int32_t ybase = zeroy >= 0 ? zeroy : yb;
    double base = vmin;
    if (side) {
      // Bars of values that are all negative hang from the top of the range.
      int32_t sign = 0;
      // One positive value settles the sign for good and zeros don't count, so it stays negative
      // only when no value is above 0 and at least one is below.
      for (bool more = catstep(); more; more = catstep()) {
        for (int32_t i = 0; i < c.series; ++i) {
          double v;
          if (!pairvalue(i, &v)) return false;
          if (v < 0 && sign == 0) sign = -1;
          else if (v > 0) sign = 1;
        }
      }
      catreset();
      if (sign < 0) base = vmax;
    }
    k = 0;
    for (bool more = catstep(); more && k < shown; more = catstep(), ++k) {
      // Group k starts one pitch after group k - 1, whatever the cell width.
      int32_t x = X0 + hx - cw / 2 + k * G, y = ybase;
      for (int32_t i = 0; i < c.series; ++i) {
        double v;
        if (!pairvalue(i, &v)) return false;
        // Stacked segments are piled up by size without regard to sign. The first is measured from
        // the base of the axis and later ones from 0, each starting where the last ended; the base
        // is set back for the next category.
        if (stacked()) v = std::fabs(v);
        int32_t h = int32_t(std::trunc((v - base) / uy + 0.5));
        int32_t top = y - h, bottom = y;
        // A value below the base gives a negative height; the ends are swapped because fillbar
        // starts from the top edge.
        if (top > bottom) std::swap(top, bottom);
        setpen(0);
        moveto(x, top);
        setpen(i + 2);
        fillbar(x + bw - 1, bottom, i);
        drawrect(x + bw - 1, bottom);
        setpen(0);
        if (stacked()) {
          y = y - h;
          base = 0;
        } else {
          x += bw;
        }
      }
      if (stacked()) base = vmin;
    }
    catreset();
    return true;
  }

  // Lines and markers.
  double xmin = c.xaxis.minimum, xmax = c.xaxis.maximum, xstep = c.xaxis.step > 0 ? c.xaxis.step : xmax - xmin;
  // The x step in pixels, at least 1 because it is a divisor below. A thinned chart sets markers
  // only within about half a cell of a step: with s = 80 and cells of 8, offset 80 gets one and
  // offset 40 doesn't.
  int32_t s = std::max(int32_t(std::trunc(xstep / ux)), 1);
  for (int32_t k = 0; k <= c.xaxis.count + 1; ++k) {
    double xv = xmin + k * xstep;
    if (!(xv <= xmax + xstep / 2)) break;
    int32_t px = int32_t(std::trunc(X0 + hx + (xv - xmin) / ux + 0.5));
    takeline();
    addnumber(xv, 0, c.xaxis.decimals);
    axislabel(px, takeline(), right, &lastend, ft, fb, grid);
  }
  for (int32_t i = 0; i < c.series; ++i) {
    bool first = true;
    int32_t lx = 0, ly = 0;
    for (bool more = catstep(); more; more = catstep()) {
      double v, xv;
      if (!pairvalue(i + 1, &v) || !pairvalue(0, &xv)) return false;
      // Points outside an axis range are drawn on the edge of the plot area.
      v = std::clamp(v, vmin, vmax);
      xv = std::clamp(xv, xmin, xmax);
      int32_t py = int32_t(std::trunc(yb - (v - vmin) / uy + 0.5));
      int32_t px = int32_t(std::trunc(X0 + hx + (xv - xmin) / ux + 0.5));
      if (c.norm <= 1 && !first) line(lx, ly, px, py, i + 2);
      if (c.norm != 1 && (!c.thin || (px + cw / 2 - X0 - hx) % s < cw))
        textat(px - cw / 2 + 1, py - ch / 2 + 1, std::string(1, c.markers[i % 6]));
      first = false;
      lx = px;
      ly = py;
    }
    catreset();
  }
  return true;
}

}  // namespace

// Finishes what chartstmt set up. The table mode set here lasts for the drawing only, as restore()
// puts the saved one back, and a drawing that failed ends its canvas without keeping the picture.
void drawchart() {
  tFmtState& f = sessionstate().fmt;
  tOutState& o = sessionstate().out;
  f.tablemode = f.settings[kOptTableMode];
  bool ok = drawbody();
  restore();
  if (f.settings[kOptList] != 0) f.settings[kOptList] = -1;
  o.justify = -1;
  endcanvas(ok);
}

// Goes over the categories twice: first to collect values and running sums, then to draw the
// slices and the legend. Categories past the limit are left out of the sum as well, so the
// percentages refer to the slices shown.
void drawpie(int32_t pair) {
  tWorkState& w = workstate();
  tChartState& c = chartstate();
  int32_t T = c.heading, cwd = c.cw, ch = c.ch;
  int32_t nmax = std::min((c.H - 1) / ch - T - 2, 20);
  float value[20], start[20];
  double sum = 0;
  int32_t n = 0;
  for (bool more = catstep(); more && n < nmax; more = catstep()) {
    if (!skipoperand(cw(pair))) {
      catreset();
      return;
    }
    double v = sessionstate().fmt.acc;
    // Negative, tiny and non-finite values count as 0: they get a legend line but no slice.
    if (!(v >= 1e-35) || !std::isfinite(v)) v = 0;
    value[n] = float(v);
    start[n] = float(sum);
    sum += v;
    ++n;
  }
  catreset();
  if (sum < 1e-35) return;
  // Turns running sums into start angles: values 1, 1 and 2 start at 0, 1/4 and 1/2 of the turn.
  for (int32_t i = 0; i < n; ++i) start[i] = float(start[i] / sum * kTurn);
  int32_t wd = c.W - 12 * cwd, ht = c.H - (T + 3) * ch, lc = 10, across = wd;
  // On a wide surface the height limits the circle, and the legend gets the columns left beside
  // it.
  if (wd > ht) {
    across = ht;
    lc = (c.W - ht) / cwd - 2;
  }
  int32_t r = across / 2, cx = r + cwd, cy = (T + 1) * ch + r;
  int32_t xl = c.W - (lc - 1) * cwd + 1;
  setpen(0);
  c.pencolour = pencolour(1);
  drawellipse(cx, cy, r, r, 0);
  textat(xl, (T + 1) * ch, langstring(45));
  int32_t i = 0;
  for (bool more = catstep(); more && i < n; more = catstep(), ++i) {
    // Slices are marked 1 to 9, then from A for the tenth.
    char mark = i < 9 ? char('1' + i) : char('A' + i - 9);
    if (value[i] > 1e-35) {
      double a = start[i];
      line(cx, cy, cx + int32_t(std::trunc(std::cos(a - kQuarter) * r)),
           cy + int32_t(std::trunc(std::sin(a - kQuarter) * r)), 1);
      // The middle of the slice, the last one ending at the full turn. Its mark is set there and
      // pushed a few pixels outward, up, right, down or left by the quarter it falls in.
      double m = ((i + 1 < n ? double(start[i + 1]) : kTurn) + a) / 2;
      int32_t dx = int32_t(std::trunc(std::cos(m - kQuarter) * r));
      int32_t dy = int32_t(std::trunc(std::sin(m - kQuarter) * r));
      if (m <= 0.7853975 || m >= 5.4977825) dy -= 5;
      else if (m <= 2.3561925) dx += 8;
      else if (m <= 3.9269875) dy += 5;
      else dx -= 8;
      textat(cx + dx, cy + dy, std::string(1, mark));
    }
    std::string l = std::string(1, mark) + " " + elemlabel(c.catset, w.dims[c.catdim].elem + 1, 0);
    if (int32_t(l.size()) > lc) l.resize(size_t(std::max(lc, 0)));
    textat(xl, (T + 3 + 2 * i) * ch, l);
    takeline();
    addnumber(value[i] / sum * 100, 0, 1);
    textat(xl, (T + 4 + 2 * i) * ch, "  " + takeline() + "%");
  }
  catreset();
}

void plotstatement() {
  tWorkState& w = workstate();
  int32_t stmt = w.pc;
  if (chartstmt(0)) {
    // Writing the item texts and evaluating labels move the code position, so the end of the
    // statement is kept over the drawing. After a failed set-up the position is only kept from
    // falling before the statement.
    int32_t end = w.pc;
    drawchart();
    w.pc = end;
  } else if (w.pc < stmt) {
    w.pc = stmt;
  }
}

}  // namespace vendrika
