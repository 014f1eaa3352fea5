// The LISTBOX control (item kind 2), a framed kind-4 line list bound to a
// program variable's stream, and the label (item kind 9), a frame with a
// background, bitmap and caption that only paints.
#include <cstring>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/clist.h"
#include "gui/controls.h"
#include "gui/editctl.h"
#include "gui/listbox.h"
#include "gui/resources.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// Builds list boxes and labels from packed item records and answers their window events. The
// constructors unpack a record, register a class table and link the control to its parent; later
// events arrive through that table's slots. The list handlers hand the real work to the line-list
// widget, clipped to the control, and turn its answers into WHEN actions. Press, TimerState and
// KeyAnswer carry state from one event to the next, with 2 meaning active and 1 idle in the first
// two. A label fills the paint slot alone and owns no widget.
constexpr int32_t kListRecord = 55, kLabelRecord = 33, kAutoScrollMs = 100;

tListBox* B(tControl* o) { return static_cast<tListBox*>(o); }
bool enabled(const tControl* o) { return o->enable != 2; }

// The WHEN action of an event, or -1.
int32_t when(tListBox* b, int32_t event) {
  // An unreadable WHEN reference gives 0, which ends as -1 just like an event with no action, so
  // callers test one value.
  const uint8_t* ref = rtcheck<uint8_t>(b->When, 2);
  int32_t p = ref ? GUIfindevent(getu16(ref), b->Level, event) : 0;
  return p >= 1 ? p : -1;
}

int32_t clicked(tListBox* b) { return when(b, kWhenClicked); }

// Looks at the vertical position only: leaving sideways doesn't start auto-scroll. Both edges
// belong to the list, so with top 20 and bottom 119, row 119 is inside and 120 outside.
bool outside(const tControl* o) { return wndwords.pointery < o->top || wndwords.pointery > o->bottom; }

void stoptimer(tListBox* b) {
  if (b->TimerState == 2) GUIkilltimer(b->window);
  b->TimerState = 1;
}

void setcolours(tListBox* b) {
  if (b->enable == 2) {
    GUIwidgetcolors(b->widget, b->OffText, b->OffBack);
    GUIwidgetselcolors(b->widget, b->OffSelText, b->OffSelBack);
  } else {
    GUIwidgetcolors(b->widget, b->Text, b->Back);
    GUIwidgetselcolors(b->widget, b->SelText, b->SelBack);
  }
}

// While the left button is held, a pointer inside the list presses the row under it again, so the
// current row follows the pointer. Above or below the list, the timer takes over the scrolling.
int32_t drag(tControl* o) {
  tListBox* b = B(o);
  if (!enabled(o)) return -1;
  if (b->Press != 2) return 0;
  if (!outside(o)) {
    stoptimer(b);
    // With an item stream the list is in multiple-selection mode, where a press for each move
    // would act on the selection again and again.
    if (!b->Items) {
      GUIclipobj(o);
      GUIwidgetmousedown(b->widget);
      GUIendpaint();
    }
  } else if (b->TimerState == 1) {
    GUIsettimer(o->window, kAutoScrollMs);
    b->TimerState = 2;
  }
  return 0;
}

int32_t down(tControl* o) {
  tListBox* b = B(o);
  if (!enabled(o) || o->widget < 0) return -1;
  // Capture keeps moves and the release coming here when the pointer leaves the window, which
  // auto-scroll and the reset in up depend on.
  GUIcapture(o->window);
  if (o->focusstate != 2) GUIfocuscontrol(o);
  GUIclipobj(o);
  GUIwidgetmousedown(o->widget);
  GUIendpaint();
  b->Press = 2;
  return 0;
}

// Capture, Press and the timer are reset before the enabled test, so a list disabled during a
// press still lets go of the mouse.
int32_t up(tControl* o) {
  tListBox* b = B(o);
  GUIcapture(-1);
  b->Press = 1;
  stoptimer(b);
  if (!enabled(o)) return -1;
  b->Result = -1;
  if (o->widget >= 0) {
    GUIclipobj(o);
    // Commits the row that the press and drag left current; the clicked action runs only if the
    // widget reports a change.
    b->KeyAnswer = GUIwidgetdblclick(o->widget);
    GUIendpaint();
    if (b->KeyAnswer == acChanged) b->Result = clicked(b);
  }
  return b->Result;
}

