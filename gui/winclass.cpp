// The window class: construction from a window record, default filling,
// painting with the title bar, destroy and help, the run-time record
// builders, and the frame interaction (moving, resizing, title parts).
#include <algorithm>
#include <cstring>

#include "compiler/modarea.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/resources.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "platform/clock.h"

namespace vendrika {

namespace {

// Fills the Attr entries still zero when GUIinheritdefaults does not inherit. Entries 2 and 8 are
// the title bar colours, 2 for an inactive window and 7 for an active one. Entries 13 to 17
// default to 0, so those options stay off unless the record sets them.
constexpr int32_t kAttrDefaults[18] = {2, 10, 2, 10, 5, 1, 7, 10, 7, 8, 9, 5, 14, 0, 0, 0, 0, 0};
// Within this many pixels of a corner, a border edge sizes both directions instead of one.
constexpr int32_t kCorner = 20;
constexpr uint32_t kDragTimer = 995;
// Serves both as the drag timer's period and as the least gap between two moves in dragstep.
constexpr int64_t kDragStepMs = 100;

// Glyph words of the look for the title parts.
enum : int32_t { gSys = 22, gMin = 26, gMax = 28, gClose = 30, gRestore = 70, gRoll = 72, gUnroll = 77 };

// The glyph's first two bytes hold its signed width. An unreadable glyph or a negative width
// counts as 0, so the title layout still works.
int32_t glyphwidth(int32_t word) {
  const uint8_t* p = rtcheck<uint8_t>(GUIlookglyph(word), 4);
  return p ? std::max<int32_t>(0, geti16(p)) : 0;
}

void drawglyph(int32_t word, int32_t x, int32_t y) {
  if (uint32_t g = GUIlookglyph(word)) GUIdrawdib(g, x, y, 0, 0, 1);
}

// One value serves all windows. While it is set GUIframedrawtitle returns at once, so it must be
// cleared before a title can be redrawn normally.
int32_t pressedzone = 0;  // the title part drawn pressed, 0 none

int32_t glyphof(tScreen* w, int32_t zone) {
  switch (zone) {
    case 11: return gSys;
    case 12: return w->WinState & wsMin ? gRestore : gMin;
    case 13: return w->WinState & wsMax ? gRestore : gMax;
    case 14: return gClose;
    case 15: return w->WinState & wsRolled ? gUnroll : gRoll;
    default: return 0;
  }
}

// The pressed picture is the glyph word after the normal one: 26 becomes 27 for minimise, 70
// becomes 71 for restore. Only zones 12 to 15 are meant here, as whatever is not 12, 13 or 14 is
// drawn at RollLeft.
void drawpart(tScreen* w, int32_t zone, bool pressed) {
  int32_t left = zone == 12 ? w->MinLeft : zone == 13 ? w->MaxLeft : zone == 14 ? w->CloseLeft : w->RollLeft;
  GUIclipobj(w);
  drawglyph(glyphof(w, zone) + (pressed ? 1 : 0), left, w->TitleTop + 2);
  GUIendpaint();
}

int32_t paint(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  if (w->fullw <= 1 || w->fullh <= 1) return -1;
  // Colour 17 means no fill. right and bottom are inclusive, hence the added 1.
  if (w->BackColour != 17) GUIfillrectabs(w->left, w->top, w->right + 1, w->bottom + 1, w->BackColour);
  if (w->framestyle != 1) {
    // A maximized window gets no frame and a zero border. With frame style 1 the border keeps the
    // value set at creation.
    w->border = w->WinState == wsMax ? 0 : GUIdrawframe(w->left, w->top, w->right, w->bottom, w->framestyle);
  }
  // The part positions worked out here are what GUIframehittest and GUIframedrawtitle read later,
  // so a change of size or buttons takes effect on the title only after a paint.
  if (w->TitleButtons) {
    int32_t b = w->border;
    w->TextLeft = w->left + b, w->TitleTop = w->top + b, w->TextRight = w->right - b;
    w->TitleBottom = w->top + b + GUIlookbyte(49) - 1;
    if (w->TitleButtons & tbSys) {
      w->SysBoxLeft = w->left + b + 2;
      w->SysBoxRight = w->SysBoxLeft + glyphwidth(gSys);
      w->TextLeft = w->SysBoxRight;
    }
    // Parts are laid out from the right edge inward, r being the next free column. With r 196 and
    // glyphs 16 wide, close takes 179 to 196, maximise 161 to 176, minimise 145 to 160 and roll
    // 111 to 128, which leaves 110 as the right end of the caption.
    int32_t r = w->right - b;
    if (w->TitleButtons & tbClose) {
      int32_t g = glyphwidth(gClose);
      w->CloseRight = r, w->CloseLeft = r - g - 1, r = w->CloseLeft - 3;
    }
    if (w->TitleButtons & tbMax) {
      int32_t g = glyphwidth(gMax);
      w->MaxRight = r, w->MaxLeft = r - g + 1, r = w->MaxLeft - 1;
    }
    if (w->TitleButtons & tbMin) {
      int32_t g = glyphwidth(gMin);
      w->MinRight = r, w->MinLeft = r - g + 1, r = w->MinLeft - 1;
    }
    if (w->TitleButtons & tbRoll) {
      int32_t g = glyphwidth(gRoll);
      w->RollRight = r - g, w->RollLeft = r - 2 * g - 1, r = w->RollLeft - 1;
    }
    w->TextRight = r;
    // Must follow the layout above, since the title is drawn from those fields.
    GUIframedrawtitle(w->window);
  }
  canvas.bkindex = w->BackColour;
  return 0;
}

// Runs the window's clicked event, if it has one and actions are switched on. The action's result
// is dropped and the answer is 0 either way.
int32_t destroy(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  if (w->When && actionswitch == 1) {
    int32_t p = GUIfindevent(w->When, w->Level, kWhenClicked);
    if (p >= 1) GUIrunaction(p, w->Level);
  }
  return 0;
}

// Only answers the number of the help event, or -1 for none. Unlike destroy, it does not run the
// action itself.
int32_t help(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  int32_t p = w->When ? GUIfindevent(w->When, w->Level, kWhenHelp) : 0;
  return p > 0 ? p : -1;
}

// ---- frame interaction

int32_t sizecursor(int32_t zone) {
  // Opposite edges and opposite corners share a cursor. The answer 0 makes pointermove fall back
  // to the window's own cursor.
  switch (zone) {
    case 3: case 5: return 6;
    case 4: case 6: return 5;
    case 7: case 10: return 8;
    case 8: case 9: return 7;
    default: return 0;
  }
}

void screenpointer(int32_t* x, int32_t* y) { GUIcursorpos(x, y); }

// The band's edges: what lay under each is kept in a memory bitmap and put
// back when the band moves or goes, so the desktop is left as it was.
int32_t strips[4] = {-1, -1, -1, -1};
int32_t stripat[4][2] = {};

// Returns at once when no band is up, so callers need not check. A strip whose slot is negative is
// skipped, and the saved pixels go back before the band's window is destroyed.
void bandclose() {
  if (!wl.bandshown) return;
  GUIbeginpaint(wl.bandshown);
  for (int i = 3; i >= 0; --i) {
    if (strips[i] < 0) continue;
    GUIblitslot(strips[i], stripat[i][0], stripat[i][1]);
    GUIbitmapfree(strips[i]);
    strips[i] = -1;
  }
  GUIendpaint();
  GUIhwnddestroy(wl.bandshown);
  wl.bandshown = 0;
}

// Replaces the band already shown, so at most one exists. If the window cannot be opened,
// wl.bandshown stays 0; pointermove then stops tracking and leftup resizes nothing.
void bandshow() {
  bandclose();
  int32_t owner = wl.active >= 0 ? wl.active : 0;
  int32_t w = wl.band[2] - wl.band[0] + 1, h = wl.band[3] - wl.band[1] + 1;
  int32_t n = GUIwinopen(wl.band[0], wl.band[1], w, h, owner, 5);
  if (n < 0) return;
  wl.bandshown = n;
  GUIbeginpaint(n);
  // Left, top, right and bottom strips as x, y, width, height. They are 4 pixels thick to cover
  // the four nested outlines drawn below, and all are saved before the first outline is drawn.
  const int32_t geo[4][4] = {{0, 0, 4, h}, {0, 0, w, 4}, {w - 4, 0, 4, h}, {0, h - 4, w, 4}};
  for (int i = 0; i < 4; ++i) {
    strips[i] = GUIbitmapnew(geo[i][2], geo[i][3]);
    stripat[i][0] = geo[i][0], stripat[i][1] = geo[i][1];
    GUIsavetoslot(strips[i], geo[i][0], geo[i][1]);
  }
  GUIdotrect(0, 0, w - 1, h - 1, 17, 1);
  for (int32_t i = 1; i <= 3; ++i) GUIdotrect(i, i, w - 1 - i, h - 1 - i, 17, 12);
  GUIendpaint();
}

}  // namespace

// Zones: 1 inside, 2 title, 3 left, 4 top, 5 right, 6 bottom, 7 top right, 8 top left, 9 bottom
// right, 10 bottom left, 11 system box, 12 minimise, 13 maximise, 14 close, 15 roll. Edges are
// tested first, so the top four rows of a sizable window resize rather than drag.
int32_t GUIframehittest(tScreen* w, int32_t x, int32_t y) {
  if ((w->WinFlags & wfBorder) && !(w->WinState & (wsRolled | wsMax))) {
    // In a window from 0,0 to 199,99 the point 2,10 gives 8, as 10 is below 20, while 2,50 gives
    // 3.
    if (x <= w->left + 3) return y < w->top + kCorner ? 8 : y > w->bottom - kCorner ? 10 : 3;
    if (y <= w->top + 3) return x < w->left + kCorner ? 8 : x > w->right - kCorner ? 7 : 4;
    if (x >= w->right - 3) return y < w->top + kCorner ? 7 : y > w->bottom - kCorner ? 9 : 5;
    if (y >= w->bottom - 3) return x < w->left + kCorner ? 10 : x > w->right - kCorner ? 9 : 6;
  }
  if (!w->TitleButtons || y > w->TitleBottom || x < 1) return 1;
  auto in = [&](int32_t bit, int32_t l, int32_t r) { return (w->TitleButtons & bit) && x >= l && x <= r; };
  if (in(tbSys, w->SysBoxLeft, w->SysBoxRight)) return 11;
  if (in(tbMin, w->MinLeft, w->MinRight)) return 12;
  if (in(tbMax, w->MaxLeft, w->MaxRight)) return 13;
  if (in(tbClose, w->CloseLeft, w->CloseRight)) return 14;
  if (in(tbRoll, w->RollLeft, w->RollRight)) return 15;
  // Without wfTitle the bar counts as inside, so it cannot be dragged, though its buttons still
  // answer.
  return w->WinFlags & wfTitle ? 2 : 1;
}

namespace {

// Works by the zone leftdown stored: with none it only picks a cursor, on a button it tracks
// whether the pointer is still over it, on an edge it moves the band. Title dragging is left to
// the timer.
int32_t pointermove(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  int32_t px = wndwords.pointerx, py = wndwords.pointery;
  if (!w->PressZone) {
    int32_t c = (w->WinFlags & wfNoNative) ? 0 : sizecursor(GUIframehittest(w, px, py));
    GUIsetcursor(c ? c : w->cursor);
    return 0;
  }
  if (w->PressZone >= 12 && w->PressZone <= 15) {
    bool on = GUIframehittest(w, px, py) == w->PressZone;
    // Redraws only when the pointer enters or leaves the button. Leaving clears pressedzone, and
    // leftup then takes no action for a release outside.
    if (on != (pressedzone != 0)) {
      drawpart(w, w->PressZone, on);
      pressedzone = on ? w->PressZone : 0;
    }
    return 0;
  }
  if (w->PressZone >= 3 && w->PressZone <= 10 && !(w->WinState & wsMax) && wl.bandshown) {
    int32_t sx, sy;
    screenpointer(&sx, &sy);
    int32_t z = w->PressZone, ox = wl.dragx, oy = wl.dragy, client = w->ClientRect[3] - w->ClientRect[1];
    int32_t nb[4] = {wl.band[0], wl.band[1], wl.band[2], wl.band[3]};
    // The top or bottom edge may not move inward by the client height or more. With a client
    // height of 80 and a press at y 100, the top edge follows down to 179 and ignores 180.
    if ((z == 4 || z == 8 || z == 7) && !(sy > oy && sy - oy >= client)) nb[1] = sy;
    if ((z == 6 || z == 10 || z == 9) && !(sy < oy && oy - sy >= client)) nb[3] = sy;
    // Widening is unrestricted; narrowing must leave more than kMinWinWidth. With fullw 200, a
    // press at 50 and the pointer at 90, the left edge would leave 160.
    if ((z == 3 || z == 8 || z == 10) && (sx <= ox || w->fullw + ox - sx > kMinWinWidth)) nb[0] = sx;
    if ((z == 5 || z == 7 || z == 9) && (sx >= ox || w->fullw + sx - ox > kMinWinWidth)) nb[2] = sx;
    // Redraws the band only if an edge really moved, since each redraw closes and reopens its
    // window.
    if (std::memcmp(nb, wl.band, sizeof nb) != 0) {
      std::memcpy(wl.band, nb, sizeof nb);
      bandshow();
    }
  }
  return 0;
}

int32_t hoverslot(tControl* o) {
  // Hovering means no button is held, so a leftover press is dropped and pointermove only sets the
  // cursor.
  static_cast<tScreen*>(o)->PressZone = 0;
  pointermove(o);
  return -1;
}

void dragstep(int32_t window, int32_t) {
  int32_t sx, sy;
  screenpointer(&sx, &sy);
  int64_t now = int64_t(clockms());
  // The window follows the pointer at most once per step interval, however
  // often the timer fires.
  if (now - wl.dragtime < kDragStepMs) return;
  // A resting pointer does not restart the interval, so the next movement is followed on the first
  // tick that sees it.
  if (sx == wl.dragx && sy == wl.dragy) return;
  wl.dragtime = now;
  GUIwinmove(window, sx - wl.dragx, sy - wl.dragy);
  // The origin moves along with the window, so each step applies only the movement since the last
  // one. Ticks skipped above leave it alone and lose no distance.
  wl.dragx = sx, wl.dragy = sy;
}

int32_t leftdown(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  if (w->WinFlags & wfNoNative) return -1;
  // Capture keeps moves and the release coming to this window when the pointer leaves it. leftup
  // gives it back.
  GUIcapture(w->window);
  int32_t z = GUIframehittest(w, wndwords.pointerx, wndwords.pointery);
  w->PressZone = z;
  if (z == 2 && !(w->WinState & wsMax)) {
    screenpointer(&wl.dragx, &wl.dragy);
    wl.dragtime = int64_t(clockms());
    wl.dragzone = w->window;
    GUIsettimerid(w->window, int(kDragStepMs), int32_t(kDragTimer), dragstep);
  } else if (z >= 3 && z <= 10) {
    screenpointer(&wl.dragx, &wl.dragy);
    const tWindowEntry& e = wl.entry[w->window];
    // The band is kept in screen coordinates, so the window's position is added to its own
    // zero-based rectangle.
    wl.band[0] = w->left + e.x, wl.band[1] = w->top + e.y;
    wl.band[2] = w->right + e.x, wl.band[3] = w->bottom + e.y;
    if (w->WindowKind == 2) {
      tControl* p = ctl(w->parent);
      if (p && p->window >= 0 && p->window < 100) {
        const tWindowEntry& pe = wl.entry[p->window];
        for (int i = 0; i < 4; ++i) wl.band[i] += i % 2 ? pe.y : pe.x;
      }
    }
    bandshow();
  } else if (z >= 12 && z <= 15) {
    drawpart(w, z, true);
    pressedzone = z;
  }
  return 0;
}

// Ends whatever leftdown began. The zone and window number are copied and the press state cleared
// first, because the actions below may hide, resize or close the window.
int32_t leftup(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  GUIcapture(-1);
  if (w->WinFlags & wfNoNative) return -1;
  int32_t n = w->window, z = w->PressZone, result = -1;
  w->PressZone = 0;
  bool banded = wl.bandshown != 0;
  bandclose();
  // Still set only if the button was released over the part it was pressed on. It is cleared
  // before the action so that titles can be drawn again.
  if (pressedzone) {
    pressedzone = 0;
    drawpart(w, z, false);
    switch (z) {
      case 12: w->WinState & wsMin ? GUIwinreset(n) : GUIwinhide(n); break;
      case 13: w->WinState & wsMax ? GUIwinreset(n) : GUIwinmaximize(n); break;
      case 14: {
        int32_t p = w->When ? GUIfindevent(w->When, w->Level, kWhenLeftClicked) : 0;
        // A left-click event takes the place of closing: its number is returned and the window is
        // not closed here.
        if (p > 0) return p;
        GUIwinclose(n, 1);
        return -1;
      }
      case 15: GUIwinrollup(n); break;
      default: break;
    }
    return -1;
  }
  int32_t sx, sy;
  screenpointer(&sx, &sy);
  // During sizing the drag origin stays at the press point, so these are the whole distances
  // moved.
  int32_t dx = sx - wl.dragx, dy = sy - wl.dragy;
  if (z == 2) {
    GUIkilltimerid(n, int32_t(kDragTimer));
    wl.dragzone = 0;
    return -1;
  }
  if (!banded || z < 3 || z > 10) return result;
  bool changed = false;
  // GUIwinresizew is given positive amounts to shrink and GUIwinresizeh positive amounts to grow,
  // hence the differing signs. Moving the left or top edge also shifts the window by the amount
  // the call returns: dx of -10 passes -10, and if -10 comes back x drops by 10.
  auto leftedge = [&] {
    if (dx) wl.entry[n].x += GUIwinresizew(n, dx, 3), changed = true;
  };
  auto topedge = [&] {
    if (dy) wl.entry[n].y -= GUIwinresizeh(n, -dy, 4), changed = true;
  };
  auto rightedge = [&] {
    if (dx) GUIwinresizew(n, -dx, 5), changed = true;
  };
  auto bottomedge = [&] {
    if (dy) GUIwinresizeh(n, dy, 6), changed = true;
  };
  switch (z) {
    case 3: leftedge(); break;
    case 4: topedge(); break;
    case 5: rightedge(); break;
    case 6: bottomedge(); break;
    case 7: topedge(), rightedge(); break;
    case 8: topedge(), leftedge(); break;
    case 9: bottomedge(), rightedge(); break;
    case 10: leftedge(), bottomedge(); break;
    default: break;
  }
  // Done once after both edges of a corner, so the window is not redrawn twice.
  if (changed) {
    GUIwinsyncpos(n);
    GUIwinredraw(n);
  }
  return result;
}

// Acts only on the system box, where it closes the window as the close button does, with the same
// event taking precedence.
int32_t doubleclick(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  if (w->WinFlags & wfNoNative) return -1;
  if (GUIframehittest(w, wndwords.pointerx, wndwords.pointery) != 11) return -1;
  int32_t p = w->When ? GUIfindevent(w->When, w->Level, kWhenLeftClicked) : 0;
  if (p > 0) return p;
  GUIwinclose(w->window, 1);
  return -1;
}

// On focus loss a press is abandoned without its action: the drag timer stops, the band goes and
// the button is drawn up again.
int32_t cancel(tControl* o) {
  tScreen* w = static_cast<tScreen*>(o);
  if (wl.dragzone == w->window) GUIkilltimerid(w->window, int32_t(kDragTimer)), wl.dragzone = 0;
  bandclose();
  if (pressedzone) drawpart(w, pressedzone, false), pressedzone = 0;
  w->PressZone = 0;
  return 0;
}

// Built on first use and kept for the whole run, so the registered address stays valid. Presses
// and double clicks use the same routine whether tracked or not.
const tClassTable& windowclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slHover] = hoverslot;
    c.slot[slTrackMove] = pointermove;
    c.slot[slLeftDown] = leftdown;
    c.slot[slTrackLeftDown] = leftdown;
    c.slot[slTrackLeftUp] = leftup;
    c.slot[slLeftDouble] = doubleclick;
    c.slot[slTrackLeftDouble] = doubleclick;
    c.slot[slPaint] = paint;
    c.slot[slFocusOut] = cancel;
    c.slot[slDestroy] = destroy;
    c.slot[slHelp] = help;
    return c;
  }();
  return t;
}

}  // namespace

