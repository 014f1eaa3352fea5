// The mark list: a line list (widget kind 11) with a 16-pixel column of
// check marks, whose states are the first characters ("1" marked, "0" not)
// of a parallel stream's lines; and its control (item kind 19).
#include <algorithm>
#include <cstring>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/linelist.h"
#include "gui/listbox.h"
#include "gui/resources.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/strm.h"
#include "runtime/arena.h"
#include "textui/console.h"

namespace vendrika {

namespace {

// Adds a column of check marks to a line list and wraps it in a control. install keeps the base
// list's routines and puts its own in front of some, so row painting, scrolling, commit, keys and
// refresh arrive here first. Marks are read from and written to the mark stream, found through the
// widget's tail word tMarkLines. GUInewmarklist builds the control and its widget from a record;
// the slots pass pointer, timer and key input on, and choose turns a changed mark into a WHEN
// position.
enum : int32_t { r11Install = 90, r11Paint, r11RowPaint, r11Scroll, r11Commit, r11Key, r11MultiSelect, r11Refresh };
// Tail words of kind 11.
enum : int32_t { tMarkLines = 0, tMarkHeight, tMarkWidth, tNoToggle };
constexpr int32_t kMarkColumn = 16, kUnmarkedGlyph = 66, kMarkedGlyph = 67;
constexpr int32_t kMarkRecord = 41, kAutoScrollMs = 100;

tListWidget* L() { return curlist(); }
// The reference is checked at each use, so closing the stream makes the marks vanish instead of
// leaving a stale pointer.
int32_t* marks() {
  uint32_t a = uint32_t(L()->Tail[tMarkLines]);
  return a && strmvalid(a) ? strmget(a) : nullptr;
}

// The row's mark: 1 marked, 0 not, -1 none.
int32_t markstate(int32_t n) {
  // No stream, a row outside 1 to LineCount, an empty line and a first character other than 0 or 1
  // all give -1, which paintmark shows as a blank cell.
  int32_t* m = marks();
  if (!m || n < 1 || n > L()->LineCount) return -1;
  tRowPass pass(m);
  if (strmseek(m, 0, n) != 0) return -1;
  int32_t len = 0;
  const char* t = strmline(m, &len);
  if (!t || len < 1) return -1;
  return t[0] == '1' ? 1 : t[0] == '0' ? 0 : -1;
}

// With TopRow 5 and RowHeight 16, row 7 is painted 32 pixels below Y. Rows out of view are
// skipped, so callers need not test.
void paintmark(int32_t n) {
  tListWidget* l = L();
  if (n < l->TopRow || n >= l->TopRow + l->ShownRows) return;
  int32_t y = (n - l->TopRow) * l->RowHeight + l->Y;
  // Clearing comes before the state test, so a mark that has gone leaves no old glyph behind.
  GUIfillrect(l->X, y, kMarkColumn, l->RowHeight, l->Background);
  int32_t state = markstate(n);
  if (state < 0) return;
  uint32_t pic = GUIlookglyph(state == 1 ? kMarkedGlyph : kUnmarkedGlyph);
  const uint8_t* head = rtcheck<uint8_t>(pic, 4);
  if (!head) return;
  int32_t h = geti16(head + 2);
  if (y + h > l->Bottom) h = l->Bottom - y;
  if (h > 0) GUIdrawdib(pic, l->X + 2, y, geti16(head), h, 1);
}

// Toggles row n's mark; an empty mark line grows by the mark, so no other
// character is overwritten.
void toggle(int32_t n) {
  int32_t* m = marks();
  if (!m || n < 1) return;
  tRowPass pass(m);
  if (strmseek(m, 0, n) != 0) return;
  int32_t len = 0;
  const char* t = strmline(m, &len);
  // 1 becomes 0 and everything else becomes 1, so a row without a mark is marked by its first
  // toggle.
  char c = t && len > 0 && t[0] == '1' ? '0' : '1';
  char* p = strmedit(m, t && len > 0 ? 0 : 1, 0);
  if (!p) return;
  *p = c;
  strmmark(m);
  strmcommit(m);
}

int32_t rowpaint() {
  int32_t n = L()->Arg;
  if (n < L()->TopRow || n >= L()->TopRow + L()->ShownRows) return 0;
  GUIwidgetcall(linelist::rPaintRow);
  paintmark(n);
  return 0;
}

int32_t paint() { return GUIwidgetcall(linelist::rPaint); }

// Moves the page by Arg rows. The rectangle starts at the owner's left edge, so what lies between
// that edge and X moves with the text.
int32_t scroll() {
  tListWidget* l = L();
  tControl* o = ctl(l->Owner);
  int32_t left = o ? o->left : l->X;
  GUIscrollrect(0, l->Arg * l->RowHeight, left, l->Y, l->Right + 1, l->Y + l->PageRows * l->RowHeight + 1);
  ++lineliststats.scrolls;
  return 0;
}

// A mark flips only if toggling is allowed, a row is current and the pointer is in the column;
// with X at 10 that is 10 to 26, both included. acChanged reports the flip to choose.
int32_t commit() {
  tListWidget* l = L();
  int32_t a = acHandled;
  int32_t px = wndwords.pointerx;
  if (!l->Tail[tNoToggle] && px >= l->X && px <= l->X + kMarkColumn && l->CurRow >= 1) {
    toggle(l->CurRow);
    paintmark(l->CurRow);
    a = acChanged;
  }
  if (l->StreamLine != l->CurRow) GUIwidgetcall(linelist::rCommit);
  return a;
}

// While wndwords.space is 2 the class 65 key is reported as down and changes nothing; the mark
// flips on the other report. Repeated down reports therefore do not flip it back and forth.
int32_t key() {
  int32_t cls = 0;
  getkey(&cls, nullptr, nullptr);
  if (cls != 65) return GUIwidgetcall(linelist::rKey);
  if (wndwords.space == 2) return acSpaceDown;
  toggle(L()->CurRow);
  paintmark(L()->CurRow);
  return acSpaceUp;
}

// Arg is the address of a variable, not the stream itself. An unreadable address or invalid stream
// stores 0, meaning a list without marks.
int32_t multiselect() {
  const uint32_t* ref = rtcheck<uint32_t>(uint32_t(L()->Arg));
  L()->Tail[tMarkLines] = ref && strmvalid(*ref) ? int32_t(*ref) : 0;
  return 0;
}

// The base installer must run first: the entries set below replace those it leaves, and a later
// run could put them back. LeftMargin keeps the text out of the mark column.
int32_t install() {
  GUIwidgetcall(linelist::rInstall);
  tListWidget* l = L();
  l->Ops[opKey] = r11Key;
  l->TopRow = l->CurRow = 1;
  if (const uint8_t* head = rtcheck<uint8_t>(GUIlookglyph(kUnmarkedGlyph), 4))
    l->Tail[tMarkHeight] = geti16(head + 2), l->Tail[tMarkWidth] = geti16(head);
  l->Tail[tMarkLines] = 0;
  l->Ops[opPaint] = l->Ops[opRepaint] = r11Paint;
  l->Ops[opRefresh] = r11Refresh;
  l->ListOps[loPaintRow - kListOpFirst] = r11RowPaint;
  l->ListOps[loScrollPixels - kListOpFirst] = r11Scroll;
  l->ListOps[loCommit - kListOpFirst] = r11Commit;
  l->ListOps[loMultiSelect - kListOpFirst] = r11MultiSelect;
  l->LeftMargin = kMarkColumn;
  return 0;
}

// The control.

struct tMarkList : tControl {
  int32_t Back;
  uint32_t MarkLines;  // address of the variable holding the mark-line stream
  uint32_t DataAgain;
  int32_t ColourState, OffBack, OffText, OffSelBack, OffSelText, FontWeight, Text, FontFamily, FontHeight;
  int32_t SelBack, SelText, HBar, VBar;
  // Points into the record itself and is read afresh for each event, so the record must stay in
  // place while the control lives.
  uint32_t When;
  // Press is 2 from press to release, FocusTaken 2 once a press has asked for the focus,
  // TimerState 2 while the timer runs; 1 is the resting value of these.
  int32_t Press, Result, KeyAnswer, FocusTaken, TimerState, LastGesture;
};

tMarkList* K(tControl* o) { return static_cast<tMarkList*>(o); }

// A reload takes the marks' stream from its variable again, as the lines
// take theirs, so streams opened after the list was built are shown.
int32_t refresh() {
  // The cast in K relies on kind-11 widgets being owned by a tMarkList.
  tControl* o = ctl(L()->Owner);
  const uint32_t* ref = o && K(o)->MarkLines ? rtcheck<uint32_t>(K(o)->MarkLines) : nullptr;
  L()->Tail[tMarkLines] = ref && strmvalid(*ref) ? int32_t(*ref) : 0;
  return GUIwidgetcall(linelist::rRefresh);
}
bool enabled(const tControl* o) { return o->enable != 2; }
bool outside(const tControl* o) { return wndwords.pointery < o->top || wndwords.pointery > o->bottom; }

int32_t when(tMarkList* k, int32_t event) {
  const uint8_t* ref = rtcheck<uint8_t>(k->When, 2);
  int32_t p = ref ? GUIfindevent(getu16(ref), k->Level, event) : 0;
  return p >= 1 ? p : -1;
}

void stoptimer(tMarkList* k) {
  if (k->TimerState == 2) GUIkilltimer(k->window);
  k->TimerState = 1;
}

void setcolours(tMarkList* k) {
  bool off = k->enable == 2;
  GUIwidgetcolors(k->widget, off ? k->OffText : k->Text, off ? k->OffBack : k->Back);
  GUIwidgetselcolors(k->widget, off ? k->OffSelText : k->SelText, off ? k->OffSelBack : k->SelBack);
}

// Commits the current row; with toggling, a pointer over the mark column
// also flips the row's mark. The WHEN event 1 position when a mark changed.
int32_t choose(tMarkList* k, bool toggling) {
  k->Result = -1;
  if (k->widget < 0) return -1;
  auto* l = static_cast<tListWidget*>(GUIwidget(k->widget));
  GUIclipobj(k);
  // tNoToggle is how choose speaks to the commit routine during the call below. It is cleared
  // afterwards, so that a commit started elsewhere may toggle again.
  if (l) l->Tail[tNoToggle] = toggling ? 0 : 1;
  k->KeyAnswer = GUIwidgetdblclick(k->widget);
  if (l) l->Tail[tNoToggle] = 0;
  GUIendpaint();
  if (k->KeyAnswer == acChanged && k->When) k->Result = when(k, kWhenClicked);
  return k->Result;
}

int32_t down(tControl* o) {
  tMarkList* k = K(o);
  if (!enabled(o)) return -1;
  k->Result = -1;
  k->LastGesture = 2;
  // The flag stays up until focusout, so further presses do not ask for the focus again.
  if (k->FocusTaken == 1) {
    k->FocusTaken = 2;
    GUIfocuscontrol(o);
  }
  if (o->widget < 0) return -1;
  GUIcapture(o->window);
  GUIclipobj(o);
  GUIwidgetmousedown(o->widget);
  GUIendpaint();
  k->Press = 2;
  return k->Result = 0;
}

// Inside the control a move repeats the press at the new position, so the row follows the pointer.
// Above or below it the timer takes over, started once and not at each move.
int32_t drag(tControl* o) {
  tMarkList* k = K(o);
  if (!enabled(o)) return -1;
  if (k->Press != 2) return 0;
  if (!outside(o)) {
    stoptimer(k);
    GUIclipobj(o);
    GUIwidgetmousedown(o->widget);
    GUIendpaint();
  } else if (k->TimerState == 1) {
    GUIsettimer(o->window, kAutoScrollMs);
    k->TimerState = 2;
  }
  return 0;
}

// Each tick stops the timer and rearms it while the pointer is still outside, so scrolling ends by
// itself when the pointer returns.
int32_t timer(tControl* o) {
  tMarkList* k = K(o);
  stoptimer(k);
  if (!enabled(o)) return -1;
  if (outside(o) && o->widget >= 0) {
    GUIclipobj(o);
    GUIwidgetautoscroll(o->widget);
    GUIendpaint();
    GUIsettimer(o->window, kAutoScrollMs);
    k->TimerState = 2;
  }
  return 0;
}

// Capture, press and timer are undone before the enable test; a control disabled during a drag
// would otherwise keep the pointer.
int32_t up(tControl* o) {
  tMarkList* k = K(o);
  k->Result = -1;
  k->Press = 1;
  GUIcapture(-1);
  stoptimer(k);
  if (!enabled(o)) return -1;
  return choose(k, true);
}

int32_t rightdown(tControl* o) {
  K(o)->Result = 0;
  return 0;
}

int32_t rightup(tControl* o) { return K(o)->Press == 2 ? 0 : when(K(o), kWhenRightClicked); }
int32_t canfocus(tControl* o) { return o->visibility == 2 ? 0 : -1; }

int32_t key(tControl* o) {
  tMarkList* k = K(o);
  k->Result = 0;
  if (enabled(o) && o->widget >= 0) {
    GUIclipobj(o);
    k->KeyAnswer = GUIwidgetkey(o->widget);
    GUIendpaint();
  } else {
    k->KeyAnswer = GUIkeyaction();
  }
  switch (k->KeyAnswer) {
    case acTab: GUInextfld(o->window); break;
    case acBackTab: GUIprevfld(o->window); break;
    case acEnter:
      // Enter commits the row; only the mouse and Space change marks.
      k->LastGesture = 1;
      if (enabled(o)) choose(k, false);
      k->Result = 0;
      break;
    case acSpaceUp:
      // Without a matching event when gives -1, which is raised to 0, the answer other keys get.
      if (enabled(o) && k->When) k->Result = std::max(when(k, kWhenClicked), 0);
      break;
    default: break;
  }
  return k->Result;
}

int32_t paintslot(tControl* o) {
  tMarkList* k = K(o);
  if (o->visibility != 2) return 0;
  if (o->enable != k->ColourState && o->widget >= 0) {
    k->ColourState = o->enable;
    setcolours(k);
  }
  if (o->widget < 0) return 0;
  GUIfillrectabs(o->left, o->top, o->right + 1, o->bottom + 1, o->enable == 2 ? k->OffBack : k->Back);
  GUIwidgetpaint(o->widget);
  return 0;
}

int32_t relayout(tControl* o) {
  if (o->widget >= 0) GUIwidgetmove(o->widget, o->left, o->top, o->right - o->left + 1, o->bottom - o->top + 1);
  return 0;
}

int32_t focusin(tControl* o) {
  if (!enabled(o) || o->widget < 0) return -1;
  GUIclipobj(o);
  GUIwidgetfocusin(o->widget);
  GUIendpaint();
  return 0;
}

// Losing the focus during a press gives the capture back and ends the press without a commit.
int32_t focusout(tControl* o) {
  tMarkList* k = K(o);
  k->FocusTaken = 1;
  if (k->Press == 2) {
    GUIcapture(-1);
    k->Press = 1;
  }
  stoptimer(k);
  GUIctlwidgetfocusout(o);
  return 0;
}

int32_t destroy(tControl* o) { return GUIctlfreewidget(o); }

int32_t help(tControl* o) { return when(K(o), kWhenHelp); }

int32_t repaint(tControl* o) { return GUIctlrepaintwidget(o); }

const tClassTable& table() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slTrackMove] = drag;
    c.slot[slLeftDown] = down;
    c.slot[slTrackLeftUp] = up;
    c.slot[slRightDown] = c.slot[slTrackRightDown] = rightdown;
    c.slot[slTrackRightUp] = rightup;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = key;
    c.slot[slTimer] = timer;
    c.slot[slPaint] = paintslot;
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

}  // namespace

