// The menu bar: titles docked along the top of a window, laid out from a
// compiled pull-down body, with pull-down levels under a title and cascades
// beside an item, tracked by the pointer and by keys.
//
// The body comes from the segment file: every record is checked to lie
// inside the body before it is read, and every chain walk is bounded by
// the number of records the body can hold, so a damaged body gives a bar
// without those entries, never a crash or a hang.
#include <algorithm>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/resources.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "textui/console.h"

namespace vendrika {

// Runs a window's menu bar from the records of a pull-down body held in the arena. GUInewmbar
// checks the body's length, measures the texts into the records and counts the titles. Selecting a
// title and opening it are separate steps: openlevel builds a tMenuLevel for the children, and
// closelevels frees levels and repaints what they covered. Pointer and key paths meet in whenof,
// whose WHEN position is returned after closemenu has released the capture and handed back the
// focus.
int32_t menuholds = 1;

namespace {

// A record has 8 leading bytes: flags, the hot letter's place, a word, the next sibling's offset
// as a word, text length and text width. The text follows, then with fAccel a length byte, a width
// byte and the accelerator text. The word at 2 is a WHEN reference with fItem, else the first
// child's offset.
enum : int32_t { fItem = 1, fSeparator = 2, fCheck = 4, fAccel = 8, fTitle = 16, fDisabled = 64 };
// Two pairs with the same values: the first is for capture, the second for state.
enum : int32_t { kFree = 1, kCaptured = 2, kIdle = 1, kOpen = 2 };

struct tRow {
  int32_t y, record;
};

// The rectangle includes its corners and counts in the coordinates of the window field, as do the
// rows' y values. The bar owns the level and its rows; closelevels and bardestroy free them.
struct tMenuLevel {
  int32_t left, top, right, bottom, width, height, count, widest, selected, window;
  int32_t record;  // offset of the title or cascade item whose children it shows
  uint32_t items;  // count tRow entries in the arena, 0 none
  int32_t ownwin;  // 1 when the level has a window of its own
};

struct tMenuBar : tControl {
  uint32_t body;   // arena address of the records' base B
  int32_t length;  // bytes of the body from B on, as checked
  int32_t margin, hifill, size, weight, family, rowh, fill, hitext;
  int32_t barleft, bartop, barright, barbottom, titles;
  // titleleft, titleright and titlerec describe curtitle and must change with it. curlevel is the
  // deepest open level and ptrlevel the one under the pointer; -1 means none, for curtitle too.
  int32_t capture, state, curlevel, ptrlevel, curtitle, titleleft, titleright, titlerec;
  int32_t lastx, lasty;
  uint32_t backfocus;  // the focus to give back on close
  int32_t closing;
  uint32_t levels[kMenuLevels];  // tMenuLevel per open level, 0 none
};

tMenuBar* mb(tControl* o) { return static_cast<tMenuBar*>(o); }
tMenuLevel* lvl(tMenuBar* m, int32_t k) {
  return k >= 0 && k < kMenuLevels ? rtptr<tMenuLevel>(m->levels[k]) : nullptr;
}

// ---- records

// The record at offset off, whole inside the body, or null.
uint8_t* rec(tMenuBar* m, int32_t off) {
  // The body starts with its length word, so 2 is the lowest offset and 0 can mean none. A record
  // at 2 with 4 text bytes ends at 14. With a 6-byte accelerator, the bytes at 14 and 15 must fit
  // before its length is read, and the end becomes 22.
  if (off < 2 || int64_t(off) + 8 > m->length) return nullptr;
  uint8_t* r = rtptr<uint8_t>(m->body) + off;
  int32_t end = off + 8 + r[6];
  if (r[0] & fAccel) {
    if (end + 2 > m->length) return nullptr;
    end += 2 + r[8 + r[6]];
  }
  return end <= m->length ? r : nullptr;
}

// Offsets of a sibling chain from first on. The compiler writes every next
// sibling behind the one before it, so a chain ends at a link that does not
// lead forward: no damaged body walks for ever.
template <class F>
void eachsibling(tMenuBar* m, int32_t first, F f) {
  // The callback ends the walk by returning false. A link from 60 back to 40 fails the test off >
  // prev and ends it too.
  for (int32_t off = first, prev = 0; off > prev;) {
    uint8_t* r = rec(m, off);
    if (!r || !f(off, r)) return;
    prev = off;
    off = getu16(r + 4);
  }
}

int32_t firstchild(tMenuBar* m, int32_t off) {
  uint8_t* r = rec(m, off);
  return r && !(r[0] & fItem) ? getu16(r + 2) : 0;
}

const char* text(uint8_t* r) { return reinterpret_cast<const char*>(r + 8); }
uint8_t* accel(uint8_t* r) { return r[0] & fAccel ? r + 8 + r[6] : nullptr; }

int32_t fold(int32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
// Places count from 1, so place 1 is byte 8. Place 0 or one past the text gives -1, which matches
// no letter.
int32_t hotchar(uint8_t* r) { return r[1] >= 1 && r[1] <= r[6] ? fold(r[8 + r[1] - 1]) : -1; }

// ---- drawing helpers

void selectfont(tMenuBar* m) { GUIsetfont(m->family, m->size, m->weight, 8); }

uint32_t picture(const char* name) {
  uint32_t h = resfindname(kHeadPictures, name);
  return h ? resaddr(kHeadPictures, h) : 0;
}

void drawpicture(const char* name, int32_t x, int32_t y) {
  if (uint32_t p = picture(name)) GUIdrawdib(p, x, y, 0, 0, 1);
}

void underline(const char* t, int32_t hot, int32_t x, int32_t y, int32_t colour) {
  // Spans the hot letter alone, from the width of the letters before it to the width including it.
  int32_t x0 = x + GUItextwidth(t, hot - 1), x1 = x + GUItextwidth(t, hot);
  GUIfillrectabs(x0, y, x1, y + 1, colour);
}

// Text with its hot-key underline: a disabled text is first drawn in 9 one
// pixel off (dx, dy), then in 2.
void drawtext(const char* t, int32_t n, int32_t hot, int32_t x, int32_t y, int32_t w, int32_t h,
              int32_t align, int32_t uly, int32_t colour, bool engraved, int32_t dx) {
  auto once = [&](int32_t c, int32_t ox) {
    GUIsettextcolor(c, 0);
    int32_t tx = x + ox;
    int32_t k = n;
    // tx comes back as the start of the aligned text, which the underline needs.
    GUItextextent(&tx, w, t, &k, align);
    GUItextout(x + ox, y + ox, w, h, t, n, align);
    if (hot >= 1 && hot <= n) underline(t, hot, tx, uly + ox, c);
  };
  if (engraved) {
    once(9, dx);
    once(2, 0);
  } else {
    once(colour, 0);
  }
}

// ---- titles

struct tSpan {
  int32_t left, right, record;
};

// Spans are summed anew on each call. With barleft 0, margin 6 and texts 30 and 40 wide, title 0
// spans 0 to 42 and title 1 spans 42 to 94. Past the last title record is 0 and both edges are the
// last title's end.
tSpan title(tMenuBar* m, int32_t n) {
  tSpan s{m->barleft, m->barleft, 0};
  int32_t i = 0;
  eachsibling(m, 2, [&](int32_t off, uint8_t* r) {
    s.right = s.left + r[7] + 2 * m->margin;
    if (i++ == n) {
      s.record = off;
      return false;
    }
    s.left = s.right;
    return true;
  });
  return s;
}

int32_t titleat(tMenuBar* m, int32_t x, int32_t y) {
  if (y < m->bartop || y > m->barbottom || x < m->barleft || x > m->barright) return -1;
  for (int32_t i = 0; i < m->titles; ++i) {
    tSpan s = title(m, i);
    if (!s.record) return -1;
    // Neighbours share an edge pixel, and the left one gets it because it is tried first.
    if (x >= s.left && x <= s.right) return i;
  }
  return -1;
}

void drawtitle(tMenuBar* m, int32_t n, bool high) {
  tSpan s = title(m, n);
  uint8_t* r = rec(m, s.record);
  if (!r) return;
  if (s.right > m->barright) {
    GUIcliprect(m->barleft, m->bartop, m->barright, m->barbottom, 2);
    s.right = m->barright + 1;
  }
  GUIfillrectabs(s.left + 1, m->bartop + 1, s.right + 1, m->barbottom + 1, high ? m->hifill : m->fill);
  selectfont(m);
  int32_t h = m->barbottom - m->bartop + 1;
  bool off = r[0] & fDisabled;
  drawtext(text(r), r[6], r[1], s.left + m->margin, m->bartop, r[7] + 1, h, 1, m->bartop + h - 4,
           high ? m->hitext : 1, off && !high, -1);
}

// Draws through a paint of the bar's window, unclipped by objects.
struct Paint {
  // Ending the paint in the destructor keeps begin and end paired on early returns.
  explicit Paint(int32_t n) { GUIbeginpaint(n); }
  ~Paint() { GUIendpaint(); }
};

void redrawtitle(tMenuBar* m, int32_t n, bool high) {
  // Lets callers pass curtitle while it is -1.
  if (n < 0) return;
  Paint p(m->window);
  drawtitle(m, n, high);
}

int32_t barpaint(tControl* o) {
  tMenuBar* m = mb(o);
  if (o->visibility != 2) return -1;
  m->barleft = o->left, m->bartop = o->top, m->barbottom = o->bottom;
  tControl* w = ctl(o->parent);
  int32_t limit = w ? w->right - w->border : o->right;
  GUIfillrectabs(o->left, o->top, o->right + 1, o->bottom + 1, m->fill);
  // drawtitle clips at barright, so it holds the window's limit during the loop. Afterwards it
  // shrinks to the end of the last title, so titleat and onbar do not answer over the empty rest
  // of the bar.
  m->barright = limit;
  for (int32_t i = 0; i < m->titles; ++i) {
    tSpan s = title(m, i);
    if (!s.record) break;
    if (s.right > limit) {
      drawtitle(m, i, i == m->curtitle);
      break;
    }
    drawtitle(m, i, i == m->curtitle);
  }
  m->barright = std::min(limit, title(m, m->titles - 1).right);
  return 0;
}

// ---- levels

// Where a window's coordinates start on the desktop.
void winorigin(int32_t n, int32_t* x, int32_t* y) {
  int hw = GUIhwnd(n);
  int px = 0, py = 0;
  if (hw) pwclienttoscreen(hw, px, py);
  *x = px, *y = py;
}

// Offset of a level's rectangle in the bar window's coordinates.
void origin(tMenuBar* m, tMenuLevel* L, int32_t* dx, int32_t* dy) {
  *dx = *dy = 0;
  // A level in the bar's window needs no shift. With its own window at 110, 90 on the desktop and
  // the bar's at 100, 50, the shift is 10, 40.
  if (!L->ownwin) return;
  int32_t wx = 0, wy = 0, bx = 0, by = 0;
  winorigin(L->window, &wx, &wy);
  winorigin(m->window, &bx, &by);
  *dx = wx - bx, *dy = wy - by;
}

tRow* rows(tMenuLevel* L) { return L->items ? rtptr<tRow>(L->items) : nullptr; }

// An item that switches the look carries the check mark while its look is
// in use, whatever its stored flag says: the mark follows the look.
bool checked(tMenuBar* m, uint8_t* r) {
  // The item's reference leads to its action. If that action names no look, the stored flag
  // decides.
  const int32_t ref = getu16(r + 2);
  const int32_t p = (r[0] & fItem) && ref > 0 ? GUIfindevent(ref, m->Level, kWhenClicked) : 0;
  const int32_t look = p > 0 ? GUIactionlook(p, m->Level) : -1;
  return look >= 0 ? look == GUIcurlook() : (r[0] & fCheck) != 0;
}

void drawitem(tMenuBar* m, tMenuLevel* L, int32_t i, bool high) {
  tRow* rw = rows(L);
  if (!rw || i < 0 || i >= L->count) return;
  uint8_t* r = rec(m, rw[i].record);
  if (!r) return;
  int32_t y = rw[i].y;
  GUIfillrectabs(L->left + 2, y + 1, L->right - 1, y + m->rowh + 1, high ? 7 : 10);
  bool off = r[0] & fDisabled;
  if (checked(m, r))
    drawpicture(off ? (high ? "dsmenucheckmark" : "dmenucheckmark") : high ? "smenucheckmark" : "menucheckmark",
                L->left + 6, y + 4);
  selectfont(m);
  int32_t colour = off && high ? 10 : high ? 9 : 1;
  bool engraved = off && !high;
  // 22 pixels are left for the check mark. Accelerators are drawn in a field of widest pixels from
  // the same x, so they line up whatever the item texts are.
  int32_t tx = L->left + 22;
  drawtext(text(r), r[6], r[1], tx, y, L->width, m->rowh, 1, y + m->rowh - 2, colour, engraved, 1);
  if (uint8_t* a = accel(r))
    drawtext(reinterpret_cast<const char*>(a + 2), a[0], 0, tx, y, L->widest, m->rowh, 3, 0, colour, engraved, 1);
  if (!(r[0] & fItem))
    drawpicture(off ? (high ? "dsnextmenu" : "dnextmenu") : high ? "snextmenu" : "nextmenu", L->right - 11, y + 6);
}

void drawlevel(tMenuBar* m, tMenuLevel* L) {
  Paint p(L->window);
  GUIcliprect(L->left, L->top, L->right, L->bottom, 0);
  GUIfillrectabs(L->left, L->top, L->right + 1, L->bottom + 1, 10);
  GUIdrawframe(L->left, L->top, L->right, L->bottom, 5);
  tRow* rw = rows(L);
  for (int32_t i = 0; rw && i < L->count; ++i) {
    drawitem(m, L, i, i == L->selected);
    uint8_t* r = rec(m, rw[i].record);
    if (r && (r[0] & fSeparator)) {
      // The two lines fall in the 8 extra pixels that openlevel leaves under a row with
      // fSeparator.
      int32_t end = rw[i].y + m->rowh;
      GUIfillrectabs(L->left + 4, end + 4, L->right - 3, end + 5, 2);
      GUIfillrectabs(L->left + 4, end + 5, L->right - 3, end + 6, 9);
    }
  }
}

void redrawitem(tMenuBar* m, tMenuLevel* L, int32_t i, bool high) {
  Paint p(L->window);
  drawitem(m, L, i, high);
}

// The window object's tree repainted inside a rectangle of the bar window.
void repaintunder(tMenuBar* m, int32_t l, int32_t t, int32_t r, int32_t b) {
  tScreen* w = GUIwinobj(m->window);
  if (!w) return;
  Paint p(m->window);
  // The update rectangle is replaced for the tree paint and restored, as a paint already under way
  // may still need it.
  int32_t keep[4];
  std::copy(std::begin(wl.upd), std::end(wl.upd), keep);
  wl.upd[0] = l, wl.upd[1] = t, wl.upd[2] = r, wl.upd[3] = b;
  GUIcliprect(l, t, r, b, 0);
  GUIpainttree(w);
  std::copy(keep, keep + 4, wl.upd);
}

void closelevels(tMenuBar* m, int32_t k) {
  if (k < 0) k = 0;
  for (int32_t j = k; j < kMenuLevels; ++j) {
    tMenuLevel* L = lvl(m, j);
    if (!L) continue;
    int32_t dx, dy;
    // The offset must be taken while the level's window still exists.
    origin(m, L, &dx, &dy);
    int32_t l = L->left + dx, t = L->top + dy, r = L->right + dx, b = L->bottom + dy;
    if (L->ownwin) GUIhwnddestroy(L->window);
    // The slot is emptied before the memory is freed and the area repainted, so a paint that looks
    // through the levels no longer finds this one.
    m->levels[j] = 0;
    if (L->items) freemem(rtptr<uint8_t>(L->items));
    freemem(reinterpret_cast<uint8_t*>(L));
    tScreen* w = GUIwinobj(m->window);
    if (w && !(r < w->left || l > w->right || b < w->top || t > w->bottom)) repaintunder(m, l, t, r, b);
  }
  // With levels 0 to 2 open, a k of 1 leaves curlevel at 0 and a k of 0 leaves it at -1.
  m->curlevel = std::min(m->curlevel, k - 1);
  if (m->ptrlevel >= k) m->ptrlevel = -1;
  // The repaint can wipe the edge that the remaining level shared with its cascade, so the frame
  // is drawn again.
  if (tMenuLevel* L = lvl(m, m->curlevel)) {
    Paint p(L->window);
    GUIdrawframe(L->left, L->top, L->right, L->bottom, 5);
  }
}

void capture(tMenuBar* m) {
  // Repeated calls take the capture once; menuholds stays 2 until releasecapture.
  if (m->capture == kCaptured) return;
  GUIcapture(m->window);
  m->capture = kCaptured;
  menuholds = 2;
}

// Opens level k showing the children of the record at off; sel is the item
// selected at first (-1 none).
void openlevel(tMenuBar* m, int32_t k, int32_t off, int32_t sel) {
  if (k < 0 || k >= kMenuLevels) return;
  int32_t first = firstchild(m, off);
  if (!rec(m, off)) return;
  if (lvl(m, k)) closelevels(m, k);
  capture(m);
  tMenuLevel* L = static_cast<tMenuLevel*>(static_cast<void*>(getmem(sizeof(tMenuLevel))));
  if (!L) return;
  *L = tMenuLevel{};
  L->record = off;
  L->window = m->window;
  // Measure the children.
  int32_t seps = 0;
  {
    Paint p(m->window);
    selectfont(m);
    eachsibling(m, first, [&](int32_t, uint8_t* r) {
      int32_t w = r[7];
      // Text 60 and accelerator 30 need 100 pixels with the gap of 10.
      if (uint8_t* a = accel(r)) w += a[1] + 10;
      L->widest = std::max(L->widest, w);
      ++L->count;
      if (r[0] & fSeparator) ++seps;
      return true;
    });
  }
  // The 44 are 22 pixels before the text for the check mark and 22 after it, where the cascade
  // arrow goes. Three rows of 18 with one separator are 6 + 54 + 8 = 68 high.
  L->width = L->widest + 44;
  L->height = 6 + L->count * m->rowh + 8 * seps;
  int32_t x, y;
  tMenuLevel* P = lvl(m, k - 1);
  if (k == 0 || !P) {
    x = m->titleleft + 2, y = m->barbottom + 1;
  } else {
    tRow* pr = rows(P);
    int32_t dx, dy;
    origin(m, P, &dx, &dy);
    // The cascade overlaps its parent by two pixels, so the pointer can cross over without leaving
    // both.
    x = P->right - 1 + dx;
    y = (pr && P->selected >= 0 && P->selected < P->count ? pr[P->selected].y : P->top) + dy;
  }
  // Fit it to the work area.
  int32_t ox = 0, oy = 0, waw = 0, wah = 0;
  winorigin(m->window, &ox, &oy);
  GUIworkarea(&waw, &wah);
  // ox + x is the desktop position. With a work area 800 wide, the window at 100 and a level 150
  // wide at 600, the sum is 850 and a pull-down moves to 550. A cascade flips to its parent's left
  // side, with the same overlap.
  if (ox + x + L->width > waw) {
    if (k == 0) x = waw - ox - L->width;
    else if (P) {
      int32_t dx, dy;
      origin(m, P, &dx, &dy);
      x = P->left + dx + 1 - L->width + 1;
    }
  }
  // A pull-down that is too low goes above the bar; a cascade moves up until it ends just below
  // its parent row.
  if (oy + y + L->height > wah) {
    if (k == 0) y = m->bartop - L->height;
    else y = y + m->rowh + 3 - L->height;
  }
  L->left = x, L->top = y, L->right = x + L->width - 1, L->bottom = y + L->height - 1;
  tScreen* w = GUIwinobj(m->window);
  bool inside = w && L->left >= w->left && L->top >= w->top && L->right <= w->right && L->bottom <= w->bottom;
  // A level reaching outside the bar's window gets its own window, where its rectangle restarts at
  // 0, 0. If none can be opened, it keeps the rectangle found above in the bar's window.
  if (!inside) {
    int32_t n = GUIwinopen(ox + x, oy + y, L->width, L->height, m->window, 3);
    if (n >= 0) {
      GUIwinshow(n, 2);
      L->window = n;
      L->ownwin = 1;
      L->left = L->top = 0, L->right = L->width - 1, L->bottom = L->height - 1;
    }
  }
  // The rows come after the rectangle is final, because their y values start from L->top.
  if (L->count > 0) L->items = rtaddr(getmem(sizeof(tRow) * size_t(L->count)));
  if (tRow* rw = rows(L)) {
    int32_t i = 0, ry = L->top + 1;
    eachsibling(m, first, [&](int32_t roff, uint8_t* r) {
      if (i >= L->count) return false;
      rw[i++] = {ry, roff};
      ry += m->rowh + (r[0] & fSeparator ? 8 : 0);
      return true;
    });
  } else {
    // Without rows the count must be 0 too, so that no index reaches into a missing array.
    L->count = 0;
  }
  L->selected = sel < L->count ? sel : -1;
  // The level is entered here, once its rectangle and rows are complete, so lvl does not hand out
  // a half-built one.
  m->levels[k] = rtaddr(L);
  m->state = kOpen;
  m->curlevel = k;
  drawlevel(m, L);
}

void openpulldown(tMenuBar* m, int32_t sel) {
  tSpan s = title(m, m->curtitle);
  uint8_t* r = rec(m, s.record);
  if (!r || (r[0] & fItem)) return;  // a title with an action opens nothing
  m->titleleft = s.left, m->titleright = s.right, m->titlerec = s.record;
  openlevel(m, 0, s.record, sel);
}

void releasecapture(tMenuBar* m) {
  if (m->capture == kCaptured) GUIcapture(-1);
  m->capture = kFree;
  menuholds = 1;
}

void closemenu(tMenuBar* m) {
  if (m->closing) return;
  // The focus change below can lead back here through barfocusout; closing makes that second call
  // return at once.
  m->closing = 1;
  releasecapture(m);
  closelevels(m, 0);
  // The plain title must be drawn while curtitle still names it.
  redrawtitle(m, m->curtitle, false);
  m->curtitle = -1, m->titlerec = 0, m->state = kIdle, m->curlevel = m->ptrlevel = -1;
  if (fw.tracking == ca(m)) fw.tracking = 0;
  if (fw.focus == ca(m)) {
    tControl* back = ctl(m->backfocus);
    // The focus is not given back to a control in another window.
    if (back && back->window != m->window) back = nullptr;
    fw.holdactions = 1;
    GUIsetfocus(back);
    fw.holdactions = 0;
  }
  m->backfocus = 0;
  m->closing = 0;
}

void takefocus(tMenuBar* m) {
  // Without this test a second call would overwrite backfocus with the bar itself.
  if (fw.focus == ca(m)) return;
  m->backfocus = fw.focus;
  GUIsetfocus(m);
}

void selecttitle(tMenuBar* m, int32_t n) {
  // The title already selected is left alone, with its pull-down. A new one opens with item 0
  // selected if the menu is open; from idle it is just highlighted.
  if (n == m->curtitle || n < 0 || n >= m->titles) return;
  closelevels(m, 0);
  redrawtitle(m, m->curtitle, false);
  m->curtitle = n;
  tSpan s = title(m, n);
  m->titleleft = s.left, m->titleright = s.right, m->titlerec = s.record;
  redrawtitle(m, n, true);
  if (m->state == kOpen) openpulldown(m, 0);
}

void selectitem(tMenuBar* m, int32_t k, int32_t n) {
  tMenuLevel* L = lvl(m, k);
  if (!L) return;
  // Deeper levels belong to the old selection and go first. Level k keeps its rows, so pointers to
  // them stay good.
  closelevels(m, k + 1);
  m->curlevel = k;
  if (L->selected >= 0) redrawitem(m, L, L->selected, false);
  L->selected = n;
  redrawitem(m, L, n, true);
}

uint8_t* selectedrec(tMenuBar* m, tMenuLevel* L) {
  tRow* rw = rows(L);
  return rw && L->selected >= 0 && L->selected < L->count ? rec(m, rw[L->selected].record) : nullptr;
}

// 1 when the selected item of level k has no cascade to open, else 2.
int32_t opencascade(tMenuBar* m, int32_t k) {
  tMenuLevel* L = lvl(m, k);
  uint8_t* r = L ? selectedrec(m, L) : nullptr;
  // Disabled records and an empty selection count as having no cascade. A next level that is
  // already open is kept, and the answer is 2 as well.
  if (!r || (r[0] & (fItem | fDisabled))) return 1;
  if (!lvl(m, k + 1)) openlevel(m, k + 1, rows(L)[L->selected].record, 0);
  return 2;
}

int32_t whenof(tMenuBar* m, uint8_t* r) {
  // Without fItem this word is a child offset. Callers therefore test fItem or come after
  // opencascade has answered 1, where a cascade record can only be a disabled one and stops at the
  // flag test.
  int32_t ref = getu16(r + 2);
  if ((r[0] & fDisabled) || ref <= 0) return 0;
  int32_t p = GUIfindevent(ref, m->Level, kWhenClicked);
  return p > 0 ? p : 0;
}

int32_t choose(tMenuBar* m, int32_t k) {
  tMenuLevel* L = lvl(m, k);
  uint8_t* r = L ? selectedrec(m, L) : nullptr;
  // The position is fetched before closemenu frees the level. 0, as for a disabled item, leaves
  // the menu open.
  int32_t p = r ? whenof(m, r) : 0;
  if (p > 0) closemenu(m);
  return p;
}

bool inlevel(tMenuBar* m, tMenuLevel* L, int32_t x, int32_t y) {
  int32_t dx, dy;
  origin(m, L, &dx, &dy);
  return x >= L->left + dx && x <= L->right + dx && y >= L->top + dy && y <= L->bottom + dy;
}

// Pointer tracking inside the open levels; true when a level took it.
bool trackinlevels(tMenuBar* m, int32_t x, int32_t y) {
  tMenuLevel* C = lvl(m, m->curlevel);
  if (C && !inlevel(m, C, x, y)) {
    uint8_t* r = selectedrec(m, C);
    // An item loses its highlight when the pointer leaves the level; a record with a cascade keeps
    // it.
    if (r && (r[0] & fItem)) {
      redrawitem(m, C, C->selected, false);
      C->selected = -1;
    }
  }
  int32_t k = -1;
  // Levels can overlap, so the search runs on and the deepest match counts.
  for (int32_t j = 0; j < kMenuLevels && lvl(m, j); ++j)
    if (inlevel(m, lvl(m, j), x, y)) k = j;
  m->ptrlevel = k;
  if (k < 0) return false;
  tMenuLevel* L = lvl(m, k);
  int32_t dx, dy;
  origin(m, L, &dx, &dy);
  tRow* rw = rows(L);
  int32_t row = -1;
  // Both ends are excluded: with y 1 and rowh 18, positions 2 to 18 hit the row. The space around
  // a separator hits none.
  for (int32_t i = 0; rw && i < L->count; ++i)
    if (y - dy > rw[i].y && y - dy < rw[i].y + m->rowh) row = i;
  if (row < 0 || (row == L->selected && m->curlevel == k)) return true;
  if (row == L->selected) {
    closelevels(m, k + 1);
    return true;
  }
  selectitem(m, k, row);
  uint8_t* r = selectedrec(m, L);
  // Opened this way a cascade has nothing selected, whereas opencascade asks for item 0.
  if (r && !(r[0] & fItem) && k + 1 < kMenuLevels) openlevel(m, k + 1, rw[row].record, -1);
  return true;
}

// ---- slots

int32_t barmove(tControl* o) {
  tMenuBar* m = mb(o);
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  // A report of the same position is no movement; it would otherwise replace a selection made by
  // keys with the row under the resting pointer.
  if (x == m->lastx && y == m->lasty) return 0;
  m->lastx = x, m->lasty = y;
  if (m->state == kOpen && trackinlevels(m, x, y)) return 0;
  int32_t t = titleat(m, x, y);
  if (t < 0 || t == m->curtitle) return 0;
  // The same steps as in selecttitle, except that the pull-down opens with no item selected.
  closelevels(m, 0);
  redrawtitle(m, m->curtitle, false);
  m->curtitle = t;
  tSpan s = title(m, t);
  m->titleleft = s.left, m->titleright = s.right, m->titlerec = s.record;
  redrawtitle(m, t, true);
  if (m->state == kOpen) openpulldown(m, -1);
  return 0;
}

// A press on a title whose record has an action answers that action.
int32_t titleaction(tMenuBar* m) {
  // titlerec must be current, so selecttitle comes before this.
  uint8_t* r = rec(m, m->titlerec);
  if (!r || !(r[0] & fItem)) return 0;
  int32_t p = whenof(m, r);
  if (p > 0) closemenu(m);
  return p;
}

int32_t bardown(tControl* o) {
  tMenuBar* m = mb(o);
  int32_t t = titleat(m, wndwords.pointerx, wndwords.pointery);
  if (t < 0) return -1;
  m->lastx = wndwords.pointerx, m->lasty = wndwords.pointery;
  takefocus(m);
  // In the open state selecttitle opens a new title with item 0 selected. The openpulldown at the
  // end opens it again with none, and also serves a title that was selected before.
  m->state = kOpen;
  selecttitle(m, t);
  capture(m);
  if (int32_t p = titleaction(m)) return p;
  openpulldown(m, -1);
  return 0;
}

bool onbar(tMenuBar* m) {
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  return y >= m->bartop && y <= m->barbottom && x >= m->barleft && x <= m->barright;
}

int32_t bartrackdown(tControl* o) {
  tMenuBar* m = mb(o);
  if (!onbar(m)) {
    // A press inside a level does nothing yet; the choice is made at the release.
    for (int32_t j = 0; j < kMenuLevels && lvl(m, j); ++j)
      if (inlevel(m, lvl(m, j), wndwords.pointerx, wndwords.pointery)) return 0;
    closemenu(m);
    return -10;
  }
  if (m->state == kOpen) {
    closemenu(m);
    return -1;
  }
  int32_t t = titleat(m, wndwords.pointerx, wndwords.pointery);
  if (t >= 0) selecttitle(m, t);
  capture(m);
  if (int32_t p = titleaction(m)) return p;
  openpulldown(m, -1);
  return 0;
}

int32_t bartrackup(tControl* o) {
  tMenuBar* m = mb(o);
  // A release on the bar keeps the menu open, so one click can open a title and a second one
  // choose.
  if (onbar(m)) return 0;
  for (int32_t j = 0; j < kMenuLevels && lvl(m, j); ++j)
    if (inlevel(m, lvl(m, j), wndwords.pointerx, wndwords.pointery)) {
      if (opencascade(m, j) == 1) return choose(m, j);
      return 0;
    }
  closemenu(m);
  return -1;
}

int32_t barcanfocus(tControl* o) { return o ? 0 : -1; }

// Hot-key search among the children shown by the current level.
int32_t hotsearch(tMenuBar* m, int32_t ch) {
  tMenuLevel* L = lvl(m, m->curlevel);
  if (m->curtitle < 0 || !L) return 0;
  int32_t found = -1, i = 0;
  // The walk has the same order as the one that filled the rows, so found is also a row number.
  eachsibling(m, firstchild(m, L->record), [&](int32_t, uint8_t* r) {
    if (hotchar(r) == fold(ch)) found = i;
    ++i;
    return found < 0;
  });
  if (found < 0) {
    GUIbeep();
    return 0;
  }
  // With no rows, offset 0 is passed and rec refuses it.
  uint8_t* r = rec(m, rows(L) ? rows(L)[found].record : 0);
  if (!r || (r[0] & fDisabled)) return 0;
  if (r[0] & fItem) {
    int32_t p = whenof(m, r);
    if (p > 0) closemenu(m);
    return p;
  }
  int32_t k = m->curlevel;
  selectitem(m, k, found);
  if (k < kMenuLevels - 1 && !lvl(m, k + 1)) openlevel(m, k + 1, rows(L)[found].record, 0);
  return 0;
}

void stepitem(tMenuBar* m, int32_t dir) {
  tMenuLevel* L = lvl(m, m->curlevel);
  if (!L || L->count < 1) return;
  int32_t n = L->selected;
  // Steps wrap: with 3 items, down from 2 gives 0 and up from 0 gives 2. With nothing selected,
  // down gives 0 and up gives 2.
  if (dir < 0) n = n <= 0 ? L->count - 1 : n - 1;
  else n = n < 0 || n >= L->count - 1 ? 0 : n + 1;
  selectitem(m, m->curlevel, n);
}

int32_t barkey(tControl* o) {
  tMenuBar* m = mb(o);
  int32_t cls = 0, ch = 0;
  getkey(&cls, &ch, nullptr);
  switch (cls) {
    case 1: return std::max(hotsearch(m, ch), 0);
    case 2:  // Right
      // Right enters a cascade if there is one to open, else goes to the next title, from the last
      // to the first.
      if (m->curlevel >= 0 && opencascade(m, m->curlevel) == 2) return 0;
      if (m->titles > 0) selecttitle(m, m->curtitle + 1 >= m->titles ? 0 : m->curtitle + 1);
      return 0;
    case 3:  // Left
      // Left closes a cascade before it moves between titles.
      if (m->curlevel >= 1) {
        closelevels(m, m->curlevel);
        return 0;
      }
      if (m->titles > 0) selecttitle(m, m->curtitle <= 0 ? m->titles - 1 : m->curtitle - 1);
      return 0;
    case 16: {  // Enter
      int32_t r = 0;
      // With a title highlighted but closed, Enter runs its action or opens it. In an open level
      // it enters a cascade, or chooses the item if it has none.
      if (m->state == kIdle && m->curtitle >= 0) {
        capture(m);
        m->state = kOpen;
        if (!(r = titleaction(m))) openpulldown(m, 0);
      } else if (m->curlevel >= 0 && opencascade(m, m->curlevel) == 1) {
        r = choose(m, m->curlevel);
      }
      if (m->state == kIdle && fw.tracking == ca(m)) fw.tracking = 0;
      return r;
    }
    case 20:  // Up
      if (m->state != kOpen) {
        if (m->curtitle < 0) selecttitle(m, 0);
        m->state = kOpen;
        // Nothing is selected here, so the step below wraps to the last item.
        openpulldown(m, -1);
      }
      stepitem(m, -1);
      return 0;
    case 21:  // Down
      if (m->state != kOpen) {
        if (m->curtitle < 0) selecttitle(m, 0);
        m->state = kOpen;
        openpulldown(m, 0);
        return 0;
      }
      stepitem(m, 1);
      return 0;
    default: return 0;
  }
}

int32_t barhotkey(tControl* o) {
  tMenuBar* m = mb(o);
  int32_t cls = 0, ch = 0;
  getkey(&cls, &ch, nullptr);
  if (cls != 1) return -1;
  int32_t found = -1, i = 0;
  eachsibling(m, 2, [&](int32_t, uint8_t* r) {
    if (hotchar(r) == fold(ch)) found = i;
    ++i;
    return found < 0;
  });
  if (found < 0) {
    // With no title selected an unknown letter is answered -1; otherwise it beeps and is used up.
    if (m->curtitle < 0) return -1;
    GUIbeep();
    return 0;
  }
  if (found == m->curtitle) return 0;
  if (m->capture != kCaptured) {
    capture(m);
    takefocus(m);
    GUIsetcurobj(m);
  }
  // Must precede selecttitle, which opens the pull-down only in the open state.
  m->state = kOpen;
  selecttitle(m, found);
  return 0;
}

int32_t barfocusout(tControl* o) {
  tMenuBar* m = mb(o);
  // Both tests are needed: after barmenukey a title is highlighted without the capture being held.
  if (m->capture == kCaptured || m->curtitle >= 0) closemenu(m);
  return 0;
}

int32_t barmenukey(tControl* o) {
  tMenuBar* m = mb(o);
  if (m->curtitle >= 0) {
    closemenu(m);
    return -1;
  }
  // The state is idle here, so the first title is highlighted and nothing opens.
  selecttitle(m, 0);
  takefocus(m);
  GUIsetcurobj(m);
  return 0;
}

int32_t bardestroy(tControl* o) {
  tMenuBar* m = mb(o);
  releasecapture(m);
  // Levels are freed here without the repainting that closelevels does.
  for (int32_t j = 0; j < kMenuLevels; ++j) {
    tMenuLevel* L = lvl(m, j);
    if (!L) continue;
    if (L->ownwin) GUIhwnddestroy(L->window);
    if (L->items) freemem(rtptr<uint8_t>(L->items));
    freemem(reinterpret_cast<uint8_t*>(L));
    m->levels[j] = 0;
  }
  return 0;
}

const tClassTable& barclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = barmove;
    c.slot[slLeftDown] = bardown;
    c.slot[slTrackLeftDown] = bartrackdown;
    c.slot[slTrackLeftUp] = bartrackup;
    c.slot[slCanFocus] = barcanfocus;
    c.slot[slFocusIn] = barcanfocus;
    c.slot[slKey] = barkey;
    c.slot[slHotKey] = barhotkey;
    c.slot[slPaint] = barpaint;
    c.slot[slFocusOut] = barfocusout;
    c.slot[slDestroy] = bardestroy;
    c.slot[slCommand] = barmenukey;
    return c;
  }();
  return t;
}

tControl* barfromrecord(uint8_t* wbody, tScreen* win) { return GUInewmbar(getu16(wbody + 11), win); }

}  // namespace