uint32_t GUIwindowclass() { return GUIregisterclass(&windowclass()); }

void GUIframedrawtitle(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w || !w->TitleButtons || pressedzone) return;
  bool modalopen = false;
  // The walk down the window order stops after 100 steps, so a looped chain cannot hang it.
  for (int32_t k = wl.zhead, s = 0; k >= 0 && s < 100; k = wl.entry[k].znext, ++s)
    if (tScreen* m = GUIwinobj(k); m && (m->WinFlags & wfModal)) modalopen = true;
  tScreen* head = GUIwinobj(wl.zhead);
  bool topmodal = head == w && (w->WinFlags & wfModal);
  // The active colour goes to the active window, to a modal window on top, and to window 0 while a
  // modal one is open.
  int32_t colour = n == wl.active || topmodal || (n == 0 && modalopen) ? w->Attr[8] : w->Attr[2];
  int32_t b = w->WinState == wsMax ? 0 : w->border;
  GUIclipobj(w);
  GUIfillrectabs(w->left + b, w->TitleTop, w->right - b + 1, w->TitleBottom + 1, colour);
  if (w->TitleButtons & tbSys) drawglyph(gSys, w->SysBoxLeft, w->TitleTop + 1);
  const uint8_t* c = rtcheck<uint8_t>(w->Caption, 1);
  // The caption is a length byte followed by its characters. Both must be readable; an empty
  // caption leaves just the coloured bar.
  if (c && *c && rtvalid(w->Caption + 1, *c)) {
    GUIsetpen(1);
    GUIsetfont(5, 14, 8, 0);
    GUIsettextcolor(9, 0);
    GUItextout(w->TextLeft + 4, w->TitleTop, w->TextRight - w->TextLeft - 4, GUIlookbyte(49),
               reinterpret_cast<const char*>(c + 1), *c, w->TitleAlign);
  }
  if (w->TitleButtons & tbRoll) drawglyph(glyphof(w, 15), w->RollLeft, w->TitleTop + 2);
  if (w->TitleButtons & tbMin) drawglyph(glyphof(w, 12), w->MinLeft, w->TitleTop + 2);
  if (w->TitleButtons & tbMax) drawglyph(glyphof(w, 13), w->MaxLeft, w->TitleTop + 2);
  if (w->TitleButtons & tbClose) drawglyph(gClose, w->CloseLeft, w->TitleTop + 2);
  GUIendpaint();
}

