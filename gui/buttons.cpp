// Push buttons, radio buttons and check boxes: drawn from the look's glyphs
// and the record's colours, pressed by the pointer, Space and hot keys.
#include <algorithm>
#include <cstdlib>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/resources.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "runtime/arena.h"
#include "textui/console.h"

namespace vendrika {

// Returns 2 when the caption's hot key matches fw.altchar, else 1. Byte 0 is a length that also
// counts byte 1, the hot key's position from 1, and the text starts at byte 2. For "Save" with its
// first letter hot the bytes are 5, 1, S, a, v, e: n is 1 and the key is read at index 2. Only a
// to z are raised to capitals, so altchar has to hold a capital to match a letter.
int32_t GUIkeyaccel(const uint8_t* caption) {
  if (!caption) return 1;
  int32_t n = caption[1];
  // The hot key must lie inside the caption's text.
  if (n < 1 || n + 1 > caption[0]) return 1;
  int32_t c = caption[n + 1];
  if (c >= 'a' && c <= 'z') c -= 32;
  return c == fw.altchar ? 2 : 1;
}

namespace {

// Three pairs share the values 1 and 2: press uses kUp and kDown, zone uses kOutside and kInside,
// tracking uses kNo and kYes. The resting value is 1, so these fields can't be tested as plain
// booleans.
enum : int32_t { kUp = 1, kDown = 2, kOutside = 1, kInside = 2, kNo = 1, kYes = 2 };
// Look glyph words: radio 62-65, check box 66-69 (off, on, then pressed or disabled).
constexpr int32_t kRadioGlyph = 62, kCheckGlyph = 66;

// What the three classes share after the header.
struct tButton : tControl {
  int32_t align, back, frame, pressframe;
  uint32_t caption;  // counted caption with its hot-key position, 0 none
  int32_t repeat, offback, offtext;
  uint32_t bitmap, offbitmap, drawnbitmap;
  int32_t weight, text, family, size;
  int32_t when;  // WHEN list position, 0 none
  uint32_t tip;  // hover-help text, 0 none
  int32_t press, zone, drawn, tracking, result, keyact, accel;
};

// An unchecked downcast: it holds only for objects made by newbutton, so test the type first when
// the control may be of another class.
tButton* btn(tControl* o) { return static_cast<tButton*>(o); }

// Turns the 0 of GUIfindevent into -1, which the slot functions return for "nothing to run"; a
// positive result is an action position at the control's own level.
int32_t whenevent(tButton* b, int32_t event) {
  int32_t p = b->when ? GUIfindevent(b->when, b->Level, event) : 0;
  return p >= 1 ? p : -1;
}
int32_t click(tButton* b) { return whenevent(b, kWhenClicked); }

bool enabled(tControl* o) { return o->enable == 1; }
bool visible(tControl* o) { return o->visibility == 2; }

int32_t zoneof(tControl* o) {
  return wndwords.pointerwin == o->window && GUIptinobj(o) == 2 ? kInside : kOutside;
}

// A picture starts with two 16-bit words, width then height. An address that fails the check, or a
// negative size, gives 0, so layout can use the result without further tests.
int32_t picwidth(uint32_t pic) {
  const uint8_t* p = rtcheck<uint8_t>(pic, 4);
  return p ? std::max<int32_t>(0, geti16(p)) : 0;
}
int32_t picheight(uint32_t pic) {
  const uint8_t* p = rtcheck<uint8_t>(pic, 4);
  return p ? std::max<int32_t>(0, geti16(p + 2)) : 0;
}

// Record fields every class reads the same way: geometry, and enable and
// visibility taken only while the parent is enabled and visible.
void readhead(tButton* b, const uint8_t* body, tControl* parent, int32_t enable, int32_t visibility) {
  b->type = body[0];
  b->flags = geti16(body + 1);
  b->x = geti16(body + 3), b->y = geti16(body + 5), b->width = geti16(body + 7), b->height = geti16(body + 9);
  // The two fields have opposite senses: 2 means disabled for enable, while 1 means hidden for
  // visibility. A disabled or hidden parent wins over the record, and any other record value falls
  // to enabled or visible. This is settled once at creation; a later change of the parent isn't
  // followed here.
  b->enable = parent && parent->enable == 2 ? 2 : enable == 2 ? 2 : 1;
  b->visibility = parent && parent->visibility == 1 ? 1 : visibility == 1 ? 1 : 2;
  b->press = b->zone = b->drawn = b->tracking = 1;
}

// Font fields of 0 take the parent window's attributes 4, 6 and 7.
void readfont(tButton* b, tControl* parent, int32_t weight, int32_t family, int32_t size) {
  // Without a parent screen the fallbacks are weight 5, family 7 and size 10. A 0 in the record
  // can't therefore be used to ask for an attribute of 0.
  tScreen* p = asscreen(parent);
  b->weight = weight ? weight : p ? p->Attr[4] : 5;
  b->family = family ? family : p ? p->Attr[6] : 7;
  b->size = size ? size : p ? p->Attr[7] : 10;
}

// The object is cleared before GUIctlinit runs; clearing it afterwards would wipe what that call
// sets up. Returns null when memory runs out, and the create functions then link nothing.
tButton* newbutton(tControl* parent) {
  tButton* b = static_cast<tButton*>(getmem(sizeof(tButton)));
  if (!b) return nullptr;
  *b = tButton{};
  GUIctlinit(b, parent ? parent->Level : 0);
  return b;
}

// Draws through a fresh paint of the control's window.
void redraw(tControl* o) {
  // A hidden control or a window that no longer exists must not open a paint, so GUIclipobj and
  // GUIendpaint are reached only as a pair.
  if (!visible(o) || !GUIwinobj(o->window)) return;
  GUIclipobj(o);
  GUIslot(o, slPaint);
  GUIendpaint();
}

// Window -1 gives the pointer capture up.
void capture(tControl* o, bool on) { GUIcapture(on ? o->window : -1); }

// ---- push button

void paintbutton(tButton* b) {
  bool down = b->press == kDown;
  b->border = GUIdrawframe(b->left, b->top, b->right, b->bottom, down ? b->pressframe : b->frame);
  // Read right after the frame is drawn: these edges bound the fill, the picture and the text
  // below.
  int32_t l = wl.inner[0], t = wl.inner[1], r = wl.inner[2], bo = wl.inner[3];
  bool on = enabled(b);
  int32_t fg = on ? b->text : b->offtext;
  // A disabled button without a picture of its own for that state keeps the normal one.
  uint32_t bm = on ? b->bitmap : (b->offbitmap ? b->offbitmap : b->bitmap);
  b->drawnbitmap = bm;
  GUIfillrectabs(l, t, r + 1, bo + 1, on ? b->back : b->offback);
  GUIsetpen(fg);
  GUIsettextcolor(fg, 0);
  GUIsetfont(b->family, b->size, b->weight, 8);
  // A pressed button's contents move one pixel right and down. All four edges move, so the width
  // and height stay the same, and the fill above has already covered the unshifted area.
  if (down) ++l, ++t, ++r, ++bo;
  int32_t w = r - l + 1, h = bo - t + 1;
  int32_t bw = picwidth(bm), bh = picheight(bm);
  if (bm && b->caption) {
    GUIdrawdib(bm, l + 2, t + 2, 0, 0, 1);
    GUItextbox(l + bw + 2, t + 1, w - bw - 2, h - 2, rtptr<uint8_t>(b->caption), b->align);
  } else if (bm) {
    // A picture larger than the face is cut to it; a smaller one is centred. With w 40 and bw 16
    // it starts 12 pixels in.
    if (bw > w || bh > h) GUIdrawdib(bm, l, t, std::min(bw, w), std::min(bh, h), 1);
    else GUIdrawdib(bm, l + (w - bw) / 2, t + (h - bh) / 2, 0, 0, 1);
  } else if (b->caption) {
    GUItextbox(l + 1, t + 1, w - 2, h - 2, rtptr<uint8_t>(b->caption), b->align);
  }
  // Focus shows as a dotted rectangle inside the border and a line one pixel outside the button.
  // That outer line lies beyond the control's own rectangle, so btfocusout has to remove it
  // separately.
  if (b->focusstate == 2) {
    int32_t in = b->border + 1;
    GUIdotrect(b->left + in, b->top + in, b->right - in, b->bottom - in, 10, 1);
    GUIrectline(b->left - 1, b->top - 1, b->right + 1, b->bottom + 1, 1);
  }
}

int32_t btpaint(tControl* o) {
  if (!visible(o)) return -1;
  paintbutton(btn(o));
  return 0;
}

// A click run here, so a repeating button keeps tracking while its action runs.
int32_t repeatclick(tButton* b) {
  // The result tells the callers whether a click action exists at all: on -1 they leave the repeat
  // timer off.
  int32_t c = click(b);
  if (c > 0) GUIrunaction(c, b->Level);
  return c;
}

int32_t btpress(tControl* o) {
  tButton* b = btn(o);
  if (!enabled(b)) return -1;
  // A button with a tab index of 0 or less can be pressed without taking the focus.
  if (b->tabindex > 0 && fw.focus != ca(b)) GUItryfocus(b);
  capture(b, true);
  GUItipcancel();
  b->press = kDown;
  b->zone = kInside;
  redraw(b);
  b->result = 0;
  // A repeating button runs its action at once on the press, and the timer brings the later runs.
  // GUIsettimer is called after the action, so the first interval starts when the action has
  // ended.
  if (b->repeat > 0 && repeatclick(b) != -1) GUIsettimer(b->window, b->repeat);
  b->tracking = kYes;
  return 0;
}

int32_t btmove(tControl* o) {
  tButton* b = btn(o);
  if (!enabled(b)) return -1;
  int32_t z = zoneof(b);
  // Repaints only when the pointer crosses the button's edge during tracking. Leaving the button
  // raises it, which lets btrelease cancel the click; coming back presses it again.
  if (z != b->zone && b->tracking == kYes) {
    b->zone = z;
    b->press = z == kInside ? kDown : kUp;
    redraw(b);
  }
  b->zone = z;
  return z == kInside || b->tracking == kYes ? 0 : -1;
}

int32_t btrelease(tControl* o) {
  tButton* b = btn(o);
  b->tracking = kNo;
  // The timer and the capture are given up before the press test, so a release off the button
  // frees them too.
  if (b->repeat > 0) GUIkilltimer(b->window);
  capture(b, false);
  if (b->press != kDown) return -1;
  b->press = kUp;
  redraw(b);
  // A repeating button has run its action here, so it returns -1; an ordinary one returns the
  // action's position and leaves the running to the caller.
  if (b->repeat > 0) {
    repeatclick(b);
    return -1;
  }
  int32_t r = click(b);
  return r == 0 ? -1 : r;
}

int32_t bttimer(tControl* o) {
  tButton* b = btn(o);
  // Each tick stops the timer and sets it again after the action, so a slow action delays the next
  // tick instead of letting ticks pile up.
  GUIkilltimer(b->window);
  if (b->press != kDown) {
    // Off the button the repeat waits for the pointer to come back.
    GUIsettimer(b->window, b->repeat);
    return 0;
  }
  if (repeatclick(b) != -1) GUIsettimer(b->window, b->repeat);
  return 0;
}

int32_t btkey(tControl* o) {
  tButton* b = btn(o);
  int32_t a = b->keyact = GUIkeyaction();
  switch (a) {
    case kaNext: case kaRight: case kaDown: GUInextfld(b->window); return 0;
    case kaPrev: case kaLeft: case kaUp: GUIprevfld(b->window); return 0;
    default: break;
  }
  // Tested after the movement keys, so a disabled button that receives a key can still pass the
  // focus on.
  if (!enabled(b)) return -1;
  if (a == kaSpaceDown && b->press != kDown) {
    // Space held repeats its key-down; the button presses once.
    fw.tracking = ca(b);
    int32_t r = btpress(b);
    if (r != 0) fw.tracking = 0;
    return r;
  }
  if (a == kaSpaceUp && b->press == kDown) {
    if (fw.tracking == ca(b)) fw.tracking = 0;
    return btrelease(b);
  }
  // Enter returns the click action without drawing a press.
  if (a == kaEnter) return click(b);
  return -1;
}

int32_t bthotkey(tControl* o) {
  tButton* b = btn(o);
  if (!enabled(b)) return -1;
  b->accel = GUIkeyaccel(rtcheck<uint8_t>(b->caption, 2));
  if (b->accel != 2) return -1;
  // A press already under way swallows the hot key; going on would release the button under the
  // pointer.
  if (b->tracking == kYes) return 0;
  btpress(b);
  int32_t r = btrelease(b);
  // The key belonged to this button, so 0 is returned even when there is no click action to run.
  return r > 0 ? r : 0;
}

int32_t btfocusin(tControl* o) {
  if (!visible(o) || o->tabindex < 1 || !enabled(o)) return -1;
  redraw(o);
  return 0;
}

int32_t btfocusout(tControl* o) {
  tButton* b = btn(o);
  if (b->repeat > 0) GUIkilltimer(b->window);
  capture(b, false);
  b->press = kUp;
  b->tracking = kNo;
  if (visible(b) && GUIwinobj(b->window)) {
    GUIclipobj(b);
    // The clip is widened by one pixel on each side so that the focus line outside the button can
    // be painted over. The last GUIrectline follows the same path as the one in paintbutton, with
    // 10 in place of 1.
    GUIcliprect(b->left - 1, b->top - 1, b->right + 1, b->bottom + 1, 0);
    paintbutton(b);
    GUIrectline(b->left - 1, b->top - 1, b->right + 1, b->bottom + 1, 10);
    GUIendpaint();
  }
  return 0;
}

int32_t canfocus(tControl* o) { return visible(o) ? 0 : -1; }
int32_t rightdown(tControl* o) {
  btn(o)->result = 0;
  return 0;
}
int32_t rightup(tControl* o) {
  tButton* b = btn(o);
  // A right release during a left press does nothing, so two actions can't come from one press.
  if (b->tracking == kYes) return 0;
  return whenevent(b, kWhenRightClicked);
}
int32_t helpkey(tControl* o) { return whenevent(btn(o), kWhenHelp); }

int32_t bthover(tControl* o) {
  tButton* b = btn(o);
  if (enabled(b) && b->tip) GUItipstart(b);
  // Starting the tip doesn't use the event up: the result is -1 with or without a tip.
  return -1;
}

const tClassTable& buttonclass() {
  // Built on first use and shared by all push buttons, so a slot must not be changed for a single
  // button.
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slHover] = bthover;
    c.slot[slTrackMove] = btmove;
    c.slot[slLeftDown] = btpress;
    c.slot[slTrackLeftUp] = btrelease;
    c.slot[slRightDown] = rightdown;
    c.slot[slTrackRightDown] = rightdown;
    c.slot[slTrackRightUp] = rightup;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = btkey;
    c.slot[slHotKey] = bthotkey;
    c.slot[slTimer] = bttimer;
    c.slot[slPaint] = btpaint;
    c.slot[slFocusIn] = btfocusin;
    c.slot[slFocusOut] = btfocusout;
    c.slot[slHelp] = helpkey;
    return c;
  }();
  return t;
}

