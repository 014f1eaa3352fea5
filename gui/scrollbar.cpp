/*
 * Builds, draws and runs scroll bars from one set of handlers, with the control's type choosing
 * the axis. Creation fills the bar, links it and computes its metrics; the track and thumb
 * positions found there are what hit testing, stepping and drawing read. A press picks the part
 * under the pointer and keeps it in the bar, and the timer, move and release handlers act on that
 * part until the release clears it. Steps and drags change the value, redraw the track and then
 * call the notify function, whose answer of -1 stops the repeat.
 */
#include "gui/scrollbar.h"

#include <algorithm>
#include <vector>

#include "gui/canvas.h"
#include "gui/resources.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

enum : int32_t { pNone = 1, pBefore = 2, pAfter = 3, pArrow2 = 4, pThumb = 5, pArrow1 = 6 };
constexpr int32_t kMinThumb = 8;

// A number handed out is an index here plus 1. Entries are appended and not removed, so the
// numbers stored in bars stay good.
std::vector<tNotify>& notifiers() {
  static std::vector<tNotify> t;
  return t;
}

int32_t defaultnotify(tScrollBar* b) {
  b->notifyanswer = 0;
  return 0;
}

// A number outside the table, 0 included, gets the default. The function is copied out of the
// table before the call, so it may register others meanwhile. The bar is written to after the
// call, so it must still exist then.
int32_t callnotify(tScrollBar* b) {
  auto& t = notifiers();
  tNotify fn = b->notify >= 1 && size_t(b->notify) <= t.size() ? t[size_t(b->notify) - 1] : defaultnotify;
  return b->notifyanswer = fn(b);
}

bool vertical(const tScrollBar* b) { return b->type == 12; }
int32_t along(const tScrollBar* b) { return vertical(b) ? wndwords.pointery : wndwords.pointerx; }
int32_t lengthof(const tScrollBar* b) { return vertical(b) ? b->fullh : b->fullw; }
// The last value that still shows a full page: range 100 with page 10 gives 91. A page larger than
// the range gives 1.
int32_t maxvalue(const tScrollBar* b) { return std::max(1, int32_t(b->range - float(b->page) + 1.0f)); }

void placethumb(tScrollBar* b) {
  float top = b->range - float(b->page) + 1.0f;
  if (b->value < 2) {
    b->value = 1;
    b->thumbpos = b->trackstart + 1;
  } else if (float(b->value) >= top) {
    b->value = maxvalue(b);
    b->thumbpos = b->trackend - b->thumblen;
  } else {
    b->thumbpos = int32_t(float(b->value - 1) * b->ppv + float(b->trackstart + 1));
  }
}

// Looks at the position along the bar alone: a pointer past either end counts as that end's arrow,
// and one off to the side still hits a part. Use overpart where the side matters.
int32_t partat(tScrollBar* b, int32_t p) {
  if (p <= b->trackstart) return pArrow1;
  if (p >= b->trackend) return pArrow2;
  if (p < b->thumbpos) return pBefore;
  if (p < b->thumbpos + b->thumblen) return pThumb;
  return pAfter;
}

// ---- drawing

void drawarrow(tScrollBar* b, bool first) {
  bool down = (first ? b->arrow1state : b->arrow2state) == 2;
  int32_t l = b->left, t = b->top, r = b->right, bo = b->bottom;
  if (vertical(b)) {
    if (first) bo = b->trackstart;
    else t = b->trackend;
  } else {
    if (first) r = b->trackstart;
    else l = b->trackend;
  }
  GUIdrawframe(l, t, r, bo, down ? 8 : 7);
  // The box inside the frame just drawn, with inclusive edges, hence the + 1 in the fill. It has
  // to be read after GUIdrawframe.
  int32_t il = wl.inner[0], it = wl.inner[1], iw = wl.inner[4], ih = wl.inner[5];
  GUIfillrectabs(il, it, wl.inner[2] + 1, wl.inner[3] + 1, 10);
  uint32_t pic = first ? b->arrow1 : b->arrow2;
  // The picture starts with its width and height, which centre it. A held arrow shifts it one
  // pixel right and down; without a readable picture the button stays blank.
  if (const uint8_t* p = rtcheck<uint8_t>(pic, 4)) {
    int32_t pw = geti16(p), ph = geti16(p + 2), d = down ? 1 : 0;
    GUIdrawdib(pic, il + (iw - pw) / 2 + d, it + (ih - ph) / 2 + d, 0, 0, 1);
  }
}