int32_t rightdown(tControl* o) {
  B(o)->Result = 0;
  return 0;
}

int32_t rightup(tControl* o) {
  tListBox* b = B(o);
  // A right release during a left press is swallowed, so it can't run an action in the middle of a
  // drag.
  if (b->Press == 2) return 0;
  return when(b, kWhenRightClicked);
}

int32_t canfocus(tControl* o) { return o->visibility == 2 ? 0 : -1; }

int32_t key(tControl* o) {
  tListBox* b = B(o);
  if (enabled(o) && o->widget >= 0) {
    GUIclipobj(o);
    b->KeyAnswer = GUIwidgetkey(o->widget);
    // Up and Down move the current row: commit it, so the clicked action
    // reads the row the person sees.
    if (b->KeyAnswer == acChanged) GUIwidgetdblclick(o->widget);
    GUIendpaint();
  } else {
    // A disabled or widgetless list still translates the key, so Tab and Shift+Tab can move on
    // from it.
    b->KeyAnswer = GUIkeyaction();
  }
  b->Result = 0;
  if (b->KeyAnswer == acTab) GUInextfld(o->window);
  else if (b->KeyAnswer == acBackTab) GUIprevfld(o->window);
  else if (b->KeyAnswer == acChanged) b->Result = clicked(b);
  return b->Result;
}

int32_t hotkey(tControl* o) {
  tListBox* b = B(o);
  b->Result = -1;
  if (!b->HotKey || !enabled(o)) return -1;
  b->HotKeyResult = GUIkeyaccel(rtcheck<uint8_t>(b->HotKey, 2));
  if (b->HotKeyResult == 2) GUIctltakeaccel(o);
  // The answer is -1 even on a match; the match itself is kept in HotKeyResult and handled by
  // GUIctltakeaccel.
  return -1;
}

// Each tick stops the timer, scrolls, and arms it again only while the pointer is still outside,
// so scrolling ends by itself once the pointer returns.
int32_t timer(tControl* o) {
  tListBox* b = B(o);
  stoptimer(b);
  if (!enabled(o)) return -1;
  if (outside(o) && o->widget >= 0) {
    GUIclipobj(o);
    GUIwidgetautoscroll(o->widget);
    GUIendpaint();
    GUIsettimer(o->window, kAutoScrollMs);
    b->TimerState = 2;
  }
  return 0;
}

int32_t paint(tControl* o) {
  tListBox* b = B(o);
  if (o->visibility != 2) return 0;
  // ColourState remembers the enable value the widget was last coloured for, so the colours are
  // sent again only after a change.
  if (o->enable != b->ColourState && o->widget >= 0) {
    b->ColourState = o->enable;
    setcolours(b);
  }
  if (o->widget < 0) return 0;
  GUIfillrectabs(o->left, o->top, o->right + 1, o->bottom + 1, o->enable == 2 ? b->OffBack : b->Back);
  GUIwidgetpaint(o->widget);
  return 0;
}

int32_t relayout(tControl* o) {
  // Edges are inclusive, hence the + 1: left 10 and right 109 make a width of 100.
  if (o->widget >= 0) GUIwidgetmove(o->widget, o->left, o->top, o->right - o->left + 1, o->bottom - o->top + 1);
  return 0;
}

int32_t focusin(tControl* o) {
  if (o->visibility != 2 || o->widget < 0 || !enabled(o)) return -1;
  GUIclipobj(o);
  GUIwidgetfocusin(o->widget);
  GUIendpaint();
  return 0;
}

int32_t focusout(tControl* o) {
  tListBox* b = B(o);
  // Losing focus in mid-press ends the drag: with Press back at 1, later moves do nothing.
  if (b->Press == 2) {
    GUIcapture(-1);
    b->Press = 1;
  }
  stoptimer(b);
  GUIctlwidgetfocusout(o);
  return 0;
}

int32_t destroy(tControl* o) { return GUIctlfreewidget(o); }

int32_t help(tControl* o) { return when(B(o), kWhenHelp); }

int32_t repaint(tControl* o) { return GUIctlrepaintwidget(o); }