// ---- radio button and check box

bool chosen(tButton* b) {
  // A radio button is chosen when the shared value equals its own checked value, and a shared
  // value of 0 chooses none. With the variable at 3, only buttons whose checked is 3 show as
  // chosen. A check box is on at exactly 1; any other value shows as off.
  return b->type == 6 ? b->value != 0 && b->value == b->checked : b->value == 1;
}

void paintchoice(tButton* b) {
  bool on = enabled(b);
  bool radio = b->type == 6;
  GUIfillrectabs(b->left, b->top, b->right + 1, b->bottom + 1, b->back);
  bool c = chosen(b);
  if (radio) b->drawn = c ? 2 : 1;
  // Pressed and disabled share a glyph. A chosen, disabled radio button gives 62 + 1 + 2 = 65; a
  // check box that is off and pressed gives 66 + 0 + 2 = 68.
  int32_t word = (radio ? kRadioGlyph : kCheckGlyph) + (c ? 1 : 0) + (b->press == kDown || !on ? 2 : 0);
  uint32_t g = GUIlookglyph(word);
  int32_t gw = picwidth(g);
  // The glyph starts six pixels above the middle whatever its own height: in a control 20 high it
  // begins 4 below the top.
  if (g) GUIdrawdib(g, b->left, b->top + b->height / 2 - 6, 0, 0, 1);
  int32_t fg = on ? b->text : b->offtext;
  GUIsetpen(fg);
  GUIsettextcolor(fg, 0);
  GUIsetfont(b->family, b->size, b->weight, 8);
  if (b->caption)
    GUItextbox(b->left + gw + 5, b->top, b->width - gw - 5, b->height, rtptr<uint8_t>(b->caption), 1);
  if (b->focusstate == 2) {
    if (radio) GUIdotrect(b->left + gw + 4, b->top, b->right - 1, b->bottom, 10, 1);
    else GUIdotrect(b->left + gw + 4, b->top + 3, b->right - 1, b->bottom - 2, 10, 1);
  }
}

