// The edit-field control (item kind 1): a framed single-line field bound to
// a program variable. The control owns the frame, colours, tab stop, label
// accelerator and WHEN list; an entry-field widget 2 pixels inside the frame
// does the editing.
#include <cstring>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/editctl.h"
#include "gui/resources.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// Builds an edit field from its record and routes the window system's events to the entry-field
// widget it owns. GUInewedit fills the control, links it to its parent and creates the widget;
// from then on the class table leads each event to a handler here. The handlers check the enable,
// visibility and input mode, then call the widget between GUIclipobj and GUIendpaint. Press links
// the mouse handlers with the focus: down sets it to 2, move and focusin read it, and up and blur
// put it back to 1.
constexpr int32_t kEditRecord = 46;

tEditCtl* E(tControl* o) { return static_cast<tEditCtl*>(o); }
// InputMode 2 is a display-only field: canfocus refuses it, and GUInewedit gives it its own
// colours and takes it out of the tab order.
bool input(const tEditCtl* e) { return e->InputMode != 2; }
// The widget test matters because a control without a data reference keeps widget at -1 and has
// nothing to edit.
bool live(const tEditCtl* e) { return e->enable != 2 && input(e) && e->widget >= 0; }

int32_t when(tEditCtl* e, int32_t event) { return GUIctlwhen(e->When, e->Level, event); }

void setcolours(tEditCtl* e) {
  if (e->enable == 2) {
    GUIwidgetcolors(e->widget, e->DisText, e->DisBack);
    e->cursor = 1;
  } else {
    GUIwidgetcolors(e->widget, e->InText, e->InBack);
    e->cursor = 4;
  }
}

// Dragging extends the selection only after a press that began in this field; with Press at 1 the
// move is answered but not passed on.
int32_t move(tControl* o) {
  tEditCtl* e = E(o);
  if (e->enable == 2) return -1;
  if (e->Press == 1) return 0;
  GUIclipobj(o);
  GUIwidgetdrag(e->widget);
  GUIendpaint();
  return 0;
}

int32_t down(tControl* o) {
  tEditCtl* e = E(o);
  if (!live(e)) return -1;
  GUIcapture(o->window);
  // Press must be 2 before the focus moves, because focusin reads it to tell a click from a Tab.
  // The widget's press comes last, so that the caret ends under the pointer.
  e->Press = 2;
  if (e->focusstate != 2) GUIfocuscontrol(o);
  GUIclipobj(o);
  GUIwidgetpress(e->widget);
  GUIendpaint();
  return 0;
}

int32_t up(tControl* o) {
  GUIcapture(-1);
  E(o)->Press = 1;
  return -1;
}

int32_t dblclick(tControl* o) {
  tEditCtl* e = E(o);
  if (live(e)) {
    GUIclipobj(o);
    GUIwidgetselword(e->widget);
    GUIendpaint();
  }
  return -1;
}

int32_t clearresult(tControl* o) {
  E(o)->Result = 0;
  return 0;
}

int32_t rclick(tControl* o) {
  tEditCtl* e = E(o);
  // The left button still held: the right click belongs to that press.
  if (e->Press == 2) return 0;
  return when(e, kWhenRightClicked);
}

// A disabled field still answers 0 here; focusin is where the enable state is tested.
int32_t canfocus(tControl* o) { return o->visibility == 2 && input(E(o)) ? 0 : -1; }

int32_t key(tControl* o) {
  tEditCtl* e = E(o);
  if (e->enable != 2 && e->widget >= 0) {
    GUIclipobj(o);
    e->KeyAction = GUIwidgetkey(e->widget);
    GUIendpaint();
  } else {
    // A disabled field does not edit, but the key is still translated, so Tab and Back Tab can
    // leave it.
    e->KeyAction = GUIkeyaction();
  }
  if (e->KeyAction == acTab) GUInextfld(o->window);
  else if (e->KeyAction == acBackTab) GUIprevfld(o->window);
  return 0;
}

