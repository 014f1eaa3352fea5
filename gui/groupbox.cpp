// The group box (a frame with its caption on the top line) and the message
// hook (an invisible control that answers one user-range window message).
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/resources.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// Builds and runs two small controls from fixed-length records: a captioned frame that paints
// itself, and an unseen hook that turns a matching window message into an action. Each constructor
// fills its structure, registers a class table with a single handler and links the control to its
// parent. The frame works from values settled at construction, while the hook keeps the parameters
// of the last message it accepted for the accessors at the end.
struct tGroupBox : tControl {
  int32_t fill, text, frame, size, weight, family, align;
  uint32_t caption;
  uint32_t tip;
};

int32_t gbpaint(tControl* o) {
  if (o->visibility != 2) return -1;
  tGroupBox* g = static_cast<tGroupBox*>(o);
  GUIsetpen(1);
  // The constructor moved the box up 6 pixels and made it 6 taller to leave room for the caption,
  // so top + 6 is where the record placed the frame.
  GUIdrawframe(g->left, g->top + 6, g->right, g->bottom, g->frame);
  if (g->fill) GUIfillrectabs(wl.inner[0], wl.inner[1], wl.inner[2] + 1, wl.inner[3] + 1, g->fill);
  if (g->caption) {
    GUIsetfont(g->family ? g->family : GUIlookbyte(50), g->size, g->weight, 8);
    GUIsettextcolor(g->text, 10);
    // The caption sits on the frame line, centred on it.
    int32_t lh = GUIlineheight();
    // With a line height of 14 the text starts at top - 1, putting its middle on the frame line at
    // top + 6.
    GUItextbox(g->left + 10, g->top + 6 - lh / 2, g->width - 20, lh, rtptr<uint8_t>(g->caption), g->align);
  }
  return 0;
}

const tClassTable& groupclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slPaint] = gbpaint;
    return c;
  }();
  return t;
}

struct tMsgHook : tControl {
  uint32_t msg;
  uint32_t wparam;
  int32_t lparam;
  int32_t when;
  int32_t result;
};

// Accepts a message only if its number matches and a WHEN list exists; otherwise the stored
// parameters stay as they were. They are stored before the event lookup, so they change even when
// no action is found and -1 is returned.
int32_t hookcommand(tControl* o) {
  tMsgHook* h = static_cast<tMsgHook*>(o);
  if (h->msg != wndwords.usermsg.msg || !h->when) return -1;
  h->wparam = wndwords.usermsg.wparam;
  h->lparam = wndwords.usermsg.lparam;
  int32_t p = GUIfindevent(h->when, h->Level, kWhenClicked);
  h->result = p >= 1 ? p : -1;
  return h->result;
}

const tClassTable& hookclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slCommand] = hookcommand;
    return c;
  }();
  return t;
}

}  // namespace

// Returns the record length of 31 even when memory runs out, so that reading can continue with the
// next record.
int32_t GUInewgroupbox(uint8_t* r, tControl* parent) {
  tGroupBox* g = static_cast<tGroupBox*>(getmem(sizeof(tGroupBox)));
  if (!g) return 31;
  *g = tGroupBox{};
  GUIctlinit(g, parent ? parent->Level : 0);
  g->ControlJump = GUIregisterclass(&groupclass());
  g->type = 8;
  // The box only frames its controls: presses go to them, never to it.
  g->flags = geti16(r + 1) | kNoHit;
  // A record with y 50 and height 100 gives a control at y 44 with height 106; gbpaint undoes the
  // shift for the frame.
  g->x = geti16(r + 3), g->y = geti16(r + 5) - 6, g->width = geti16(r + 7), g->height = geti16(r + 9) + 6;
  g->align = r[11], g->frame = r[12], g->fill = r[13], g->text = r[17];
  g->framestyle = g->frame ? g->frame : 1;
  tScreen* p = asscreen(parent);
  g->size = geti16(r + 19);
  // Zero in the record means inherit: size, weight and family come from the parent screen's
  // attributes, and stay zero if the parent is no screen.
  if (!g->size && p) g->size = p->Attr[7];
  g->weight = r[21];
  if (!g->weight && p) g->weight = p->Attr[4];
  g->family = r[18];
  if (!g->family && p) g->family = p->Attr[6];
  uint32_t cap = resitemaddr(g->Level, r + 14);
  const uint8_t* c = rtcheck<uint8_t>(cap, 2);
  // The first byte is the text length, so a length of 5 needs 6 readable bytes. An empty or
  // unreadable caption becomes 0, which gbpaint skips.
  g->caption = c && c[0] >= 1 && rtcheck<uint8_t>(cap, uint32_t(c[0]) + 1) ? cap : 0;
  g->tip = resitemaddr(g->Level, r + 26);
  // A parent's state 2 overrides the record, just as a parent's visibility of 1 does below.
  g->enable = parent && parent->enable == 2 ? 2 : r[16] == 2 ? 2 : 1;
  g->visibility = parent && parent->visibility == 1 ? 1 : r[28] == 1 ? 1 : 2;
  g->tabindex = 0;
  GUIlinkobj(g, parent);
  return 31;
}

int32_t GUInewmsghook(uint8_t* r, tControl* parent) {
  tMsgHook* h = static_cast<tMsgHook*>(getmem(sizeof(tMsgHook)));
  if (!h) return 17;
  *h = tMsgHook{};
  GUIctlinit(h, parent ? parent->Level : 0);
  h->ControlJump = GUIregisterclass(&hookclass());
  h->type = 21;
  h->flags = geti16(r + 1) | kNoHit;
  h->msg = getu32(r + 3);
  // These starting parameters come from the record and are what the accessors return until a
  // message is accepted.
  h->wparam = getu32(r + 7);
  h->lparam = geti32(r + 11);
  h->when = getu16(r + 15);
  h->tabindex = 0;
  h->tabstop = 1;
  GUIlinkobj(h, parent);
  return 17;
}

// The type is checked before the cast, so null or another kind of control yields 0.
uint32_t GUIhookmsg(tControl* o) { return o && o->type == 21 ? static_cast<tMsgHook*>(o)->msg : 0; }
uint32_t GUIhookwparam(tControl* o) { return o && o->type == 21 ? static_cast<tMsgHook*>(o)->wparam : 0; }
int32_t GUIhooklparam(tControl* o) { return o && o->type == 21 ? static_cast<tMsgHook*>(o)->lparam : 0; }

}  // namespace vendrika
