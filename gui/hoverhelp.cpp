// Hover help: a small box with a control's help text, shown after the
// pointer rests on the control (1 s, or 0.3 s soon after another tip), kept
// 6 s, and the pixels under it put back when it goes. Timers 998 (show),
// 997 (hide) and 996 (end of the short delay) of window 0 pace it.
#include <algorithm>

#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/windows.h"
#include "runtime/arena.h"

namespace vendrika {

tHover hover;

namespace {

constexpr int32_t kShowTimer = 998, kHideTimer = 997, kQuietTimer = 996;
constexpr int32_t kLongDelay = 1000, kShortDelay = 300, kShowFor = 6000, kQuietFor = 6000;

void arm(int32_t id, int32_t ms) {
  GUIsettimerid(0, ms, id, [](int32_t, int32_t t) { GUItiptimer(t); });
  hover.armed[kShowTimer - id] = true;
}
void disarm(int32_t id) {
  if (!hover.armed[kShowTimer - id]) return;
  GUIkilltimerid(0, id);
  hover.armed[kShowTimer - id] = false;
}

void hide() {
  if (hover.slot < 0) return;
  // The window may be gone: then there is nothing to put back.
  if (GUIhwnd(hover.window)) {
    GUIbeginpaint(hover.window);
    GUIcliprect(0, 0, 32767, 32767, 0);
    GUIblitslot(hover.slot, hover.x, hover.y);
    GUIendpaint();
  }
  GUIbitmapfree(hover.slot);
  hover.slot = -1;
}

bool show() {
  tControl* o = ctl(hover.object);
  tScreen* w = o ? GUIwinobj(o->window) : nullptr;
  const uint8_t* text = o ? rtcheck<uint8_t>(GUIcontroltip(o), 1) : nullptr;
  if (!w || o->window != wl.active || !text || !rtcheck<uint8_t>(GUIcontroltip(o), uint32_t(text[0]) + 1)) {
    GUItipcancel();
    return false;
  }
  GUIbeginpaint(o->window);
  GUIcliprect(0, 0, 32767, 32767, 0);
  GUIsetfont(7, 9, 4, 8);
  const char* chars = reinterpret_cast<const char*>(text + 1);
  int32_t bw = GUItextwidth(chars, text[0]) + 12, bh = GUIlineheight() + 4;
  int32_t x = o->left, y = o->bottom + 2;
  if (y + bh - 1 > w->bottom) y = std::max(o->top - bh - 2, w->top + 2);
  if (x + bw - 1 > w->right) x = std::max(w->right - bw - 4, w->left + 2);
  int32_t slot = GUIbitmapnew(bw, bh);
  if (slot < 0) {
    GUIendpaint();
    return false;
  }
  GUIsavetoslot(slot, x, y);
  hover.slot = slot, hover.x = x, hover.y = y, hover.window = o->window;
  GUIfillrectabs(x, y, x + bw, y + bh, 18);
  GUIrectline(x, y, x + bw - 1, y + bh - 1, 1);
  GUIsettextcolor(1, 0);
  GUItextout(x, y + 2, bw, bh - 4, chars, text[0], 2);
  GUIendpaint();
  return true;
}

}  // namespace

void GUItipstart(tControl* o) {
  if (!o || ca(o) == hover.object || o->window != wl.active) return;
  hover.object = ca(o);
  hide();
  disarm(kShowTimer), disarm(kHideTimer), disarm(kQuietTimer);
  arm(kShowTimer, hover.phase == 2 ? kLongDelay : kShortDelay);
}

void GUItipcancel() {
  if (hover.armed[0]) disarm(kShowTimer), arm(kQuietTimer, kQuietFor);
  if (hover.armed[1]) disarm(kHideTimer), arm(kQuietTimer, kQuietFor);
  hide();
  hover.object = 0;
}

void GUItiptimer(int32_t id) {
  disarm(id);
  if (id == kShowTimer) {
    hide();
    if (show()) {
      hover.phase = 1;
      arm(kHideTimer, kShowFor);
    }
  } else if (id == kHideTimer) {
    hide();
    arm(kQuietTimer, kQuietFor);
  } else if (id == kQuietTimer) {
    hover.phase = 2;
  }
}

void GUItipforget(tControl* o) {
  tControl* t = ctl(hover.object);
  if (!t) return;
  // The tip object, or the window it lives in, is going.
  if (t == o || (o->type == kTypeGroup && !o->parent && o->window == t->window)) GUItipcancel();
}

void GUItipreset() {
  for (int32_t id : {kShowTimer, kHideTimer, kQuietTimer}) disarm(id);
  if (hover.slot >= 0) GUIbitmapfree(hover.slot);
  hover = tHover{};
}

}  // namespace vendrika