// Zero means not set. A window without title buttons takes missing values from its parent, while
// one with them ignores the parent and uses the fixed defaults. TitleButtons must therefore be
// settled before the call.
void GUIinheritdefaults(tScreen* w, tControl* parent) {
  tScreen* p = asscreen(parent);
  if (parent && !w->TitleButtons) {
    // A parent's enable of 2 or visibility of 1 overrides the child's own setting.
    if (parent->enable == 2) w->enable = 2;
    else if (!w->enable) w->enable = 1;
    if (parent->visibility == 1) w->visibility = 1;
    else if (!w->visibility) w->visibility = 2;
    if (p) {
      if (!w->BackColour) w->BackColour = p->BackColour;
      // Entries 13 to 17 are options of the single window, such as its type in 17, and are not
      // inherited.
      for (int i = 0; i <= 12; ++i)
        if (!w->Attr[i]) w->Attr[i] = p->Attr[i];
    }
  } else {
    if (!w->enable) w->enable = 1;
    if (!w->visibility) w->visibility = 2;
    if (!w->BackColour) w->BackColour = 10;
    for (int i = 0; i < 18; ++i)
      if (!w->Attr[i]) w->Attr[i] = kAttrDefaults[i];
  }
  // GUIsetsubtreestate changes enable but not this copy, so recfromobj can still hand on the
  // setting made at creation.
  w->EnableCopy = w->enable;
}