void drawtrack(tScrollBar* b) {
  int32_t a = b->trackstart + 1, e = b->trackend - 1;  // the track's first and last pixel
  // te is the thumb's last pixel, while the fills take an end one past the last; that is why each
  // fill starts or stops one pixel away from the thumb. A stretch of no pixels is skipped.
  int32_t ts = b->thumbpos, te = b->thumbpos + b->thumblen - 1;
  int32_t cb = b->beforestate == 2 ? 19 : 20, cf = b->afterstate == 2 ? 19 : 20;
  if (vertical(b)) {
    if (ts > a) GUIfillrectabs(b->left, a, b->right + 1, ts, cb);
    GUIdrawframe(b->left, ts, b->right, te, 7);
    if (te < e) GUIfillrectabs(b->left, te + 1, b->right + 1, e + 1, cf);
  } else {
    if (ts > a) GUIfillrectabs(a, b->top, ts, b->bottom + 1, cb);
    GUIdrawframe(ts, b->top, te, b->bottom, 7);
    if (te < e) GUIfillrectabs(te + 1, b->top, e + 1, b->bottom + 1, cf);
  }
  GUIfillrectabs(wl.inner[0], wl.inner[1], wl.inner[2] + 1, wl.inner[3] + 1, 10);
}

// Draws through a fresh paint of the bar's window.
template <typename F>
void drawing(tScrollBar* b, F f) {
  // For a hidden bar f does not run at all, so work placed inside it, such as dragto, is skipped
  // along with the drawing.
  if (b->visibility != 2 || !GUIwinobj(b->window)) return;
  GUIclipobj(b);
  f();
  GUIendpaint();
}
void repainttrack(tScrollBar* b) { drawing(b, [&] { drawtrack(b); }); }
void repaintarrow(tScrollBar* b, bool first) { drawing(b, [&] { drawarrow(b, first); }); }

int32_t sbpaint(tControl* o) {
  tScrollBar* b = static_cast<tScrollBar*>(o);
  if (b->visibility != 2) return -1;
  // The bounds, page, range or value may have changed since the last paint, and the three drawing
  // calls below rely on the positions computed here.
  GUIsbarmetrics(b);
  drawarrow(b, true);
  drawtrack(b);
  drawarrow(b, false);
  return 0;
}

// ---- input

void step(tScrollBar* b) {
  // Paging stops by itself once the thumb arrives under the pointer, since the part there is then
  // pThumb and no longer the pressed one.
  if (partat(b, along(b)) != b->part) return;
  switch (b->part) {
    case pArrow2: b->value += b->line; break;
    case pArrow1: b->value -= b->line; break;
    case pBefore: b->value -= b->page; break;
    case pAfter: b->value += b->page; break;
    default: return;
  }
  // The value may have left its range: 5 less a page of 10 is -5, which becomes 1 here. The notify
  // function therefore sees a valid value, and is called even if an end kept it unchanged.
  placethumb(b);
  repainttrack(b);
  callnotify(b);
}