int32_t chpaint(tControl* o) {
  if (!visible(o)) return -1;
  paintchoice(btn(o));
  return 0;
}

int32_t* boundvar(tControl* o) {
  // An unbound control has dataref 0 and gives null, which makes storevalue do nothing.
  if (!o->dataref) return nullptr;
  return rtcheck<int32_t>(o->dataref);
}

void storevalue(tControl* o) {
  if (int32_t* v = boundvar(o)) *v = o->value;
}

int32_t chstore(tControl* o) {
  storevalue(o);
  return 0;
}

int32_t chpress(tControl* o) {
  tButton* b = btn(o);
  if (!enabled(b)) return -1;
  // No tab index test here, unlike btpress: an unchosen radio button has a negative index and must
  // still take the focus when clicked.
  if (fw.focus != ca(b)) GUItryfocus(b);
  capture(b, true);
  b->press = kDown;
  b->zone = kInside;
  redraw(b);
  b->tracking = kYes;
  return 0;
}

int32_t chmove(tControl* o) {
  tButton* b = btn(o);
  if (!enabled(b)) return -1;
  int32_t z = zoneof(b);
  if (z != b->zone && b->tracking == kYes) {
    b->zone = z;
    b->press = z == kInside ? kDown : kUp;
    redraw(b);
  }
  b->zone = z;
  return z == kInside || b->tracking == kYes ? 0 : -1;
}