// The answer is -1 even on a match; whether the hot key was taken is left in AccelResult.
int32_t shortcut(tControl* o) {
  tEditCtl* e = E(o);
  if (!live(e) || !e->Label) return -1;
  e->AccelResult = GUIctlaccel(o, e->Label);
  return -1;
}

int32_t paint(tControl* o) {
  tEditCtl* e = E(o);
  if (o->visibility != 2) return 0;
  GUIdrawframe(o->left, o->top, o->right, o->bottom, e->Frame);
  if (e->widget < 0) return 0;
  // EnableAtPaint remembers the state last painted, so the colours are set again only after enable
  // has changed. Display-only fields are left out because their colours do not depend on it.
  if (input(e) && e->enable != e->EnableAtPaint) {
    e->EnableAtPaint = e->enable;
    setcolours(e);
    if (e->enable == 2 && o->focusstate == 2) {
      // Disabled while focused: the field lets go of the focus and commits.
      o->focusstate = 1;
      GUIwidgetfocusout(e->widget);
      // The widget's focus-out paints the field itself, so the paint below is not needed.
      return 0;
    }
  }
  GUIwidgetpaint(e->widget);
  return 0;
}

int32_t focusin(tControl* o) {
  tEditCtl* e = E(o);
  if (o->visibility != 2 || !live(e)) return -1;
  GUIclipobj(o);
  // A click reloads the stream and drops the selection, leaving the caret to the press that
  // follows. Any other way in runs the widget's focus-in, which normally selects the whole line.
  if (e->Press == 2) {
    GUIwidgetrefresh(e->widget);
    GUIwidgetpaint(e->widget);
  } else {
    GUIwidgetfocusin(e->widget);
  }
  GUIendpaint();
  return 0;
}

// Enable is not tested here: a field disabled while it was being edited must still commit its
// line. Resetting the capture and Press ends a drag that the loss of focus interrupted.
int32_t blur(tControl* o) {
  tEditCtl* e = E(o);
  GUIcapture(-1);
  e->Press = 1;
  if (o->visibility == 2 && input(e) && e->widget >= 0) {
    GUIclipobj(o);
    GUIwidgetfocusout(e->widget);
    GUIendpaint();
  }
  return 0;
}

int32_t destroy(tControl* o) { return GUIctlfreewidget(o); }

int32_t help(tControl* o) { return when(E(o), kWhenHelp); }

int32_t repaint(tControl* o) { return GUIctlrepaintwidget(o); }

// Built once and shared by all edit controls. It is static because its address is handed to
// GUIregisterclass and must stay valid.
const tClassTable& table() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = move;
    c.slot[slLeftDown] = down;
    c.slot[slTrackLeftUp] = up;
    c.slot[slLeftDouble] = dblclick;
    c.slot[slRightDown] = c.slot[slTrackRightDown] = clearresult;
    c.slot[slTrackRightUp] = rclick;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = key;
    c.slot[slHotKey] = shortcut;
    c.slot[slPaint] = paint;
    c.slot[slFocusIn] = focusin;
    c.slot[slFocusOut] = blur;
    c.slot[slDestroy] = destroy;
    c.slot[slHelp] = help;
    c.slot[slWidget] = repaint;
    return c;
  }();
  return t;
}

}  // namespace

// The list offset is read at each event. An address that fails the check and an event without an
// action both end as -1.
int32_t GUIctlwhen(uint32_t when, int32_t level, int32_t event) {
  const uint8_t* ref = rtcheck<uint8_t>(when, 2);
  int32_t p = ref ? GUIfindevent(getu16(ref), level, event) : 0;
  return p >= 1 ? p : -1;
}

int32_t GUIlabelaccel(uint32_t label) {
  // The compiler keeps a label as its length, the hot key's position and
  // the text without the '&'.
  const uint8_t* t = rtcheck<uint8_t>(label, 2);
  // The first check makes the length byte readable, and the second uses it: a length of 6 asks for
  // 7 bytes from the label's start.
  if (!t || !rtcheck<uint8_t>(label, 1u + t[0])) return 1;
  return GUIkeyaccel(t);
}