tControl* GUInewmbar(uint32_t handle, tScreen* owner) {
  if (!owner) return nullptr;
  uint32_t dir = resword(handle, kHeadPulldowns);
  uint32_t body = dir ? resaddr(kHeadPulldowns, handle) : 0;
  const uint8_t* b = body ? rtcheck<uint8_t>(body, 2) : nullptr;
  if (!b) {
    traceline("screen: menu bar: the pull-down body is missing");
    return nullptr;
  }
  // dir holds a module level above its low 14 bits and an offset within them: 0x4010 is level 1,
  // offset 16.
  tModuleLevel& lv = curmodules->level[dir >> 14];
  int32_t stored = getu16(lv.bytes() + (dir & 0x3fff) + 4);
  int32_t own = getu16(b);
  tMenuBar* m = static_cast<tMenuBar*>(static_cast<void*>(getmem(sizeof(tMenuBar))));
  if (!m) return nullptr;
  *m = tMenuBar{};
  GUIctlinit(m, int32_t(handle >> 14));
  m->ControlJump = GUIregisterclass(&barclass());
  m->type = 10;
  m->flags = kDockTop;
  m->x = m->y = 0, m->width = 0, m->height = 20;
  m->tabindex = 0, m->tabstop = 1;
  m->visibility = 2, m->enable = 1;
  m->body = body;
  // Records are read only inside both the stored and the body's own length.
  m->length = std::min(own, stored);
  if (own != stored) traceline("screen: menu bar: the pull-down body's length disagrees with its directory entry");
  m->margin = GUIlookbyte(69) ? GUIlookbyte(69) : 6;
  m->hifill = GUIlookbyte(67) ? GUIlookbyte(67) : 7;
  m->size = GUIlookbyte(64) ? GUIlookbyte(64) : 12;
  m->weight = GUIlookbyte(65) ? GUIlookbyte(65) : 5;
  m->family = GUIlookbyte(66) ? GUIlookbyte(66) : 7;
  m->fill = GUIlookbyte(68) ? GUIlookbyte(68) : 10;
  m->hitext = 9;
  m->capture = kFree, m->state = kIdle;
  m->curlevel = m->ptrlevel = m->curtitle = -1;
  m->lastx = m->lasty = -32768;
  // Linking comes first, as the lines below use the bar's rectangle and window.
  GUIlinkobj(m, owner);
  m->barleft = m->left, m->bartop = m->top, m->barbottom = m->bottom, m->barright = m->right;
  {
    Paint p(m->window);
    selectfont(m);
    m->rowh = GUIlineheight() + 4;
    // Records take at least 8 bytes, so 200 bytes hold at most 25 and the budget is 26. The whole
    // recursion shares it, because child links may reach the same records repeatedly.
    int32_t budget = m->length / 8 + 1;
    auto measure = [&](auto&& self, int32_t first, int32_t depth) -> void {
      if (depth >= kMenuLevels + 1) return;
      eachsibling(m, first, [&](int32_t, uint8_t* r) {
        if (budget-- <= 0) return false;
        // Widths are kept in one byte of the record, so wider texts count as 255. Layout reads
        // them from there.
        r[7] = uint8_t(std::min(GUItextwidth(text(r), r[6]), 255));
        if (uint8_t* a = accel(r)) a[1] = uint8_t(std::min(GUItextwidth(reinterpret_cast<char*>(a + 2), a[0]), 255));
        if (depth == 0) ++m->titles;
        if (!(r[0] & fItem)) self(self, getu16(r + 2), depth + 1);
        return true;
      });
    };
    measure(measure, 2, 0);
  }
  // A line height of 0 would leave rows of 4 pixels, so 18 is used instead.
  if (m->rowh < 5) m->rowh = 18;
  return m;
}