const tClassTable& table() {
  // Built on first use and static, because controls register its address and it must outlive them.
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = drag;
    c.slot[slLeftDown] = down;
    c.slot[slTrackLeftUp] = up;
    c.slot[slRightDown] = c.slot[slTrackRightDown] = rightdown;
    c.slot[slTrackRightUp] = rightup;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = key;
    c.slot[slHotKey] = hotkey;
    c.slot[slTimer] = timer;
    c.slot[slPaint] = paint;
    c.slot[slRelayout] = relayout;
    c.slot[slFocusIn] = focusin;
    c.slot[slFocusOut] = focusout;
    c.slot[slDestroy] = destroy;
    c.slot[slHelp] = help;
    c.slot[slWidget] = repaint;
    return c;
  }();
  return t;
}

int32_t labelpaint(tControl* o) {
  tLabel* l = static_cast<tLabel*>(o);
  if (o->visibility != 2) return 0;
  GUIsetpen(1);
  int32_t in = GUIdrawframe(o->left, o->top, o->right, o->bottom, l->Frame);
  // The frame's inset comes off both sides: left 10, right 109 and inset 2 give x 12 and w 109 - 2
  // - 12 + 1 = 96.
  int32_t x = o->left + in, y = o->top + in, w = o->right - in - x + 1, h = o->bottom - in - y + 1;
  if (w <= 0 || h <= 0) return 0;
  if (l->Back) GUIfillrect(x, y, w, h, l->Back);
  if (l->Bitmap) GUIdrawdib(l->Bitmap, x, y, w, h, 2);
  // The caption starts with a length byte, so the first check makes that byte readable and the
  // second covers the whole text: length 5 needs 6 bytes.
  if (const uint8_t* c = rtcheck<uint8_t>(l->Caption, 2); c && rtcheck<uint8_t>(l->Caption, 1u + c[0])) {
    // A family still 0 after inheritance is looked up at the first caption paint and then kept.
    if (!l->FontFamily) l->FontFamily = GUIlookbyte(50);
    GUIsetfont(l->FontFamily, l->FontHeight, l->FontWeight, 0);
    GUIsettextcolor(l->TextColour, 0);
    GUItextbox(x, y, w, h, c, l->TextMode);
  }
  return 0;
}

const tClassTable& labeltable() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slPaint] = labelpaint;
    return c;
  }();
  return t;
}

// The enable and visibility bytes count only while the parent allows them.
int32_t enablefrom(const tControl* parent, int32_t byte) {
  // A disabled parent forces 2; otherwise any byte but 2 becomes 1, so the result is always 1 or
  // 2.
  return parent && parent->enable == 2 ? 2 : (byte == 2 ? 2 : 1);
}
int32_t visibilityfrom(const tControl* parent, int32_t byte) {
  // A parent that isn't visible passes down its own value; under a visible one, a zero byte means
  // visible (2).
  return parent && parent->visibility != 2 ? parent->visibility : (byte ? byte : 2);
}

}  // namespace