// Every other object of the window bound to the same variable learns the
// new value; the one that showed as chosen is repainted and leaves the tab order.
void refreshgroup(tButton* b, int32_t old) {
  tScreen* w = GUIwinobj(b->window);
  if (w && b->dataref) {
    for (tControl* o = GUIwalkobj(nullptr); o; o = GUIwalkobj(o)) {
      if (o == b || o->dataref != b->dataref) continue;
      // Worked out before o->value is overwritten. A button is repainted only if it stood for the
      // old value and the value really changed.
      bool was = o->checked == old && old != b->value;
      o->value = b->value;
      if (was) {
        redraw(o);
        // Negating the index takes the button out of the tab order but keeps its group number,
        // which GUIradiofirst and GUIradiosel read with abs.
        if (o->tabindex > 0) o->tabindex = -o->tabindex;
      }
    }
  }
  redraw(b);
}

int32_t choose(tButton* b) {
  b->press = kUp;
  int32_t r = -1;
  // Choosing the button that is already chosen stores nothing and runs no action. Otherwise, with
  // the variable at 1 and checked at 2, the variable becomes 2, this button's tab index turns
  // positive, and the button for 1 is repainted and its index turns negative.
  if (!chosen(b)) {
    int32_t old = b->value;
    b->value = b->checked;
    // Stored before the click action's position is returned, so the action finds the new value in
    // the variable.
    storevalue(b);
    if (b->tabindex < 0) b->tabindex = -b->tabindex;
    // Set before refreshgroup, because the object walk there is given no window.
    fw.curentry = b->window;
    refreshgroup(b, old);
    r = click(b);
    if (r < 0) r = 0;
  }
  redraw(b);
  return r;
}