int32_t sbpress(tControl* o) {
  tScrollBar* b = static_cast<tScrollBar*>(o);
  if (tControl* t = rtcheck<tControl>(b->target)) GUItryfocus(t);
  GUIcapture(b->window);
  b->capture = 2;
  int32_t p = along(b);
  b->part = partat(b, p);
  // A thumb press moves nothing yet and starts no timer. It records the pointer for relative moves
  // and the thumb's place for the snap back in dragto.
  if (b->part == pThumb) {
    b->lastp = p;
    b->dragstart = b->thumbpos;
    b->drag = 2;
    return 0;
  }
  if (b->part == pArrow1 || b->part == pArrow2) {
    (b->part == pArrow1 ? b->arrow1state : b->arrow2state) = 2;
    repaintarrow(b, b->part == pArrow1);
  } else {
    (b->part == pBefore ? b->beforestate : b->afterstate) = 2;
  }
  // The first step comes at once, and the repeat follows after a longer wait: with repeat 50,
  // first 200, then 50. An answer of -1 is used up here, so it does not block the next press.
  step(b);
  if (b->notifyanswer == -1) b->notifyanswer = 0;
  else GUIsettimer(b->window, 4 * b->repeat);
  return 0;
}

// The timer is stopped before the step and set again after it, so a slow notify function can't be
// overtaken by the next tick. A step that did nothing keeps the earlier answer, so ticking goes on
// while the pointer is elsewhere.
int32_t sbtimer(tControl* o) {
  tScrollBar* b = static_cast<tScrollBar*>(o);
  GUIkilltimer(b->window);
  step(b);
  if (b->notifyanswer != -1) GUIsettimer(b->window, b->repeat);
  else b->notifyanswer = 0;
  return 0;
}

void dragto(tScrollBar* b, int32_t p) {
  int32_t x = wndwords.pointerx, y = wndwords.pointery, as = b->arrowsize;
  // The pointer may stray by the bar's own thickness to each side and by an arrow's length past
  // each end before the drag is suspended.
  bool inband = vertical(b) ? x >= b->left - b->fullw && x <= b->right + b->fullw && y >= b->top - as &&
                                  y <= b->bottom + as
                            : x >= b->left - as && x <= b->right + as && y >= b->top - b->fullh &&
                                  y <= b->bottom + b->fullh;
  int32_t pos = b->thumbpos;
  if (inband) {
    // drag is 1 while suspended. On return the thumb's start jumps to the pointer; otherwise it
    // moves by the pointer's travel, provided the last position was on the thumb. After
    // overrunning an end, the thumb thus waits for the pointer to come back to it.
    if (b->drag == 1) {
      b->drag = 2;
      pos = p;
    } else if (b->lastp >= b->thumbpos && b->lastp < b->thumbpos + b->thumblen) {
      pos += p - b->lastp;
    }
  } else {
    pos = b->dragstart;
    b->drag = 1;
  }
  if (pos != b->thumbpos) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    pos = std::clamp(pos, b->trackstart + 1, std::max(b->trackstart + 1, b->trackend - b->thumblen));
    b->thumbpos = pos;
    // With nothing to scroll (0 pixels a value) the value stays 1.
    if (pos == b->trackstart + 1 || b->ppv <= 0.0f) b->value = 1;
    else b->value = std::min(int32_t(float(pos - b->trackstart) / b->ppv) + 1, maxvalue(b));
    // A horizontal thumb has slightly less travel than freetrack says. From 0 to 199 with page 10
    // of 100 it stops at 169, where the division gives 90 instead of 91.
    if (!vertical(b) && pos + b->thumblen >= b->trackend - 1) b->value = maxvalue(b);
    repainttrack(b);
  }
  b->lastp = p;
}

bool overpart(tScrollBar* b, int32_t part) {
  int32_t x = wndwords.pointerx, y = wndwords.pointery, as = b->arrowsize;
  bool across = vertical(b) ? x >= b->left && x <= b->right : y >= b->top && y <= b->bottom;
  int32_t p = along(b);
  int32_t lo = vertical(b) ? b->top : b->left, hi = vertical(b) ? b->bottom : b->right;
  int32_t d = vertical(b) ? 1 : 0;  // the vertical first arrow ends one pixel earlier
  switch (part) {
    case pArrow1: return across && p >= lo && p <= lo + as - d;
    case pArrow2: return across && p >= hi - as + d && p <= hi;
    case pBefore: return across && p > b->trackstart && p < b->thumbpos;
    case pAfter: return across && p >= b->thumbpos + b->thumblen && p < b->trackend;
    default: return false;
  }
}

