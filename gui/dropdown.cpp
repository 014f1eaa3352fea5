// Drop-down controls (item kinds 4 and 14), the drop list they open in a
// pop-up window of their own, the run-time builder of a kind-4 drop-down and
// the value picker.
//
// The list hands a choice back by making the drop-down the tracking object
// and dispatching a left press on its window; the drop-down's handler then
// closes the pop-up, which frees the list. A list handler that closed the
// list therefore touches nothing of it afterwards and answers -1, so the
// dispatcher forgets the freed object instead of offering it the focus.
//
// Invariants: DropList, DropWindow and DropWidget are all set (the list
// open) or all clear; an open list's Opener is the drop-down holding it.
#include "gui/dropdown.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "compiler/modarea.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/editctl.h"
#include "gui/linelist.h"
#include "gui/resources.h"
#include "gui/scrollbar.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/strm.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "textui/console.h"

namespace vendrika {

namespace {

constexpr int32_t kRecord = 53;
constexpr int32_t kButtonWidth = 16;
// Key classes (getkey) the controls act on besides the widgets' own.
constexpr int32_t kClassChar = 1, kClassEsc = 18, kClassF4 = 34;

tDropDown* D(tControl* o) { return static_cast<tDropDown*>(o); }
bool k14(const tDropDown* d) { return d->type == 14; }
bool enabled(const tDropDown* d) { return d->enable != 2; }
tDropList* listof(const tDropDown* d) { return rtptr<tDropList>(d->DropList); }

// The stream a data reference's word names, when it is a live one.
bool livesource(uint32_t ref) {
  const uint32_t* w = rtcheck<uint32_t>(ref);
  return w && strmvalid(*w);
}

int32_t clicked(tDropDown* d) {
  if (d->Built == 2) return d->Notify >= 1 ? d->Notify : -1;
  return GUIctlwhen(d->When, d->Level, kWhenClicked);
}

void setcolours(tDropDown* d) {
  if (d->widget < 0) return;
  if (enabled(d)) GUIwidgetcolors(d->widget, d->EnText, d->EnBack == 17 ? 9 : d->EnBack);
  else GUIwidgetcolors(d->widget, d->DisText, d->DisBack);
}

// The pointer in window n's own coordinates: the event's when it came to n,
// else the desktop pointer moved there.
void pointerin(int32_t n, bool event) {
  if (event && wndwords.pointerwin == n) return;
  int32_t x = 0, y = 0, ox = 0, oy = 0;
  GUIcursorpos(&x, &y);
  if (int32_t h = GUIhwnd(n)) pwclienttoscreen(h, ox, oy);
  wndwords.pointerx = x - ox, wndwords.pointery = y - oy, wndwords.pointerwin = n;
}

bool onbutton(const tDropDown* d) {
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  return x >= d->right - d->ButtonWidth && x <= d->right && y >= d->top && y <= d->bottom;
}

void drawbutton(tDropDown* d, bool pressed) {
  int32_t l = d->right - d->ButtonWidth;
  int32_t b = GUIdrawframe(l, d->top, d->right, d->bottom, pressed ? 8 : 7);
  GUIfillrectabs(l + b, d->top + b, d->right - b + 1, d->bottom - b + 1, 10);
  const uint8_t* head = rtcheck<uint8_t>(d->ButtonBitmap, 4);
  if (!head) return;
  int32_t iw = d->right - l + 1 - 2 * b, ih = d->bottom - d->top + 1 - 2 * b, k = pressed ? 1 : 0;
  GUIdrawdib(d->ButtonBitmap, l + b + (iw - geti16(head)) / 2 + k, d->top + b + (ih - geti16(head + 2)) / 2 + k, 0,
             0, 1);
}

void showbutton(tDropDown* d, bool pressed) {
  d->ButtonState = pressed ? 2 : 1;
  if (d->visibility != 2) return;
  GUIclipobj(d);
  drawbutton(d, pressed);
  GUIendpaint();
}

void fieldfocusin(tDropDown* d) {
  if (d->widget < 0) return;
  GUIclipobj(d);
  GUIwidgetfocusin(d->widget);
  GUIendpaint();
}

// Runs work on the open list's widget, drawn in the pop-up.
template <class F>
auto onlist(tDropDown* d, F work) {
  tDropList* l = listof(d);
  GUIclipobj(l);
  auto r = work(d->DropWidget);
  GUIendpaint();
  return r;
}

}  // namespace

void GUIdropclose(tDropDown* d) {
  tDropList* l = listof(d);
  if (!l) return;
  int32_t n = d->DropWindow;
  d->DropList = 0;
  d->DropWindow = d->DropWidget = -1;
  tScreen* pop = GUIwinobj(n);
  // Closing the windows of a whole screen may have closed the pop-up first.
  if (!pop || pop->child != ca(l)) return;
  if (l->ScrollTimer == 2) GUIkilltimer(n);
  if (pwcapture() && pwcapture() == GUIhwnd(n)) GUIcapture(-1);
  GUIwinclose(n, 1);
}

namespace {

// ---- the drop list

int32_t droplistclass();

// Builds the list object in the pop-up from the drop-list record.
tDropList* droplistnew(const uint8_t* r, tScreen* pop) {
  auto* l = static_cast<tDropList*>(getmem(sizeof(tDropList)));
  if (!l) return nullptr;
  std::memset(static_cast<void*>(l), 0, sizeof *l);
  GUIctlinit(l, pop->Level);
  l->ControlJump = uint32_t(droplistclass());
  l->type = r[0];
  l->x = geti16(r + 3), l->y = geti16(r + 5), l->width = getu16(r + 7), l->height = getu16(r + 9);
  l->framestyle = 1;
  l->dataref = int32_t(getu32(r + 11) ? refaddr(r + 11) : getu32(r + 15));
  l->FontStyle = r[19] ? r[19] : 5;
  l->FontFace = r[20] ? r[20] : 5;
  l->FontSize = r[21] ? r[21] : 13;
  l->WidgetKind = r[24];
  l->Option = r[25];
  l->PressState = l->Zone = l->FirstRelease = l->ScrollTimer = l->Captured = 1;
  l->widget = -1;
  GUIlinkobj(l, pop);
  l->Result = l->fullh;
  if (!livesource(uint32_t(l->dataref))) return l;
  l->widget = GUIwidgetcreate(l->left, l->top, l->fullw, l->fullh, l->WidgetKind, l);
  if (l->widget < 0) return l;
  GUIbeginpaint(pop->window);
  GUIwidgetfont(l->widget, l->FontFace, l->FontSize, l->FontStyle);
  GUIendpaint();
  return l;
}

// A pop-up of 10 pixels or less takes the list's extent, no more than the
// room below it on the desktop; auto-scroll reaches the rows beyond.
void fitlist(tDropList* l, tScreen* pop, const tDropDown* d) {
  if (pop->fullh > 10 || l->widget < 0) return;
  int32_t n = pop->window;
  int32_t dw = 0, dh = 0;
  GUIworkarea(&dw, &dh);
  int32_t top = wl.entry[n].y, left = wl.entry[n].x;
  int32_t frame = 2 * pop->border;
  int32_t h = std::min(GUIwidgetextent(l->widget), dh - top - frame - 1);
  h = std::max(h, 1);
  GUIwinsetrect(n, left, top, left + d->fullw + 2 * ctl(d->parent)->border - 1, top + h + frame);
  l->right = l->left + (pop->ClientRect[2] - pop->ClientRect[0]);
  l->bottom = l->top + h - 1;
  l->fullw = l->right - l->left + 1, l->fullh = h;
  GUIwidgetmove(l->widget, l->left, l->top, l->fullw, l->fullh);
}

tDropDown* openerof(tDropList* l) { return static_cast<tDropDown*>(ctl(l->Opener)); }

bool inside(const tDropList* l) {
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  return x >= l->left && x <= l->right && y >= l->top && y <= l->bottom;
}

// The pointer lies on one of the list's rows.
bool onrow(const tDropList* l) {
  const auto* w = static_cast<const tListWidget*>(GUIwidget(l->widget));
  if (!w || w->RowHeight <= 0 || !inside(l)) return false;
  int32_t ry = wndwords.pointery - w->Y;
  return ry >= 0 && ry / w->RowHeight < w->ShownRows && w->TopRow + ry / w->RowHeight <= w->LineCount;
}

void stopscroll(tDropList* l) {
  if (l->ScrollTimer != 2) return;
  GUIkilltimer(l->window);
  l->ScrollTimer = 1;
}

void capturelist(tDropList* l) {
  GUIcapture(l->window);
  l->Captured = 2;
}

// Hands the list back to its drop-down, which closes it: l is freed after.
void handback(tDropList* l) {
  tDropDown* d = openerof(l);
  stopscroll(l);
  GUIcapture(-1);
  if (!d) return;
  int32_t n = d->window;
  if (wl.active != n) GUIwinactivate(n, 1);
  GUIcurrentcontrol(d);
  GUIinputevent(n, evLeftDown);
}

void listpress(tDropList* l) {
  GUIclipobj(l);
  GUIwidgetmousedown(l->widget);
  GUIendpaint();
}

int32_t lmove(tControl* o) {
  auto* l = static_cast<tDropList*>(o);
  if (l->Captured != 2) capturelist(l);
  pointerin(l->window, true);
  if (inside(l)) {
    l->Zone = 2;
    stopscroll(l);
    listpress(l);
    return 0;
  }
  l->Zone = 1;
  if (l->PressState == 2 && l->ScrollTimer == 1) {
    GUIsettimer(l->window, kScrollRepeatMs);
    l->ScrollTimer = 2;
  }
  return 0;
}

int32_t ldown(tControl* o) {
  static_cast<tDropList*>(o)->Result = -1;
  return 0;
}

int32_t ltrackdown(tControl* o) {
  auto* l = static_cast<tDropList*>(o);
  pointerin(l->window, true);
  if (!inside(l)) {
    // A press outside closes the list and chooses nothing.
    handback(l);
    return -1;
  }
  capturelist(l);
  l->PressState = 2;
  listpress(l);
  return 0;
}

int32_t lup(tControl* o) {
  auto* l = static_cast<tDropList*>(o);
  l->PressState = 1;
  GUIcapture(-1);
  l->Captured = 1;
  stopscroll(l);
  if (l->FirstRelease == 1) {
    // The end of the click that opened the list.
    l->FirstRelease = 2;
    return 0;
  }
  pointerin(l->window, true);
  if (onrow(l)) {
    GUIclipobj(l);
    l->Choice = GUIwidgetdblclick(l->widget);
    GUIendpaint();
  }
  handback(l);
  return -1;
}

int32_t ltimer(tControl* o) {
  auto* l = static_cast<tDropList*>(o);
  GUIkilltimer(l->window);
  l->ScrollTimer = 1;
  pointerin(l->window, false);
  int32_t y = wndwords.pointery;
  if (y >= l->top && y <= l->bottom) return 0;
  GUIclipobj(l);
  GUIwidgetautoscroll(l->widget);
  GUIendpaint();
  GUIsettimer(l->window, kScrollRepeatMs);
  l->ScrollTimer = 2;
  return 0;
}

int32_t lpaint(tControl* o) {
  if (o->widget >= 0) GUIwidgetpaint(o->widget);
  return -1;
}

int32_t lcancel(tControl* o) {
  auto* l = static_cast<tDropList*>(o);
  if (l->PressState == 2) {
    GUIcapture(-1);
    l->PressState = 1;
  }
  return 0;
}

int32_t droplistclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = lmove;
    c.slot[slLeftDown] = ldown;
    c.slot[slTrackLeftDown] = ltrackdown;
    c.slot[slTrackLeftUp] = lup;
    c.slot[slTimer] = ltimer;
    c.slot[slPaint] = lpaint;
    c.slot[slFocusOut] = lcancel;
    c.slot[slDestroy] = GUIctlfreewidget;
    return c;
  }();
  return int32_t(GUIregisterclass(&t));
}

}  // namespace