// Returns the record length on every path, even when memory, the data stream or the widget is
// lacking. The fields are read at fixed byte offsets, the last at 54, so the offsets and
// kListRecord must change together.
int32_t GUInewlistbox(uint8_t* r, tControl* parent) {
  auto* b = static_cast<tListBox*>(getmem(sizeof(tListBox)));
  if (!b) return kListRecord;
  std::memset(static_cast<void*>(b), 0, sizeof *b);
  GUIctlinit(b, parent ? parent->Level : 0);
  b->ControlJump = GUIregisterclass(&table());
  b->type = r[0];
  b->x = geti16(r + 3), b->y = geti16(r + 5), b->width = geti16(r + 7), b->height = geti16(r + 9);
  const tScreen* p = asscreen(parent);
  // Zero in the record means "take the parent screen's attribute"; without a screen it stays 0.
  auto inherit = [&](int32_t v, int32_t attr) { return v ? v : p ? p->Attr[attr] : 0; };
  b->Align = r[11], b->Back = r[12];
  b->Bitmaps = refaddr(r + 13);
  b->framestyle = r[17];
  b->dataref = int32_t(refaddr(r + 18));
  b->enable = enablefrom(parent, r[22]);
  b->OffBack = r[23], b->OffText = r[24];
  b->FontWeight = inherit(r[25], 4);
  b->Text = r[26];
  b->FontFamily = inherit(r[27], 6);
  b->FontHeight = inherit(geti16(r + 28), 7);
  b->SelBack = r[30], b->SelText = r[31], b->HBar = r[32];
  b->Items = refaddr(r + 34);
  b->HotKey = resitemaddr(b->Level, r + 38);
  b->tabindex = geti16(r + 45);
  b->tabstop = r[47];
  b->VBar = r[48];
  b->visibility = visibilityfrom(parent, r[50]);
  b->When = rtaddr(r + 51);
  b->OffSelBack = r[53], b->OffSelText = r[54];
  // The idle value is 1, not the 0 left by memset: drag arms the timer only when TimerState is
  // exactly 1.
  b->Press = b->Unread = b->TimerState = 1;
  // Set before the early returns below, since the handlers take a negative widget as "none" and 0
  // would pass for a real one.
  b->widget = -1;
  if (!parent || !GUImakeframe(b, parent, 17)) GUIlinkobj(b, parent);
  b->ColourState = b->enable;
  // Without a data stream the control stays linked but has no widget, so it paints nothing and
  // refuses presses.
  if (!b->dataref) return kListRecord;
  b->widget = GUIwidgetcreate(b->left, b->top, b->right - b->left + 1, b->bottom - b->top + 1, 4, b);
  if (b->widget < 0) return kListRecord;
  if (b->Align) GUIwidgetalign(b->widget, b->Align);
  if (b->VBar == 2) GUIwidgetvscroll(b->widget);
  if (b->HBar == 2) GUIwidgethscroll(b->widget);
  GUIbeginpaint(b->window);
  GUIwidgetfont(b->widget, b->FontFamily, b->FontHeight, b->FontWeight);
  if (b->Items) GUIwidgetmultisel(b->widget, b->Items);
  if (b->Bitmaps) GUIwidgetsetbitmaps(b->widget, b->Bitmaps);
  GUIendpaint();
  setcolours(b);
  return kListRecord;
}

int32_t GUInewlabel(uint8_t* r, tControl* parent) {
  auto* l = static_cast<tLabel*>(getmem(sizeof(tLabel)));
  if (!l) return kLabelRecord;
  std::memset(static_cast<void*>(l), 0, sizeof *l);
  GUIctlinit(l, parent ? parent->Level : 0);
  l->ControlJump = GUIregisterclass(&labeltable());
  l->type = r[0];
  l->flags = geti16(r + 1);
  l->x = geti16(r + 3), l->y = geti16(r + 5), l->width = geti16(r + 7), l->height = geti16(r + 9);
  const tScreen* p = asscreen(parent);
  auto inherit = [&](int32_t v, int32_t attr) { return v ? v : p ? p->Attr[attr] : 0; };
  l->TextMode = r[11], l->Back = r[12], l->Frame = r[13];
  l->Caption = resitemaddr(l->Level, r + 14);
  l->enable = enablefrom(parent, r[16]);
  l->FontWeight = inherit(r[17], 4);
  l->TextColour = r[18];
  l->FontFamily = inherit(r[19], 6);
  l->FontHeight = inherit(geti16(r + 20), 7);
  l->Bitmap = resaddrof(kHeadPictures, r + 22);
  // The three texts are not stored in index order: offsets 28, 24 and 26 fill entries 0, 1 and 2.
  l->Texts[0] = resitemaddr(l->Level, r + 28);
  l->Texts[1] = resitemaddr(l->Level, r + 24);
  l->Texts[2] = resitemaddr(l->Level, r + 26);
  l->visibility = visibilityfrom(parent, r[30]);
  l->widget = -1;
  GUIlinkobj(l, parent);
  return kLabelRecord;
}

// Ties item kinds to their constructors; the first two calls register the column and mark lists'
// own.
void GUIlistsregister() {
  GUIclistregister();
  GUImarklistregister();
  GUIsetconstructor(2, GUInewlistbox);
  GUIsetconstructor(17, GUIoutlinecreate);
  GUIsetconstructor(9, GUInewlabel);
}

}  // namespace vendrika