// Turns a window record into a linked screen object, with a native window unless wfNoNative is
// set. Answers null when memory or the native window cannot be had.
tScreen* GUIframecreate(uint8_t* rec, tControl* parent, int32_t placement, int32_t level) {
  tScreen* w = static_cast<tScreen*>(getmem(sizeof(tScreen)));
  if (!w) return nullptr;
  std::memset(w, 0, sizeof *w);
  GUIctlinit(w, level);
  w->ControlJump = GUIwindowclass();
  w->x = geti16(rec + 3), w->y = geti16(rec + 5), w->width = geti16(rec + 7), w->height = geti16(rec + 9);
  w->type = kTypeGroup;
  w->framestyle = w->FrameCopy = rec[22];
  w->enable = rec[26];
  w->visibility = rec[45];
  w->BackColour = rec[21];
  w->Caption = resitemaddr(level, rec + 23);
  w->WindowKind = rec[25];
  for (int i = 0; i < 18; ++i) w->Attr[i] = rec[27 + i];
  w->When = getu16(rec + 46);
  w->TitleAlign = GUIlookbyte(42);
  w->WinState = wsNormal;
  w->Entry = -1;
  w->ParentWin = parent ? parent->window : -1;
  if (w->WindowKind == 2) w->WinFlags = wfInside;
  // A set value other than -1 replaces WinFlags entirely, while orbits are only added. frame
  // applies when the record asks for style 1.
  struct TypeRow {
    int32_t set, orbits, buttons, frame;
  };
  static const TypeRow types[7] = {
      {-1, 0, 0, 0},
      {3, 0, 0, 0},
      {-1, wfChildChain, 0, 0},
      {-1, wfTitle, tbClose | tbCaption, 4},
      {-1, wfTitle | wfBorder, tbMin | tbMax | tbSys | tbClose | tbCaption, 3},
      {-1, wfTitle | wfBorder | wfType5, tbMin | tbMax | tbSys | tbClose | tbRoll | tbCaption, 3},
      {0x44, 0, 0, 0},
  };
  // Attr[17] is record byte 27 + 17 = 44, the byte the record builders below fill with a type.
  // Values outside 1 to 6 add no flags or buttons.
  int32_t type = w->Attr[17];
  if (type >= 1 && type <= 6) {
    const TypeRow& t = types[type];
    w->WinFlags = t.set >= 0 ? t.set : w->WinFlags | t.orbits;
    w->TitleButtons = t.buttons;
    if (t.frame && w->framestyle == 1) w->framestyle = t.frame;
  }
  GUIinheritdefaults(w, parent);
  // These options come after the type row because they take away what it granted: 13 the title
  // dragging, 16 the sizing border and maximise button.
  if (w->Attr[13] == 1) w->WinFlags &= ~wfTitle;
  if (w->Attr[16] == 1) w->WinFlags &= ~wfBorder, w->TitleButtons &= ~tbMax;
  // A negative position asks for centring: a width of 400 in a work area of 1000 gives x 300.
  if (w->x < 0 || w->y < 0) {
    int32_t ww = 0, wh = 0;
    GUIworkarea(&ww, &wh);
    if (w->x < 0) w->x = (ww - w->width) / 2;
    if (w->y < 0) w->y = (wh - w->height) / 2;
  }
  if (!parent) {
    int32_t ww = 0, wh = 0;
    GUIworkarea(&ww, &wh);
    // A size below 1 is relative to the work area: -100 in 1000 gives 900.
    if (w->width < 1) w->width += ww;
    if (w->height < 1) w->height += wh;
    wl.lastgeom[0] = w->x, wl.lastgeom[1] = w->y, wl.lastgeom[2] = w->width, wl.lastgeom[3] = w->height;
  }
  w->flags = placement;
  // Bit 0 makes the window modal, which forces a native window and removes the minimise button.
  if (getu16(rec + 19) & 1) {
    w->WinFlags = (w->WinFlags & ~wfNoNative) | wfModal;
    w->TitleButtons &= ~tbMin;
  }
  if (!(w->WinFlags & wfInside)) w->flags |= kPlaceFree;
  else if (!(w->WinFlags & wfNoNative)) w->flags |= kNotChild;
  if (!parent) {
    // A top-level window is placed by its own record, not over the main
    // window's rectangle.
    GUIlinkobj(w, nullptr);
    w->left = w->x, w->top = w->y, w->fullw = w->width, w->fullh = w->height;
    w->right = w->left + w->fullw - 1, w->bottom = w->top + w->fullh - 1;
  } else {
    GUIlinkobj(w, parent);
  }
  if (!(w->WinFlags & wfNoNative)) {
    int32_t n;
    if (parent) {
      n = GUIwinnative(w, parent->window);
      if (n < 0) {
        // The object is already linked to the parent, so it has to be taken down as a tree rather
        // than just dropped.
        GUIdestroytree(w, false, false);
        return nullptr;
      }
      wl.entry[n].x = w->left, wl.entry[n].y = w->top;
      // A native window has its own origin: the entry keeps the position and the rectangle becomes
      // zero-based, so 50 to 249 turns into 0 to 199. right and bottom must change before left and
      // top are cleared.
      w->right -= w->left, w->bottom -= w->top;
      w->left = w->top = 0;
      int32_t pw = parent->window;
      w->parent = 0;
      if ((w->WinFlags & (wfInside | wfChildChain)) && pw >= 0 && pw < 100) {
        // Appends the window at the end of the parent's chain, stopping early if it is already
        // there.
        int32_t k = pw;
        while (wl.entry[k].nextchild >= 0 && wl.entry[k].nextchild != n) k = wl.entry[k].nextchild;
        wl.entry[k].nextchild = n;
      }
    } else {
      n = 0;
      wl.entry[0] = tWindowEntry{};
      wl.entry[0].x = w->left, wl.entry[0].y = w->top;
      w->right -= w->left, w->bottom -= w->top;
      w->left = w->top = 0;
    }
    w->window = n;
    wl.entry[n].object = ca(w);
    // Inside windows are kept out of the window order.
    if (!(w->WinFlags & wfInside)) GUIpushwin(n);
    w->Entry = n;
  }
  // The client area excludes border and title. With border 3 and title height 20, a window of 200
  // by 100 at 0,0 has the client 3,23 to 196,96.
  w->border = GUIbordwidth(w->framestyle);
  w->ClientRect[0] = w->left + w->border, w->ClientRect[1] = w->top + w->border;
  w->ClientRect[2] = w->right - w->border, w->ClientRect[3] = w->bottom - w->border;
  if (w->TitleButtons) w->ClientRect[1] += GUIlookbyte(49);
  return w;
}