void GUIdropopen(tDropDown* d) {
  tControl* panel = ctl(d->parent);
  if (d->DropList || d->widget < 0 || !panel || d->window < 0) return;
  int32_t ox = 0, oy = 0;
  if (int32_t h = GUIhwnd(d->window)) pwclienttoscreen(h, ox, oy);
  tScreen* pop = GUImakepopup(panel, panel->left + ox, panel->bottom + 1 + oy, panel->fullw, std::max(d->DropHeight, 1));
  if (!pop) {
    std::fprintf(stderr, "vendrika: the drop list could not be opened (no window)\n");
    GUIbeep();
    return;
  }
  uint8_t r[26] = {};
  r[0] = 14;
  putu16(r + 7, uint16_t(panel->fullw)), putu16(r + 9, uint16_t(std::max(d->DropHeight, 1)));
  putu32(r + 15, uint32_t(d->dataref));
  r[19] = 5, r[20] = 5, r[21] = 13;
  r[24] = k14(d) ? 7 : 8;
  r[25] = 1;
  tDropList* l = droplistnew(r, pop);
  if (!l || l->widget < 0) {
    std::fprintf(stderr, "vendrika: the drop list could not be opened (no list)\n");
    GUIwinclose(pop->window, 1);
    return;
  }
  fitlist(l, pop, d);
  l->Opener = ca(d);
  d->DropList = ca(l), d->DropWindow = pop->window, d->DropWidget = l->widget;
  GUIclipobj(d);
  GUIwidgetfocusout(d->widget);
  GUIendpaint();
  onlist(d, [](int32_t w) {
    GUIwidgetfocusin(w);
    GUIwidgetgoline(w);
    return 0;
  });
  if (!k14(d)) {
    onlist(d, [](int32_t w) {
      GUIwidgetfocusout(w);
      return 0;
    });
    fieldfocusin(d);
  }
  GUIwinredraw(pop->window);
}

