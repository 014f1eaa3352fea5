/*
 * Opens the designer in two stages and then serves its canvas through callbacks. A canvas control
 * is allocated and given its class, the design screen is built and linked to it, the first paint
 * is done at once, and the project manager screen is built over the design screen. Later, tracking
 * and painting reach the two GUIdesign functions through the class slots, and both find the
 * rectangle to work on through the canvas's DesignScreen.
 */
#include "devtools/designer.h"

#include <string>

#include "compiler/modarea.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/resources.h"
#include "gui/wndproc.h"
#include "interp/workarea.h"
#include "platform/trace.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// An arena address, not a pointer; it changes only once a new canvas has its design screen.
uint32_t current = 0;

constexpr int32_t kSilver = 10, kGrey = 2;

int32_t taken(tControl*) { return 0; }

// The table is filled on the first call and is static, so the address given to GUIregisterclass
// stays valid.
const tClassTable& designclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = GUIdesignhit;
    for (int32_t s : {slLeftDown, slTrackLeftDown, slTrackLeftUp, slTrackLeftDouble, slTimer, slDestroy})
      c.slot[s] = taken;
    c.slot[slPaint] = GUIdesignpaint;
    return c;
  }();
  return t;
}

tScreen* designscreen(tControl* o) {
  const tDesignCanvas* c = static_cast<const tDesignCanvas*>(o);
  return c && c->DesignScreen ? asscreen(ctl(c->DesignScreen)) : nullptr;
}

// A message number that is already set is kept, so a more exact one left by a failing call is not
// overwritten. Returning 0 lets callers refuse in a single return statement.
uint32_t refuse(int32_t n, const char* why) {
  traceline(std::string("designer: ") + why);
  if (curwork && msg() == 0) setmsg(n);
  return 0;
}

}  // namespace

tDesignCanvas* designcanvas() { return current ? rtptr<tDesignCanvas>(current) : nullptr; }

int32_t GUIdesignhit(tControl* o) {
  const tScreen* s = designscreen(o);
  if (!s || static_cast<tDesignCanvas*>(o)->DesignActive <= 0) return -1;
  const int32_t x = wndwords.pointerx, y = wndwords.pointery;
  // ClientRect holds left, top, right, bottom; a pointer exactly on any of the four edges still
  // counts as inside.
  const int32_t* r = s->ClientRect;
  return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3] ? 0 : -1;
}

int32_t GUIdesignpaint(tControl* o) {
  const tScreen* s = designscreen(o);
  if (!s) return 0;
  const int32_t left = s->ClientRect[0], top = s->ClientRect[1], right = s->ClientRect[2], bottom = s->ClientRect[3];
  const int32_t sx = GUIlookbyte(0), sy = GUIlookbyte(1);
  // The client rectangle is inclusive; the fill takes its far edges too.
  GUIfillrectabs(left, top, right + 1, bottom + 1, kSilver);
  GUIsetpen(kGrey);
  // A step of 0 draws no lines in its direction (stepping by it would never end).
  if (sx > 0)
    for (int32_t x = left + sx; x <= right; x += sx) {
      GUImoveto(x, top);
      GUIlineto(x, bottom);
    }
  if (sy <= 0) return 0;
  for (int32_t y = top + sy; y <= bottom; y += sy) {
    GUIsetpixel(left, y, kGrey);
    if (sx <= 0) {
      GUImoveto(left + 1, y);
      GUIlineto(right + 1, y);
      continue;
    }
    // Each crossing with a vertical line stays silver.
    for (int32_t x = left; x != right;) {
      // With left 0, right 20 and sx 8, strokes start at 1 and 9, pixels 8 and 16 turn silver
      // again, and next becomes 24, so the last stroke runs from 17 to 21. If a crossing falls
      // exactly on right, x equals right and the loop ends there.
      const int32_t next = x + sx;
      GUImoveto(x + 1, y);
      if (next > right) {
        GUIlineto(right + 1, y);
        break;
      }
      GUIlineto(next, y);
      GUIsetpixel(next, y, kSilver);
      x = next;
    }
  }
  return 0;
}

uint32_t opendesigner() {
  const uint32_t design = resfindname(kHeadScreens, "scrnkalvirodesign");
  if (!design) return refuse(kMsgNoDesignScreen, "the design screen scrnkalvirodesign is not loaded");
  tDesignCanvas* c = static_cast<tDesignCanvas*>(getmem(sizeof(tDesignCanvas)));
  if (!c) return refuse(kMsgNoCanvas, "no memory for the design canvas");
  GUIctlinit(c, int32_t(design >> 14));
  c->ControlJump = GUIregisterclass(&designclass());
  // Set here, so tracking goes on inside the design area.
  c->DesignActive = 1;
  // No placement and no size: the canvas fills its parent's layout area.
  c->flags = 0;
  c->x = c->y = c->width = c->height = 0;
  // Built before current is set: on failure the canvas can simply be freed, and an earlier canvas
  // stays the current one.
  tScreen* screen = GUIscreenbuild(design, 0, GUIcurwin());
  if (!screen) {
    freemem(c);
    return refuse(kMsgNoCanvas, "the design screen scrnkalvirodesign could not be built");
  }
  current = rtaddr(c);
  // Must be set before the paint below, which draws nothing while the canvas has no screen.
  c->DesignScreen = ca(screen);
  GUIlinkobj(c, screen);
  GUIbeginpaint(c->window);
  GUIdesignpaint(c);
  GUIendpaint();
  const uint32_t manager = resfindname(kHeadScreens, "scrnprojectmanager");
  if (!manager) return refuse(kMsgNoProjectScreen, "the project manager screen scrnprojectmanager is not loaded");
  tScreen* pm = GUIscreenbuild(manager, 0, screen);
  if (!pm) return refuse(kMsgNoCanvas, "the project manager screen scrnprojectmanager could not be built");
  return ca(pm);
}

}  // namespace vendrika