void GUIctltakeaccel(tControl* o) {
  if (o->focusstate != 2) {
    GUIfocuscontrol(o);
  } else if (o->widget >= 0) {
    // GUIfocuscontrol is for a control that lacks the focus; one that holds it has its widget's
    // focus-in run directly.
    GUIclipobj(o);
    GUIwidgetfocusin(o->widget);
    GUIendpaint();
  }
}

int32_t GUIctlaccel(tControl* o, uint32_t label) {
  if (GUIlabelaccel(label) != 2) return 0;
  GUIctltakeaccel(o);
  return 1;
}

int32_t GUInewedit(uint8_t* r, tControl* parent) {
  tEditCtl* e = static_cast<tEditCtl*>(getmem(sizeof(tEditCtl)));
  // Each path answers the record size, even when no memory was left.
  if (!e) return kEditRecord;
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  GUIctlinit(e, parent ? parent->Level : 0);
  e->ControlJump = GUIregisterclass(&table());
  e->type = r[0];
  e->flags = geti16(r + 1);
  e->x = geti16(r + 3), e->y = geti16(r + 5), e->width = geti16(r + 7), e->height = geti16(r + 9);
  e->dataref = int32_t(refaddr(r + 14));
  e->tabindex = geti16(r + 29);
  e->tabstop = r[31];
  // A disabled parent disables the field whatever the record says; otherwise byte 18 decides, and
  // values other than 2 become 1.
  e->enable = parent && parent->enable == 2 ? 2 : (r[18] == 2 ? 2 : 1);
  // A parent whose visibility is not 2 passes its own value down. Under a visible parent a record
  // byte of 0 stands for 2.
  e->visibility = parent && parent->visibility != 2 ? parent->visibility : (r[43] ? r[43] : 2);
  const tScreen* p = asscreen(parent);
  // A zero in the record means "use the screen's attribute"; under a parent that is not a screen
  // it stays 0.
  auto inherit = [&](int32_t v, int32_t attr) { return v ? v : p ? p->Attr[attr] : 0; };
  e->DispAlign = r[11], e->InBack = r[12], e->Frame = r[13];
  e->DisBack = r[19], e->DisText = r[20];
  e->FontWeight = inherit(r[21], 4);
  e->InText = r[22];
  e->FontFamily = inherit(r[23], 6);
  e->FontHeight = inherit(geti16(r + 24), 7);
  e->SelBack = r[26], e->SelText = r[27], e->Mask = r[28];
  e->Label = resitemaddr(e->Level, r + 33);
  e->InputMode = r[39], e->DispBack = r[40], e->DispText = r[41], e->InputType = r[42];
  e->Press = 1;
  // This is the address of the record's last two bytes, not a copy, so the record must stay in
  // place as long as the control.
  e->When = rtaddr(r + 44);
  // Set before the early returns below, since the handlers take a negative number to mean no
  // widget.
  e->widget = -1;
  GUIlinkobj(e, parent);
  e->EnableAtPaint = e->enable;
  if (!e->dataref) return kEditRecord;
  // Two pixels are left free on each side for the frame: a control 100 wide gets a widget 96 wide,
  // starting at left + 2.
  e->widget = GUIwidgetcreate(e->left + 2, e->top + 2, e->width - 4, e->height - 4, 1, e);
  if (e->widget < 0) return kEditRecord;
  GUIwidgetsetmask(e->widget, e->Mask);
  GUIwidgetsetinput(e->widget, e->InputType);
  GUIwidgetfont(e->widget, e->FontFamily, e->FontHeight, e->FontWeight);
  GUIwidgetselcolors(e->widget, e->SelText, e->SelBack);
  if (!input(e)) {
    e->cursor = 1;
    // Overrides the tab order read from the record, as this field takes no input.
    e->tabindex = 0;
    e->tabstop = 1;
    GUIwidgetalign(e->widget, e->DispAlign);
    GUIwidgetcolors(e->widget, e->DispText, e->DispBack);
  } else {
    setcolours(e);
  }
  return kEditRecord;
}

void GUIeditregister() { GUIsetconstructor(1, GUInewedit); }

}  // namespace vendrika
