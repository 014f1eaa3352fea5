// The set-selection screens: the expression machine's set-selection
// operation with form 99 opens the application's screen "scrnselectset",
// which keeps the set being selected in an object of its own, and over it
// "scrnsetsselect". The operation does not wait: what the screens do is the
// business of their controls.
#include "gui/selectset.h"

#include "compiler/modarea.h"
#include "gui/resources.h"
#include "gui/screen.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// The selection object: the screen it belongs to, the set, a spare word.
// It is the first screen's last child, so it goes with that screen's tree.
struct tSelectSet : tControl {
  uint32_t screen;
  int32_t set;
  int32_t spare;
};

int32_t handled(tControl*) { return 0; }

const tClassTable& selectclass() {
  static const tClassTable t = [] {
    tClassTable c;
    for (int32_t s : {slTrackMove, slLeftDown, slTrackLeftDown, slTrackLeftUp, slPaint, slDestroy}) c.slot[s] = handled;
    return c;
  }();
  return t;
}

}  // namespace

uint32_t selectsetscreen(int32_t set) {
  uint32_t first = resfindname(kHeadScreens, "scrnselectset");
  if (!first) {
    setmsg(kMsgNoScreen);
    return 0;
  }
  tScreen* s = GUIscreenbuild(first, 0, GUIcurwin());
  if (!s) {
    if (!msg()) setmsg(kMsgNoScreen);
    return 0;
  }
  auto* o = static_cast<tSelectSet*>(getmem(sizeof(tSelectSet)));
  if (!o) {
    setmsg(kMsgNoScreen);
    return 0;
  }
  GUIctlinit(o, int32_t(first >> 14));
  o->ControlJump = GUIregisterclass(&selectclass());
  o->type = kTypeSession;
  o->flags = kNoHit;
  o->screen = ca(s);
  o->set = set;
  o->spare = 0;
  GUIlinkobj(o, s);
  // Without the second screen the first stays open, and the failure is said.
  uint32_t second = resfindname(kHeadScreens, "scrnsetsselect");
  if (!second) {
    setmsg(kMsgNoScreen);
    return 0;
  }
  tScreen* t = GUIscreenbuild(second, 0, s);
  if (!t && !msg()) setmsg(kMsgNoScreen);
  return ca(t);
}

int32_t selectsetof(const tControl* screen) {
  for (tControl* c = screen ? ctl(screen->child) : nullptr; c; c = ctl(c->next))
    if (c->ControlJump == GUIregisterclass(&selectclass())) return static_cast<tSelectSet*>(c)->set;
  return 0;
}

}  // namespace vendrika