// Sets visibility when which is 1, otherwise enable, overwriting whatever each object below had.
// Only groups are descended into.
void GUIsetsubtreestate(tControl* o, int32_t which, int32_t value) {
  (which == 1 ? o->visibility : o->enable) = value;
  if (o->type != kTypeGroup) return;
  for (tControl* c = ctl(o->child); c; c = ctl(c->next)) GUIsetsubtreestate(c, which, value);
}

namespace {
// One record shared by the builders below. Each refills it, so its contents last only until the
// next recfromobj.
uint8_t scratch[60];

// Writes the offsets GUIframecreate reads. Only Attr 0 to 12 are copied, so the new window does
// not take over the source's type or options.
void recfromobj(tControl* o) {
  std::memset(scratch, 0, sizeof scratch);
  scratch[0] = 255;
  scratch[26] = uint8_t(o->enable);
  scratch[45] = uint8_t(o->visibility);
  if (tScreen* s = asscreen(o)) {
    scratch[21] = uint8_t(s->BackColour);
    scratch[26] = uint8_t(s->EnableCopy);
    for (int i = 0; i <= 12; ++i) scratch[27 + i] = uint8_t(s->Attr[i]);
  }
}

void putrect(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Stored as 16 bits and read back signed, so a negative position or size survives: -1 is written
  // as 65535 and read as -1.
  putu16(scratch + 3, uint16_t(x)), putu16(scratch + 5, uint16_t(y));
  putu16(scratch + 7, uint16_t(w)), putu16(scratch + 9, uint16_t(h));
}
}  // namespace