int32_t sbmove(tControl* o) {
  tScrollBar* b = static_cast<tScrollBar*>(o);
  if (b->part == pThumb) {
    drawing(b, [&] { dragto(b, along(b)); });
    callnotify(b);
    return 0;
  }
  // Without a held part the choice below would fall through to afterstate.
  if (b->part == pNone) return 0;
  bool arrow = b->part == pArrow1 || b->part == pArrow2;
  int32_t& state = b->part == pArrow1 ? b->arrow1state
                   : b->part == pArrow2 ? b->arrow2state
                   : b->part == pBefore ? b->beforestate
                                        : b->afterstate;
  bool over = overpart(b, b->part);
  // Sliding off the held part pauses the repeat and shows it released, but part is kept, so coming
  // back steps at once and goes on at the short interval.
  if (over && state == 1) {
    state = 2;
    if (arrow) repaintarrow(b, b->part == pArrow1);
    step(b);
    if (b->notifyanswer == -1) b->notifyanswer = 0;
    else GUIsettimer(b->window, b->repeat);
  } else if (!over && state == 2) {
    GUIkilltimer(b->window);
    state = 1;
    if (arrow) repaintarrow(b, b->part == pArrow1);
    else repainttrack(b);
  }
  return 0;
}

void releasearrows(tScrollBar* b) {
  bool a1 = b->arrow1state == 2, a2 = b->arrow2state == 2;
  // Cleared before the repaints, because drawarrow picks the look from these states.
  b->arrow1state = b->arrow2state = 1;
  if (a1) repaintarrow(b, true);
  if (a2) repaintarrow(b, false);
}

int32_t sbrelease(tControl* o) {
  tScrollBar* b = static_cast<tScrollBar*>(o);
  GUIkilltimer(b->window);
  GUIcapture(-1);
  b->capture = 1;
  bool held = b->beforestate == 2 || b->afterstate == 2;
  b->beforestate = b->afterstate = 1;
  if (held) repainttrack(b);
  releasearrows(b);
  b->part = pNone;
  b->drag = 1;
  return -1;
}

int32_t sbcancel(tControl* o) {
  tScrollBar* b = static_cast<tScrollBar*>(o);
  GUIkilltimer(b->window);
  if (b->capture == 2) {
    GUIcapture(-1);
    b->capture = 1;
    releasearrows(b);
  }
  return 0;
}

const tClassTable& barclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = sbmove;
    c.slot[slLeftDown] = sbpress;
    // A quick second click arrives as a double click and has to count as another press.
    c.slot[slLeftDouble] = sbpress;
    c.slot[slTrackLeftUp] = sbrelease;
    c.slot[slTimer] = sbtimer;
    c.slot[slPaint] = sbpaint;
    c.slot[slFocusOut] = sbcancel;
    return c;
  }();
  return t;
}

tScrollBar* construct(uint8_t* r, tControl* parent, int32_t kind) {
  tScrollBar* b = static_cast<tScrollBar*>(getmem(sizeof(tScrollBar)));
  if (!b) return nullptr;
  *b = tScrollBar{};
  GUIctlinit(b, parent ? parent->Level : 0);
  b->ControlJump = GUIregisterclass(&barclass());
  b->type = kind;
  b->flags = geti16(r + 1);
  b->x = geti16(r + 3), b->y = geti16(r + 5), b->width = geti16(r + 7), b->height = geti16(r + 9);
  b->arrow1 = resaddrof(kHeadPictures, r + 11);
  b->arrow2 = resaddrof(kHeadPictures, r + 13);
  b->line = geti32(r + 15), b->page = geti32(r + 19), b->range = float(geti32(r + 23));
  // The reference leads to a word holding the control's address. It is read once, so later changes
  // to that word don't reach the bar.
  if (uint32_t ref = refaddr(r + 27); const int32_t* v = rtcheck<int32_t>(ref)) b->target = uint32_t(*v);
  b->visibility = parent && parent->visibility == 1 ? 1 : r[31] == 1 ? 1 : 2;
  b->enable = 1;
  b->tabindex = 0;
  b->arrowsize = 16;
  b->part = pNone;
  b->repeat = 50;
  b->arrow1state = b->arrow2state = b->capture = b->afterstate = b->beforestate = b->drag = 1;
  b->value = 1;
  GUIlinkobj(b, parent);
  // Comes after the link and the initial value, since it works from the edges and full sizes, not
  // from the x, y, width and height stored above.
  GUIsbarmetrics(b);
  return b;
}