int32_t rdrelease(tControl* o) {
  tButton* b = btn(o);
  b->result = -1;
  b->tracking = kNo;
  capture(b, false);
  int32_t r = choose(b);
  return r > 0 ? r : -1;
}

int32_t toggle(tButton* b) {
  // Any value but 1 turns to 1: a variable holding 5 goes to 1 on the first toggle and to 0 on the
  // next.
  b->value = b->value == 1 ? 0 : 1;
  storevalue(b);
  return whenevent(b, kWhenClicked);
}

int32_t cbrelease(tControl* o) {
  tButton* b = btn(o);
  b->result = -1;
  capture(b, false);
  b->press = kUp;
  int32_t r = -1;
  // The pointer is tested afresh at the release; off the box the value stays as it was and only
  // the raised state is drawn.
  if (zoneof(b) == kInside) {
    r = toggle(b);
    if (r < 1) r = -1;
  }
  redraw(b);
  b->tracking = kNo;
  return r;
}

int32_t chkey(tControl* o) {
  tButton* b = btn(o);
  int32_t a = b->keyact = GUIkeyaction();
  bool radio = b->type == 6;
  switch (a) {
    case kaNext: GUInextfld(b->window); return 0;
    case kaPrev: GUIprevfld(b->window); return 0;
    case kaRight: case kaDown:
      // Arrows act like Next and Prev on a check box, but on a radio button they move the choice
      // within its group.
      if (!radio) return GUInextfld(b->window), 0;
      return GUIradiosel(b, 1);
    case kaLeft: case kaUp:
      if (!radio) return GUIprevfld(b->window), 0;
      return GUIradiosel(b, 2);
    default: break;
  }
  if (!enabled(b)) return -1;
  // The key-down only draws the pressed state; the value changes on key-up. The press test also
  // makes the repeats of a held key fall through to -1.
  if (a == kaSpaceDown && b->press != kDown) {
    capture(b, true);
    b->press = kDown;
    redraw(b);
    return 0;
  }
  if (a == kaSpaceUp && b->press == kDown) {
    capture(b, false);
    if (radio) {
      // choose raises the button and repaints it by itself, while toggle does neither, so the
      // check box path below does both.
      int32_t r = choose(b);
      return r > 0 ? r : 0;
    }
    b->press = kUp;
    int32_t r = toggle(b);
    redraw(b);
    return r > 0 ? r : 0;
  }
  return -1;
}