int32_t GUImakewindow(int32_t n, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h) {
  tScreen* o = GUIwinobj(n);
  if (!o) return -1;
  recfromobj(o);
  scratch[21] = 9;
  putrect(x, y, w, h);
  scratch[44] = uint8_t(type);
  tScreen* made = GUIframecreate(scratch, o, 0, o->Level);
  return made ? made->window : -1;
}

tScreen* GUImakesubwindow(tControl* o, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style) {
  recfromobj(o);
  putrect(x, y, w, h);
  scratch[22] = uint8_t(style);
  scratch[44] = 1;
  // Numbering restarts at 0 and is not put back, unlike in GUImakepopup.
  build.nextnumber = 0;
  return GUIframecreate(scratch, o, 0, o->Level);
}

tScreen* GUImakepopup(tControl* panel, int32_t x, int32_t y, int32_t w, int32_t h) {
  recfromobj(panel);
  putrect(x, y, w, h);
  scratch[21] = 9;
  scratch[22] = 2;
  // Type 6 has no title buttons, so the popup inherits colours and state from the panel.
  scratch[44] = 6;
  int32_t number = build.nextnumber;
  tScreen* made = GUIframecreate(scratch, panel, 0, panel->Level);
  // Put back so that the popup does not disturb the numbering of controls built after it.
  build.nextnumber = number;
  return made;
}