// Packs its arguments into a record so that both ways of making a bar share construct. Positions
// and sizes are cut to 16 bits; notify has no place in the record and is set afterwards.
tScrollBar* makebar(int32_t kind, const char* a1, const char* a2, tControl* parent, int32_t x, int32_t y, int32_t w,
                    int32_t h, int32_t line, int32_t page, int32_t range, int32_t notify) {
  uint8_t rec[60] = {};
  rec[0] = uint8_t(kind);
  putu16(rec + 3, uint16_t(x)), putu16(rec + 5, uint16_t(y)), putu16(rec + 7, uint16_t(w)), putu16(rec + 9, uint16_t(h));
  putu16(rec + 11, uint16_t(resfindname(kHeadPictures, a1)));
  putu16(rec + 13, uint16_t(resfindname(kHeadPictures, a2)));
  putu32(rec + 15, uint32_t(line)), putu32(rec + 19, uint32_t(page)), putu32(rec + 23, uint32_t(range));
  rec[31] = 2;
  tScrollBar* b = construct(rec, parent, kind);
  if (b) b->notify = notify;
  return b;
}

}  // namespace

int32_t GUInotifyfunction(tNotify fn) {
  if (!fn) return 0;
  auto& t = notifiers();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == fn) return int32_t(i + 1);
  t.push_back(fn);
  return int32_t(t.size());
}

void GUIsbarmetrics(tScrollBar* b) {
  int32_t as = b->arrowsize, len = lengthof(b);
  if (vertical(b)) {
    // The vertical track starts and ends one pixel closer to the edges than the horizontal one;
    // overpart's d allows for this.
    b->trackstart = b->top + as - 1;
    b->trackend = b->bottom - as + 1;
  } else {
    b->trackstart = b->left + as;
    b->trackend = b->right - as;
  }
  // An unusable page or range makes both 1, which leaves a single value and nothing to scroll.
  if (b->page < 1 || b->range < 1.0f) b->page = 1, b->range = 1.0f;
  float inner = float(len - 2 * as);
  // Page 10 of 100 on a length of 200 with arrows of 16 gives 0.1 * 168 = 16 pixels, or 14 when
  // horizontal. Small shares are raised to 8 so the thumb can still be grabbed.
  b->thumblen = std::max(kMinThumb, int32_t(float(b->page) / b->range * inner) - (vertical(b) ? 0 : 2));
  // A page beyond the range still gives a thumb no longer than the track.
  b->thumblen = std::min(b->thumblen, std::max(kMinThumb, len - 2 * as));
  b->freetrack = inner - float(b->thumblen);
  // A page that covers the whole range leaves nothing to scroll: 0 pixels a
  // value rather than a division by 0.
  b->ppv = b->range > float(b->page) ? b->freetrack / (b->range - float(b->page)) : 0.0f;
  placethumb(b);
}

// Answers 34 even when no bar could be made.
int32_t GUIvsbarcreate(uint8_t* r, tControl* parent) {
  construct(r, parent, 12);
  return 34;
}
int32_t GUIhsbarcreate(uint8_t* r, tControl* parent) {
  construct(r, parent, 13);
  return 34;
}

tScrollBar* GUImakevsbar(tControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t line, int32_t page,
                         int32_t range, int32_t notify) {
  return makebar(12, "uparrow", "dnarrow", parent, x, y, w, h, line, page, range, notify);
}
tScrollBar* GUImakehsbar(tControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t line, int32_t page,
                         int32_t range, int32_t notify) {
  return makebar(13, "lfarrow", "rgarrow", parent, x, y, w, h, line, page, range, notify);
}

}  // namespace vendrika