namespace {

// ---- the drop-down's handlers

void press(tDropDown* d) {
  d->ButtonState = 2;
  if (d->focusstate != 2) GUIfocuscontrol(d);
  showbutton(d, true);
  if (!k14(d)) GUIdropopen(d);
}

int32_t down(tControl* o) {
  tDropDown* d = D(o);
  if (!enabled(d) || (k14(d) && d->widget < 0)) return -1;
  d->Result = 0;
  GUIcapture(d->window);
  if (onbutton(d)) {
    press(d);
    if (k14(d)) GUIdropopen(d);
  } else if (k14(d)) {
    if (d->focusstate != 2) GUIfocuscontrol(d);
    d->PressState = 2;
    GUIdropopen(d);
  } else if (d->focusstate != 2) {
    GUIfocuscontrol(d);
  } else if (d->widget >= 0) {
    GUIclipobj(d);
    GUIwidgetpress(d->widget);
    GUIendpaint();
  }
  d->PressState = 2;
  return 0;
}

int32_t move(tControl* o) {
  tDropDown* d = D(o);
  if (!enabled(d)) return -1;
  int32_t r = -1;
  if (!k14(d)) {
    if (d->PressState == 1) return 0;
    if (onbutton(d)) {
      if (d->ButtonState == 1) press(d);
    } else {
      if (d->ButtonState == 2) showbutton(d, false);
      if (d->widget >= 0) {
        GUIclipobj(d);
        GUIwidgetdrag(d->widget);
        GUIendpaint();
      }
    }
    return 0;
  }
  if (d->PressState == 2) {
    bool on = onbutton(d);
    if (on && d->ButtonState == 1) showbutton(d, true);
    if (!on && d->ButtonState == 2) showbutton(d, false);
    r = 0;
  }
  // A drag from the control down into the list goes on in the list.
  tDropList* l = listof(d);
  if (l && wndwords.pointerx >= d->left && wndwords.pointerx <= d->right && wndwords.pointery > d->bottom)
    GUIcurrentcontrol(l);
  return r;
}

int32_t up(tControl* o) {
  tDropDown* d = D(o);
  GUIcapture(-1);
  d->PressState = 1;
  if (!enabled(d)) return -1;
  if (d->ButtonState == 2) showbutton(d, false);
  if (tDropList* l = listof(d)) {
    // This release ends the opening click: the list's next release chooses.
    l->FirstRelease = 2;
    GUIcurrentcontrol(l);
    capturelist(l);
    return 0;
  }
  return k14(d) ? 0 : -1;
}

int32_t listdone(tDropDown* d) {
  int32_t r = 0;
  if (d->widget >= 0 && GUIwidgetmodified(d->widget) == acChanged) r = clicked(d);
  GUIdropclose(d);
  fieldfocusin(d);
  return r;
}

int32_t trackdown(tControl* o) {
  tDropDown* d = D(o);
  d->Result = 0;
  GUIcapture(-1);
  if (d->DropWindow != -1) d->Result = listdone(d);
  // Nothing to run ends the tracking, so the next press reaches whatever
  // lies under it.
  return d->Result > 0 ? d->Result : -1;
}

int32_t rclick(tControl* o) {
  tDropDown* d = D(o);
  if (d->PressState == 2) return 0;
  return GUIctlwhen(d->When, d->Level, kWhenRightClicked);
}

int32_t zero(tControl*) { return 0; }

int32_t canfocus(tControl* o) { return o->visibility == 2 ? 0 : -1; }

// The first line after the current one, round the end, that starts with
// the typed character (letters in either case); 0 none.
int32_t typedline(tDropDown* d, int32_t from, int32_t ch) {
  tWidget* w = GUIwidget(d->widget);
  int32_t* s = GUIwidgetstream(w);
  if (!s) return 0;
  tRowPass pass(s);
  int32_t n = strmsize(s, 0);
  for (int32_t i = 1; i <= n; ++i) {
    int32_t k = (from - 1 + i) % n + 1;
    int32_t len = 0;
    const char* t = strmseek(s, 0, k) == 0 ? strmline(s, &len) : nullptr;
    if (t && len > 0 && std::tolower(uint8_t(t[0])) == std::tolower(ch)) return k;
  }
  return 0;
}

// Typing a character in item kind 14 goes to the next line starting with
// it: the list's row when it is open, else the field's line.
int32_t typeselect(tDropDown* d, int32_t ch) {
  if (auto* l = static_cast<tListWidget*>(GUIwidget(d->DropWidget)); l && d->DropList) {
    int32_t k = typedline(d, l->CurRow, ch);
    if (!k || k == l->CurRow) return acHandled;
    onlist(d, [&](int32_t w) {
      GUIwidgetselect(w);
      GUIsetfont(l->FontFamily, l->FontHeight, l->FontWeight, 0);
      GUIwidgetbegin();
      GUIwlistop(loSetCurrent, k);
      GUIwidgetend();
      return 0;
    });
    return acChanged;
  }
  auto* f = static_cast<tTextWidget*>(GUIwidget(d->widget));
  int32_t k = f ? typedline(d, f->ShownLine, ch) : 0;
  if (!k || k == f->ShownLine) return acHandled;
  f->ShownLine = k;
  return acChanged;
}

int32_t key(tControl* o) {
  tDropDown* d = D(o);
  d->Result = 0;
  int32_t code = -1, cls = 0, ch = 0;
  getkey(&cls, &ch, nullptr);
  bool live = enabled(d) && d->widget >= 0;
  // F4 and Alt+Down open or close the list; Esc closes it choosing nothing.
  if (live && (cls == kClassF4 || (cls == kClassEsc && d->DropList))) {
    if (d->DropList) {
      GUIdropclose(d);
      fieldfocusin(d);
    } else if (cls == kClassF4) {
      GUIdropopen(d);
    }
    return 0;
  }
  if (d->DropList) {
    code = k14(d) && cls == kClassChar ? typeselect(d, ch) : onlist(d, GUIwidgetkey);
    if (code == acEnter) {
      code = onlist(d, GUIwidgetdblclick);
      GUIdropclose(d);
      fieldfocusin(d);
    }
  }
  if (code == -1) {
    if (!live) {
      code = GUIkeyaction();
    } else if (k14(d) && cls == kClassChar) {
      code = typeselect(d, ch);
    } else {
      GUIclipobj(d);
      code = GUIwidgetkey(d->widget);
      GUIendpaint();
    }
  }
  d->KeyAction = code;
  if (enabled(d)) {
    if (code == acTab || code == acBackTab) GUIdropclose(d);
    if (!k14(d) && code == acEnter) {
      GUIdropclose(d);
      fieldfocusin(d);
      d->Result = clicked(d);
    }
    if (code == acChanged && d->widget >= 0) {
      if (d->DropList) {
        onlist(d, GUIwidgetdblclick);
      } else if (k14(d)) {
        // The field stepped: the stream follows before the action runs.
        auto* f = static_cast<tTextWidget*>(GUIwidget(d->widget));
        if (int32_t* s = GUIwidgetstream(f)) strmseek(s, 0, f->ShownLine);
      }
      GUIclipobj(d);
      if (k14(d)) {
        GUIwidgetrefresh(d->widget);
        GUIwidgetpaint(d->widget);
      } else {
        GUIwidgetfocusin(d->widget);
      }
      GUIendpaint();
      d->Result = clicked(d);
    }
  }
  if (code == acTab) GUInextfld(d->window);
  else if (code == acBackTab) GUIprevfld(d->window);
  return d->Result;
}

int32_t shortcut(tControl* o) {
  tDropDown* d = D(o);
  if (!enabled(d) || !d->Label) return -1;
  d->AccelResult = GUIctlaccel(d, d->Label);
  return -1;
}

int32_t paint(tControl* o) {
  tDropDown* d = D(o);
  if (d->visibility != 2) return 0;
  if (d->enable != d->EnableAtPaint) {
    d->EnableAtPaint = d->enable;
    setcolours(d);
  }
  int32_t back = enabled(d) ? d->EnBack : d->DisBack;
  if (back != 17) GUIfillrectabs(d->left, d->top, d->right + 1, d->bottom + 1, back);
  drawbutton(d, d->ButtonState == 2);
  if (!enabled(d) && d->focusstate == 2) {
    d->focusstate = 1;
    if (d->widget >= 0) GUIwidgetfocusout(d->widget);
  } else if (d->widget >= 0) {
    GUIwidgetpaint(d->widget);
  }
  return 0;
}

int32_t focusin(tControl* o) {
  tDropDown* d = D(o);
  if (d->visibility != 2 || !enabled(d) || d->widget < 0) return -1;
  fieldfocusin(d);
  return 0;
}

int32_t blur(tControl* o) {
  tDropDown* d = D(o);
  if (!k14(d)) GUIcapture(-1);
  GUIdropclose(d);
  GUIctlwidgetfocusout(d);
  return 0;
}

int32_t destroy(tControl* o) {
  GUIdropclose(D(o));
  return GUIctlfreewidget(o);
}

int32_t help(tControl* o) { return GUIctlwhen(D(o)->When, o->Level, kWhenHelp); }

const tClassTable& table() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = move;
    c.slot[slLeftDown] = down;
    c.slot[slTrackLeftDown] = trackdown;
    c.slot[slTrackLeftUp] = up;
    c.slot[slRightDown] = c.slot[slTrackRightDown] = zero;
    c.slot[slTrackRightUp] = rclick;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = key;
    c.slot[slHotKey] = shortcut;
    c.slot[slPaint] = paint;
    c.slot[slFocusIn] = focusin;
    c.slot[slFocusOut] = blur;
    c.slot[slDestroy] = destroy;
    c.slot[slHelp] = help;
    c.slot[slWidget] = GUIctlrepaintwidget;
    return c;
  }();
  return t;
}