// Answers the record length of 41 on every path, also when memory or the data variable is missing.
int32_t GUInewmarklist(uint8_t* r, tControl* parent) {
  auto* k = static_cast<tMarkList*>(getmem(sizeof(tMarkList)));
  if (!k) return kMarkRecord;
  std::memset(static_cast<void*>(k), 0, sizeof *k);
  GUIctlinit(k, parent ? parent->Level : 0);
  k->ControlJump = GUIregisterclass(&table());
  k->type = r[0];
  k->flags = geti16(r + 1);
  k->x = geti16(r + 3), k->y = geti16(r + 5), k->width = geti16(r + 7), k->height = geti16(r + 9);
  const tScreen* p = asscreen(parent);
  // 0 means inherit: the value comes from the parent screen's Attr, or stays 0 when the parent is
  // no screen.
  auto inherit = [&](int32_t v, int32_t attr) { return v ? v : p ? p->Attr[attr] : 0; };
  k->Back = r[11];
  k->framestyle = r[12];
  k->dataref = int32_t(refaddr(r + 13));
  k->DataAgain = uint32_t(k->dataref);
  // A disabled parent overrides the record's byte. Visibility below works alike: a parent value
  // other than 2 wins, and a byte of 0 counts as 2.
  k->enable = parent && parent->enable == 2 ? 2 : (r[17] == 2 ? 2 : 1);
  k->OffBack = r[18], k->OffText = r[19];
  k->MarkLines = refaddr(r + 20);
  k->FontWeight = inherit(r[24], 4);
  k->Text = r[25];
  k->FontFamily = inherit(r[26], 6);
  k->FontHeight = inherit(geti16(r + 27), 7);
  k->SelBack = r[29], k->SelText = r[30], k->HBar = r[31];
  k->tabindex = geti16(r + 32);
  k->tabstop = r[34];
  k->VBar = r[35];
  k->visibility = parent && parent->visibility != 2 ? parent->visibility : (r[36] ? r[36] : 2);
  k->When = rtaddr(r + 37);
  k->OffSelBack = r[39], k->OffSelText = r[40];
  k->ColourState = k->enable;
  k->Press = k->FocusTaken = k->TimerState = 1;
  k->LastGesture = 2;
  k->widget = -1;
  if (!parent || !GUImakeframe(k, parent, 17)) GUIlinkobj(k, parent);
  if (!k->dataref) return kMarkRecord;
  GUIbeginpaint(k->window);
  k->widget = GUIwidgetcreate(k->left, k->top, k->right - k->left + 1, k->bottom - k->top + 1, 11, k);
  if (k->widget >= 0) {
    if (k->HBar == 2) GUIwidgethscroll(k->widget);
    if (k->VBar == 2) GUIwidgetvscroll(k->widget);
    GUIwidgetfont(k->widget, k->FontFamily, k->FontHeight, k->FontWeight);
    // Passes the variable's address, which multiselect follows. It must come after creation,
    // because install sets the tail word to 0.
    if (k->MarkLines) GUIwidgetmultisel(k->widget, k->MarkLines);
    setcolours(k);
  }
  GUIendpaint();
  return kMarkRecord;
}

// Has to run before the first mark list is built, since kind 11 finds its installer by number.
void GUImarklistregister() {
  GUIwidgetsetroutine(r11Install, install);
  GUIwidgetsetroutine(r11Paint, paint);
  GUIwidgetsetroutine(r11RowPaint, rowpaint);
  GUIwidgetsetroutine(r11Scroll, scroll);
  GUIwidgetsetroutine(r11Commit, commit);
  GUIwidgetsetroutine(r11Key, key);
  GUIwidgetsetroutine(r11MultiSelect, multiselect);
  GUIwidgetsetroutine(r11Refresh, refresh);
  GUIwidgetsetinstaller(11, r11Install);
  GUIsetconstructor(19, GUInewmarklist);
}

}  // namespace vendrika
