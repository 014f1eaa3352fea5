// Command windows: the screen object of a session's text screen, its class
// table, and the screen layer's side of the session hooks. The object names
// its session by table index (-1 the main session), never by pointer, so a
// session freed while its window closes is simply not found.
#include "gui/cmdwin.h"

#include "gui/canvas.h"
#include "gui/resources.h"
#include "gui/screen.h"
#include "gui/sessions.h"
#include "gui/startup.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "textui/console.h"
#include "textui/textwin.h"

namespace vendrika {

namespace {

constexpr int32_t kMainIndex = -1;

tSession* sessionat(int32_t index) {
  if (index == kMainIndex) return &sessions.main;
  return index >= 0 && index < sessions.count ? sessions.table[index] : nullptr;
}

int32_t indexof(const tSession* s) {
  if (s == &sessions.main) return kMainIndex;
  for (int32_t i = 0; i < sessions.count; ++i)
    if (sessions.table[i] == s) return i;
  return -2;
}

tSession* sessionof(tControl* o) { return o ? sessionat(o->dataref) : nullptr; }

void makecurrent(tSession* s, tControl* o) {
  if (!s || !s->state || sessions.current == s) return;
  sessionswitch(s);
  activeconsole().originx = o->left;
  activeconsole().originy = o->top;
  GUIsetfocus(o);
}

void showcaret(tSession* s) {
  if (!s || !s->state || sessions.current != s) return;
  ttycursor(s->caretmode);
  ttygoto(s->curcol, s->currow);
}

// What a RUN printed while it read its program file reached the cells only:
// draw it once the event is done, if the session is still there.
void paintafter(int32_t index, tSession* s) {
  if (sessionat(index) != s || !s->state || sessions.current != s) return;
  if (activeconsole().unpainted) scrrepaint();
}

// Delivers an event with the pointer turned into a text cell.
int32_t cellevent(tControl* o, int32_t event) {
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  if (x < o->left || x > o->right || y < o->top || y > o->bottom) return -1;
  int32_t cw = startup.cellw > 0 ? startup.cellw : 8, ch = startup.cellh > 0 ? startup.cellh : 12;
  wndwords.pointerx = (x - o->left) / cw;
  wndwords.pointery = (y - o->top) / ch;
  sessions.pendingevent = event;
  tSession* s = sessionof(o);
  int32_t index = o->dataref;
  sessionevent();
  paintafter(index, s);
  wndwords.pointerx = x, wndwords.pointery = y;
  return 0;
}

int32_t mousemove(tControl* o) { return cellevent(o, kEventCellMove); }
int32_t slot3(tControl* o) { return cellevent(o, kEventCellPress); }

int32_t buttondown(tControl* o) {
  tSession* s = sessionof(o);
  if (!s || !s->state) return -1;
  if (sessions.current != s) makecurrent(s, o);
  showcaret(s);
  return 0;
}

int32_t iscurrent(tControl* o) { return sessionof(o) == sessions.current ? 0 : -1; }

int32_t key(tControl* o) {
  tSession* s = sessionof(o);
  if (!s || !s->state) return -1;
  makecurrent(s, o);
  int32_t ev = keycode();
  sessions.pendingevent = ev;
  if (ev == 0) return 0;
  int32_t index = o->dataref;
  for (int32_t n = std::max(1, wndwords.keyrepeat); n > 0; --n) {
    sessions.pendingevent = ev;
    sessionevent();
    // The event may have ended the session and closed its window.
    if (sessionat(index) != s || !s->state) break;
  }
  paintafter(index, s);
  return 0;
}

int32_t refresh(tControl* o) {
  tSession* s = sessionof(o);
  if (!s || !s->state) return 0;
  tSession* running = sessions.current;
  if (!running || running == s || !running->state) {
    makecurrent(s, o);
    scrrepaint();
    return 0;
  }
  // A repaint may come while another session runs (a window its action
  // closed uncovered this one): the window is painted from its own session,
  // and the running one is made current again, so the rest of its statement
  // never runs on this session's state.
  sessionswitch(s);
  activeconsole().originx = o->left;
  activeconsole().originy = o->top;
  scrrepaint();
  sessionswitch(running);
  return 0;
}

int32_t caret(tControl* o) {
  showcaret(sessionof(o));
  return 0;
}

int32_t destroy(tControl* o) {
  tSession* s = sessionof(o);
  o->dataref = -2;
  if (s && s != &sessions.main) sessionclose(s);
  return 0;
}

const tClassTable& cmdclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = mousemove;
    c.slot[slLeftDown] = buttondown;
    c.slot[slTrackLeftDown] = slot3;
    c.slot[slCanFocus] = iscurrent;
    c.slot[slKey] = key;
    c.slot[slPaint] = refresh;
    c.slot[slFocusIn] = caret;
    c.slot[slDestroy] = destroy;
    return c;
  }();
  return t;
}

// The session objects by table index (+1; 0 the main session).
uint32_t objects[kSessionSlots + 1] = {};

uint32_t& objectslot(const tSession* s) {
  static uint32_t none = 0;
  int32_t i = indexof(s);
  if (i < kMainIndex) return none = 0;
  return objects[i + 1];
}

tControl* objectof(const tSession* s) {
  tControl* o = ctl(objectslot(s));
  // A slot whose object has been freed no longer names this session.
  return o && o->ControlJump == GUIcmdclass() && sessionof(o) == s ? o : nullptr;
}

}  // namespace

uint32_t GUIcmdclass() { return GUIregisterclass(&cmdclass()); }

tControl* GUIcmdobject(const tSession* s) { return objectof(s); }

int32_t GUIbuildcmdscreen(tSession* s) {
  uint32_t h = resfindname(kHeadScreens, "scrnkalvirocmd");
  if (!h || !s->state) return 0;
  tScreen* w = GUIscreenbuild(h, 0, GUIfirstwin());
  if (!w) return 0;
  tControl* o = static_cast<tControl*>(getmem(sizeof(tControl)));
  if (!o) return 0;
  GUIctlinit(o, s->slot);
  o->ControlJump = GUIcmdclass();
  o->type = kTypeSession;
  o->dataref = indexof(s);
  o->enable = 1;
  GUIlinkobj(o, w);
  objectslot(s) = ca(o);
  // The console fills the object, at most 132 x 60 cells.
  tConsole& c = s->state->console;
  consoleattach(c, w->window, o->fullw - 1, o->fullh - 1);
  c.originx = o->left;
  c.originy = o->top;
  consolesize(c, o->fullw - 1 + c.originx, o->fullh - 1 + c.originy);
  c.curtextwin = c.consolewin;
  return w->window;
}

void GUIinstallsessionhooks() {
  sessionscreen.buildcmdscreen = GUIbuildcmdscreen;
  sessionscreen.setfocus = [](tSession* s) {
    if (tControl* o = objectof(s)) GUIsetfocus(o);
  };
  sessionscreen.showcaret = showcaret;
  sessionscreen.hidecaret = [] { ttycursor(0); };
  sessionscreen.closecurq = GUIclosecurq;
}

void GUIcmdreset() {
  for (uint32_t& o : objects) o = 0;
}

}  // namespace vendrika