int32_t chhotkey(tControl* o) {
  tButton* b = btn(o);
  if (!enabled(b)) return -1;
  b->accel = GUIkeyaccel(rtcheck<uint8_t>(b->caption, 2));
  if (b->accel != 2) return -1;
  int32_t r = 0;
  if (b->type == 6) {
    if (fw.focus != ca(b)) GUItryfocus(b);
    r = choose(b);
  } else {
    r = toggle(b);
    // When the box isn't focused yet, gaining the focus repaints it through chfocusin; with the
    // focus already here it has to be redrawn directly.
    if (fw.focus != ca(b)) GUItryfocus(b);
    else redraw(b);
  }
  return r > 0 ? r : 0;
}

int32_t chfocusin(tControl* o) {
  if (!visible(o) || !enabled(o)) return -1;
  redraw(o);
  return 0;
}

int32_t chfocusout(tControl* o) {
  tButton* b = btn(o);
  if (b->type != 6 || b->tracking == kYes) capture(b, false);
  b->tracking = kNo;
  b->press = kUp;
  redraw(b);
  return 0;
}

// Radio buttons and check boxes differ only in the release slot; the other functions they share
// branch on the type where it matters.
tClassTable choiceclass(tSlot release) {
  tClassTable c;
  c.slot[slTrackMove] = chmove;
  c.slot[slLeftDown] = chpress;
  c.slot[slTrackLeftUp] = release;
  c.slot[slRightDown] = rightdown;
  c.slot[slTrackRightDown] = rightdown;
  c.slot[slTrackRightUp] = rightup;
  c.slot[slCanFocus] = canfocus;
  c.slot[slKey] = chkey;
  c.slot[slHotKey] = chhotkey;
  c.slot[slPaint] = chpaint;
  c.slot[slFocusIn] = chfocusin;
  c.slot[slFocusOut] = chfocusout;
  // On destruction the control's value is written to its bound variable once more, overwriting
  // whatever was put there in the meantime.
  c.slot[slDestroy] = chstore;
  c.slot[slHelp] = helpkey;
  return c;
}