// Builds either kind from its record; a run-time drop-down passes the
// stream its data reference names in source.
tDropDown* construct(uint8_t* r, tControl* parent, const uint32_t* source) {
  auto* d = static_cast<tDropDown*>(getmem(sizeof(tDropDown)));
  if (!d) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  GUIctlinit(d, parent ? parent->Level : 0);
  d->ControlJump = GUIregisterclass(&table());
  d->type = r[0];
  d->flags = geti16(r + 1);
  d->x = geti16(r + 3), d->y = geti16(r + 5), d->width = geti16(r + 7), d->height = geti16(r + 9);
  d->framestyle = r[12];
  if (source) {
    d->SourceWord = int32_t(*source);
    if (strmvalid(*source)) d->dataref = int32_t(rtaddr(&d->SourceWord));
  } else {
    d->dataref = int32_t(refaddr(r + 13));
    // The raw word comes from a compiled file: taken only when it names a
    // live stream.
    if (!d->dataref && livesource(getu32(r + 17))) d->dataref = int32_t(getu32(r + 17));
  }
  d->tabindex = geti16(r + 45);
  d->tabstop = r[47];
  d->enable = parent && parent->enable == 2 ? 2 : (r[21] == 2 ? 2 : 1);
  d->visibility = parent && parent->visibility != 2 ? parent->visibility : (r[50] ? r[50] : 2);
  const tScreen* p = asscreen(parent);
  auto inherit = [&](int32_t v, int32_t attr) { return v ? v : p ? p->Attr[attr] : 0; };
  d->EnBack = r[11], d->DisBack = r[22], d->DisText = r[23];
  d->DropHeight = geti16(r + 24);
  d->FontWeight = inherit(r[26], 4);
  d->EnText = r[27];
  d->FontFamily = inherit(r[28], 6);
  d->FontHeight = inherit(geti16(r + 29), 7);
  d->ButtonBitmap = resaddrof(kHeadPictures, r + 31);
  d->SelBack = r[33], d->SelText = r[34];
  d->Label = resitemaddr(d->Level, r + 38);
  if (!k14(d)) d->Kept35 = r[35], d->Kept48 = r[48];
  d->When = source ? 0 : rtaddr(r + 51);
  d->ButtonWidth = kButtonWidth;
  d->ButtonState = d->FieldInput = d->PressState = 1;
  d->DropWidget = d->DropWindow = -1;
  d->widget = -1;
  d->cursor = k14(d) ? 1 : 4;
  if (!parent || !GUImakeframe(d, parent, k14(d) ? 9 : 17)) GUIlinkobj(d, parent);
  d->EnableAtPaint = d->enable;
  if (!d->dataref) return d;
  d->widget = GUIwidgetcreate(d->left, d->top, d->fullw - (d->ButtonWidth + 1), d->fullh, k14(d) ? 5 : 6, d);
  if (d->widget < 0) return d;
  GUIbeginpaint(d->window);
  GUIwidgetfont(d->widget, d->FontFamily, d->FontHeight, d->FontWeight);
  GUIendpaint();
  setcolours(d);
  GUIwidgetselcolors(d->widget, d->SelText, d->SelBack);
  return d;
}