// Wraps a control in a panel that takes over its place, frame style and docking; the control then
// fills the inside. The control is changed only once the panel exists.
tScreen* GUImakeframe(tControl* control, tControl* parent, int32_t background) {
  recfromobj(parent);
  putrect(control->x, control->y, control->width, control->height);
  scratch[21] = uint8_t(background);
  scratch[22] = uint8_t(control->framestyle);
  scratch[44] = 1;
  int32_t number = build.nextnumber;
  // The two masked flags are left out because GUIframecreate decides them for the panel itself.
  tScreen* panel = GUIframecreate(scratch, parent, control->flags & ~(kPlaceFree | kNotChild), parent->Level);
  if (!panel) return nullptr;
  int32_t b2 = 2 * panel->border;
  control->x = control->y = 0;
  // With a border of 3, a width of 100 becomes 94 and a width of 5 becomes 0. Widths below 1 are
  // kept as they are.
  control->width = control->width > b2 ? control->width - b2 : control->width < 1 ? control->width : 0;
  control->height = control->height > b2 ? control->height - b2 : control->height < 1 ? control->height : 0;
  // The panel draws the frame now, so the control must not draw a second one.
  control->framestyle = 1;
  control->flags &= ~(kDockLeft | kDockTop | kDockRight | kDockBottom);
  build.nextnumber = number;
  GUIlinkobj(control, panel);
  return panel;
}

}  // namespace vendrika