const tClassTable& radioclass() {
  static const tClassTable t = choiceclass(rdrelease);
  return t;
}
const tClassTable& checkclass() {
  static const tClassTable t = choiceclass(cbrelease);
  return t;
}

uint32_t caption(int32_t level, const uint8_t* field) {
  uint32_t a = resitemaddr(level, field);
  // A caption must hold its length byte and hot-key position.
  const uint8_t* p = rtcheck<uint8_t>(a, 2);
  // The length byte is checked first, then the whole caption: a length of 5 needs 6 bytes. Length
  // 0 or a caption running past its block gives 0, which is why the painters can use rtptr on a
  // nonzero caption without checking it.
  return p && p[0] >= 1 && rtcheck<uint8_t>(a, uint32_t(p[0]) + 1) ? a : 0;
}

// The bound variable's value: 0 without one.
void bindvalue(tButton* b, const uint8_t* ref) {
  b->dataref = refaddr(ref);
  // A reference that fails the check is dropped here, leaving the control unbound with value 0.
  if (!rtcheck<int32_t>(b->dataref)) b->dataref = 0;
  b->value = b->dataref ? *rtptr<int32_t>(b->dataref) : 0;
}

}  // namespace

// The type test guards the cast, since this can be called with a control that isn't a tButton.
uint32_t GUIcontroltip(tControl* o) { return o && o->type == 3 ? btn(o)->tip : 0; }

// Only direct children of the parent are searched, in sibling order; abs lets unchosen buttons
// match by their negated index.
tControl* GUIradiofirst(tControl* parent, int32_t group) {
  for (tControl* c = parent ? ctl(parent->child) : nullptr; c; c = ctl(c->next))
    if (c->type == 6 && std::abs(c->tabindex) == group) return c;
  return nullptr;
}

int32_t GUIradiosel(tControl* o, int32_t direction) {
  int32_t group = std::abs(o->tabindex);
  auto same = [&](tControl* c) { return c && c->type == 6 && std::abs(c->tabindex) == group; };
  tControl* first = GUIradiofirst(ctl(o->parent), group);
  tControl* cand = nullptr;
  // Expects a group's buttons to be neighbours in the sibling list, since going back takes the
  // sibling just before. For A, B, C, direction 1 goes from C round to A, and the other direction
  // goes from A to the end of the run, C.
  if (direction == 1) {
    cand = same(ctl(o->next)) ? ctl(o->next) : first;
  } else if (o != first) {
    for (tControl* c = first; c && c != o; c = ctl(c->next)) cand = c;
  } else {
    for (tControl* c = ctl(o->next); same(c); c = ctl(c->next)) cand = c;
  }
  if (!cand || cand == o) return 0;
  // The old button leaves the tab order here; choose then turns the new one's index positive if it
  // wasn't chosen already.
  if (o->tabindex > 0) o->tabindex = -o->tabindex;
  GUItryfocus(cand);
  int32_t r = choose(btn(cand));
  return r > 0 ? r : 0;
}