int32_t construct(uint8_t* r, tControl* parent) {
  construct(r, parent, nullptr);
  return kRecord;
}

}  // namespace

int32_t GUInewdropdown(uint8_t* r, tControl* parent) { return construct(r, parent); }
int32_t GUInewdropdown14(uint8_t* r, tControl* parent) { return construct(r, parent); }

tDropDown* GUImakedropdown(tControl* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t dropheight, uint32_t source, int32_t notify) {
  uint8_t r[kRecord] = {};
  r[0] = 4;
  putu16(r + 3, uint16_t(x)), putu16(r + 5, uint16_t(y));
  putu16(r + 7, uint16_t(width)), putu16(r + 9, uint16_t(height));
  r[11] = 9, r[12] = 6;
  r[21] = 1, r[22] = 10, r[23] = 2;
  putu16(r + 24, uint16_t(dropheight));
  r[27] = 1;
  putu16(r + 31, uint16_t(resfindname(kHeadPictures, "dnarrow")));
  r[33] = 7, r[34] = 9;
  putu16(r + 45, 1);
  r[47] = 2, r[50] = 2;
  tDropDown* d = construct(r, parent, &source);
  if (!d) return nullptr;
  d->Built = 2;
  d->Notify = notify;
  return d;
}

int32_t GUImakepicker(uint32_t source) {
  if (!strmvalid(source)) return -1;
  int32_t n = GUImakewindow(0, 4, 100, 50, 300, 400);
  tScreen* w = GUIwinobj(n);
  if (!w) return -1;
  // The bar stands beside the drop-down, not under it.
  GUImakevsbar(w, 210, 50, 24, 150, 1, 10, 200, 0);
  tDropDown* d = GUImakedropdown(w, 50, 50, 150, 24, 100, source, 0);
  if (!d || d->widget < 0) {
    GUIwinclose(n, 1);
    return -1;
  }
  GUIwinredraw(n);
  return n;
}

void GUIdropdownregister() {
  GUIsetconstructor(4, GUInewdropdown);
  GUIsetconstructor(14, GUInewdropdown14);
}

}  // namespace vendrika