void GUImenulevelspaint(int32_t n) {
  for (tControl* o = GUIwalkobj(nullptr); o; o = GUIwalkobj(o)) {
    // mb casts without looking at the type, so the class number has to single out the bars.
    if (o->ControlJump != GUIregisterclass(&barclass())) continue;
    tMenuBar* m = mb(o);
    // Going from outer to inner leaves the deeper level on top where two share a window.
    for (int32_t j = 0; j < kMenuLevels; ++j)
      if (tMenuLevel* L = lvl(m, j); L && L->window == n) drawlevel(m, L);
  }
}

void GUImenubarinstall() { menubarctor = barfromrecord; }

// These queries cast o directly, so it must be null or a menu bar.
int32_t GUImenutitle(tControl* o) { return o ? mb(o)->curtitle : -1; }
int32_t GUImenulevel(tControl* o) { return o ? mb(o)->curlevel : -1; }
int32_t GUImenuchecked(tControl* o, int32_t k, int32_t i) {
  tMenuLevel* L = o ? lvl(mb(o), k) : nullptr;
  tRow* rw = L ? rows(L) : nullptr;
  uint8_t* r = rw && i >= 0 && i < L->count ? rec(mb(o), rw[i].record) : nullptr;
  return r ? checked(mb(o), r) : -1;
}
int32_t GUImenuselected(tControl* o, int32_t k) {
  tMenuLevel* L = o ? lvl(mb(o), k) : nullptr;
  // -2 means no such level, -1 a level with nothing selected.
  return L ? L->selected : -2;
}
int32_t GUImenulevelrect(tControl* o, int32_t k, int32_t* rect) {
  tMenuLevel* L = o ? lvl(mb(o), k) : nullptr;
  if (!L) return -1;
  // The coordinates belong to the returned window, which is not the bar's if the level has its
  // own. rect is untouched when the answer is -1.
  rect[0] = L->left, rect[1] = L->top, rect[2] = L->right, rect[3] = L->bottom;
  return L->window;
}
int32_t GUImenurowy(tControl* o, int32_t k, int32_t i) {
  tMenuLevel* L = o ? lvl(mb(o), k) : nullptr;
  tRow* rw = L ? rows(L) : nullptr;
  return rw && i >= 0 && i < L->count ? rw[i].y : -1;
}
int32_t GUImenurowheight(tControl* o) { return o ? mb(o)->rowh : 0; }
// An n past the last title gives the right end of the last one.
int32_t GUImenutitlex(tControl* o, int32_t n) { return o ? title(mb(o), n).left : 0; }

}  // namespace vendrika