// Fields sit at fixed offsets in the record, and 44 is its size: the last field is the word at 42.
// The size is returned even when no object could be made.
int32_t GUIbuttoncreate(uint8_t* r, tControl* parent) {
  tButton* b = newbutton(parent);
  if (!b) return 44;
  b->ControlJump = GUIregisterclass(&buttonclass());
  readhead(b, r, parent, r[19], r[41]);
  b->align = r[11], b->back = r[12], b->frame = r[13], b->pressframe = r[14];
  // The frame itself may stay 0, but framestyle then becomes 1.
  b->framestyle = b->frame ? b->frame : 1;
  b->caption = caption(b->Level, r + 15);
  b->repeat = std::max<int32_t>(0, geti16(r + 17));
  b->offback = r[20], b->offtext = r[21];
  b->offbitmap = resaddrof(kHeadPictures, r + 22);
  readfont(b, parent, r[24], r[26], geti16(r + 27));
  b->text = r[25];
  b->bitmap = resaddrof(kHeadPictures, r + 29);
  b->tabindex = geti16(r + 36);
  // A 0 in the record keeps the tab stop that newbutton left.
  if (r[38]) b->tabstop = r[38];
  b->tip = resitemaddr(b->Level, r + 39);
  b->when = getu16(r + 42);
  GUIlinkobj(b, parent);
  return 44;
}

int32_t GUIradiocreate(uint8_t* r, tControl* parent) {
  tButton* b = newbutton(parent);
  if (!b) return 42;
  b->ControlJump = GUIregisterclass(&radioclass());
  readhead(b, r, parent, r[21], r[39]);
  b->back = r[12];
  b->caption = caption(b->Level, r + 13);
  // The value and checked must both be read before chosen is asked below.
  bindvalue(b, r + 15);
  b->checked = geti16(r + 19);
  b->offtext = r[23];
  readfont(b, parent, r[24], r[26], geti16(r + 27));
  b->text = r[25];
  b->tabindex = geti16(r + 29);
  if (r[31]) b->tabstop = r[31];
  b->when = getu16(r + 40);
  // Only the chosen button of a group is a tab stop.
  if (b->tabindex > 0 && !chosen(b)) b->tabindex = -b->tabindex;
  GUIlinkobj(b, parent);
  return 42;
}

// From the caption on, each field lies one byte later than in the radio record, so offsets can't
// be copied between the two.
int32_t GUInewcheckbox(uint8_t* r, tControl* parent) {
  tButton* b = newbutton(parent);
  if (!b) return 43;
  b->ControlJump = GUIregisterclass(&checkclass());
  readhead(b, r, parent, r[22], r[40]);
  b->back = r[12];
  b->caption = caption(b->Level, r + 14);
  bindvalue(b, r + 16);
  b->checked = geti16(r + 20);
  b->offtext = r[24];
  readfont(b, parent, r[25], r[27], geti16(r + 28));
  b->text = r[26];
  b->tabindex = geti16(r + 30);
  if (r[32]) b->tabstop = r[32];
  b->when = getu16(r + 41);
  GUIlinkobj(b, parent);
  return 43;
}

void GUIcontrolsinstall() {
  // The numbers are the type bytes that open the records, and readhead copies them into type; the
  // tests for 3 and 6 in this code depend on them.
  GUIsetconstructor(3, GUIbuttoncreate);
  GUIsetconstructor(5, GUInewfolders);
  GUIsetconstructor(6, GUIradiocreate);
  GUIsetconstructor(7, GUInewcheckbox);
  GUIsetconstructor(8, GUInewgroupbox);
  GUIsetconstructor(21, GUInewmsghook);
  GUImenubarinstall();
}

}  // namespace vendrika
