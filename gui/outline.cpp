// The outline: a line list (widget kind 12) whose rows are the visible nodes
// of a group tree, walked through a tree cursor; and its control (item kind
// 17), which supplies the folder and item icons.
//
// The program moves the same cursor the outline paints with, so CursorRow
// (the row the cursor stands on) holds only inside one call from outside:
// every such call starts from a reset.
#include <algorithm>
#include <cstring>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/linelist.h"
#include "gui/listbox.h"
#include "gui/resources.h"
#include "gui/scrollbar.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/famstore.h"
#include "runtime/arena.h"
#include "store/grouptree.h"
#include "textui/console.h"

namespace vendrika {

// An enable value of 2 means disabled. Press is 2 from a left press until the release or the loss
// of focus. FocusTaken is 1 while the next click must still ask for the focus. ColourState
// remembers the enable value whose colours were last sent to the widget.
struct tOutline : tControl {
  int32_t Back, ColourState, OffBack, OffText, OffSelBack, OffSelText, FontWeight, Text, FontFamily, FontHeight;
  int32_t SelBack, SelText, VBar, HBar;
  uint32_t When;
  int32_t Press, Unread[2], Result, WidgetAnswer;
  uint32_t OpenIcon, ClosedIcon, ItemIcon;  // picture bodies, 0 none
  int32_t FocusTaken;
};

namespace {

// GUIoutlineregister binds each number to a function, and install writes all but r12Install into
// the widget's op slots.
enum : int32_t {
  r12Install = 100, r12Paint, r12Key, r12Attrs, r12FocusIn, r12FocusOut, r12Refresh, r12RowPaint, r12Press,
  r12Commit,
};
// Tail words of kind 12.
enum : int32_t { tOwner = 0, tWidth, tCursorRow, tIndent, tWidest, tHOffset, tHitPart };
constexpr int32_t kOutlineRecord = 53;

tListWidget* L() { return curlist(); }
int32_t& T(int32_t k) { return L()->Tail[k]; }
tTreeCursor* cursor() { return famcursor(L()->Stream); }
tOutline* control() { return static_cast<tOutline*>(ctl(uint32_t(T(tOwner)))); }

// Calls from outside the widget start from a reset cursor.
int32_t depth = 0;
// Only the outermost Entry forgets the cursor's row, so the next seek resets. Nested ones keep it:
// when paint reaches rowpaint through the list ops, each further row costs one step instead of a
// walk from the top.
struct Entry {
  Entry() {
    if (depth++ == 0 && curlist()) curlist()->Tail[tCursorRow] = 0;
  }
  ~Entry() { --depth; }
};

struct Node {
  char name[256] = {};
  int32_t kind = 0, open = 0, length = 0;
};

bool readnode(Node& n) {
  tTreeCursor* c = cursor();
  int32_t id = 0;
  if (!c || TreeGetNode(c, n.name, sizeof n.name, &n.kind, nullptr, 0, &id) != 0) return false;
  const auto* st = rtcheck<tTreeState>(c->state);
  n.open = st ? st->open : 0;
  n.length = int32_t(std::strlen(n.name));
  return true;
}

// Steps from the known row to row n: from 5, a seek to 7 takes two TreeNextOpen calls and a seek
// to 3 two TreePrevOpen calls. Row 0 stands for a fresh reset, before the first node, so row 1 is
// one step away.
int32_t seek(int32_t n) {
  tTreeCursor* c = cursor();
  if (n < 0 || !c) return -1;
  int32_t p = T(tCursorRow);
  if (p == 0 || n == 1) {
    if (TreeReset(c) != 0) {
      T(tCursorRow) = 0;
      return -1;
    }
    p = 0;
  }
  bool ok = true;
  while (ok && p < n) ok = TreeNextOpen(c) == 0 && ++p;
  while (ok && p > n) ok = TreePrevOpen(c) == 0 && --p;
  // After a failed step the position is unknown, so it is stored as 0 and the next seek starts
  // from a reset.
  T(tCursorRow) = ok ? n : 0;
  return ok ? 0 : -1;
}

// Painting and hit testing leave the cursor on the row they read last; this brings it back to the
// current row, or resets it when that row cannot be reached.
void tocur() {
  if (seek(std::max(L()->CurRow, 1)) != 0)
    if (tTreeCursor* c = cursor()) TreeReset(c);
}

// Counts the visible rows by walking all of them, and leaves the cursor reset, in step with the
// cursor row of 0. Without a usable cursor it returns -1, which callers clamp to 0 rows.
int32_t measure() {
  tTreeCursor* c = cursor();
  T(tCursorRow) = 0;
  if (!c || TreeReset(c) != 0) return -1;
  int32_t n = 0;
  Node node;
  while (TreeNextOpen(c) == 0) {
    ++n;
    if (!readnode(node)) break;
  }
  TreeReset(c);
  return n;
}

const uint8_t* icon(uint32_t pic) { return rtcheck<uint8_t>(pic, 4); }

uint32_t iconof(const Node& n) {
  tOutline* o = control();
  if (!o) return 0;
  return n.kind == kTreeFolder ? (n.open ? o->OpenIcon : o->ClosedIcon) : o->ItemIcon;
}

// The row's left edge and its label's left edge.
void edges(const Node& n, int32_t* e, int32_t* l) {
  *e = L()->X + (n.kind == kTreeItem ? T(tIndent) : 0);
  // With X 20, indent 10 and an icon 16 wide, a folder has its icon at 20 and label at 44, an item
  // 30 and 54. Without an icon both edges are equal, so hit cannot report part 1.
  const uint8_t* h = icon(iconof(n));
  *l = h ? *e + geti16(h) + T(tIndent) - 2 : *e;
}

bool focused() {
  tOutline* o = control();
  return o && o->focusstate == 2;
}

// Paints the row given in Arg. A row outside the page returns 0 without moving the cursor; -1
// means the row has no readable node and ends the loop in paint.
int32_t rowpaint() {
  Entry entry;
  tListWidget* l = L();
  int32_t n = l->Arg;
  bool highlight = true;
  // press passes -1 after a miss to repaint the current row without its selection bar.
  if (n <= 0) highlight = false, n = l->CurRow;
  if (n < l->TopRow || n > l->TopRow + l->PageRows) return 0;
  int32_t y = (n - l->TopRow) * l->RowHeight + l->Y;
  // Filling comes before the node lookup, so a row past the last node is still blanked.
  GUIfillrect(l->X, y, l->Width, l->RowHeight, l->Background);
  Node node;
  if (seek(n) != 0 || !readnode(node)) return -1;
  int32_t e = 0, left = 0;
  edges(node, &e, &left);
  uint32_t pic = iconof(node);
  if (const uint8_t* h = icon(pic)) GUIdrawdib(pic, e, y, geti16(h), geti16(h + 2), 2);
  int32_t end = std::min(left + GUItextwidth(node.name, node.length) + 4, l->Right);
  bool sel = n == l->CurRow && highlight && focused();
  if (sel) GUIfillrectabs(left - 2, y, end + 1, y + l->RowHeight, l->SelBackground);
  GUIsettextcolor(sel ? l->SelForeground : l->Foreground, 0);
  GUItextout(left, y + 1, l->Right - left + 1, l->RowHeight, node.name, node.length, 4);
  if (n == l->CurRow) {
    tOutline* o = control();
    int32_t a = focused() ? 7 : o && o->enable == 2 ? 2 : 15, b = focused() ? 12 : a;
    GUIdotrect(left - 2, y, end, y + l->RowHeight - 1, a, b);
  }
  return 0;
}

int32_t paint() {
  Entry entry;
  tListWidget* l = L();
  l->TopRow = std::max(l->TopRow, 1);
  for (int32_t i = 0; i < l->ShownRows; ++i)
    if (GUIwlistop(loPaintRow, l->TopRow + i) == -1) break;
  tocur();
  return 0;
}

// Needed once a folder opens or closes and the row count changes. The whole area is cleared
// because paint stops at the first row without a node, which would leave old text below a shorter
// tree.
void repaintall() {
  GUIwlistlayout();
  if (tControl* v = ctl(L()->VScroll)) {
    GUIpaintobj(v);
    GUIwidgetbegin();
  }
  tListWidget* l = L();
  GUIfillrect(l->X, l->Y, l->Width, l->Height, l->Background);
  paint();
}

// Opens or closes the current folder; 2 for an item.
int32_t toggle() {
  tListWidget* l = L();
  if (l->StreamLine != l->CurRow) l->StreamLine = l->CurRow;
  tocur();
  Node node;
  if (!readnode(node) || node.kind != kTreeFolder) return acEnter;
  tTreeCursor* c = cursor();
  TreeSetOpen(c, node.open ? 0 : 1);
  // The count must follow TreeSetOpen to see the new rows. It loses the cursor's place, which
  // paint restores through tocur at the end of repaintall.
  l->LineCount = std::max(measure(), 0);
  repaintall();
  return acHandled;
}

// Returns the row under the pointer or -1. tHitPart becomes 1 for the icon and the gap after it, 0
// for the label or the exact left edge, -1 for a miss.
int32_t hit() {
  tListWidget* l = L();
  T(tHitPart) = 0;
  int32_t py = wndwords.pointery, px = wndwords.pointerx;
  // No rows to hit while the row height is unknown.
  if (py < l->Y || l->RowHeight <= 0) {
    T(tHitPart) = -1;
    return -1;
  }
  // With Y 40, row height 18 and top row 3, a pointer at 80 gives (80 - 40) / 18 = 2, hence row 5.
  int32_t r = (py - l->Y) / l->RowHeight + l->TopRow;
  Node node;
  if (r > l->LineCount || seek(r) != 0 || !readnode(node)) {
    T(tHitPart) = -1;
    return -1;
  }
  int32_t e = 0, left = 0;
  edges(node, &e, &left);
  int32_t end = left + GUItextwidth(node.name, node.length) + 4;
  if (px > e && px < left) T(tHitPart) = 1;
  else if (px >= e && px <= end) T(tHitPart) = 0;
  else {
    T(tHitPart) = -1;
    return -1;
  }
  return r;
}

int32_t press() {
  Entry entry;
  tListWidget* l = L();
  int32_t r = hit();
  if (r == -1 || T(tHitPart) == -1) {
    GUIwlistop(loPaintRow, -1);
    return 0;
  }
  if (r != l->CurRow) {
    int32_t old = l->CurRow;
    // CurRow changes before the old row is repainted, so rowpaint no longer takes that row as
    // current and drops its bar and dotted frame.
    l->CurRow = r;
    GUIwlistop(loPaintRow, old);
  }
  // The answer of toggle is dropped, so a press on an item's icon only selects the item.
  if (T(tHitPart) == 1) toggle();
  l->CurRow = r;
  GUIwlistop(loPaintRow, r);
  return 0;
}

int32_t commit() {
  Entry entry;
  int32_t r = hit();
  if (r == -1 || T(tHitPart) == -1) return acHandled;
  L()->CurRow = r;
  return toggle();
}

// key may pass a row outside the list, such as CurRow - step near the top, so StreamLine is copied
// from the resulting CurRow and not from n.
void setcur(int32_t n) {
  GUIwlistop(loSetCurrent, n);
  L()->StreamLine = L()->CurRow;
}

int32_t key() {
  Entry entry;
  tListWidget* l = L();
  int32_t cls = 0, ch = 0;
  getkey(&cls, &ch, nullptr);
  // A page of 10 rows moves by 9, keeping one row in view; a tiny page still moves by 1.
  int32_t a = acHandled, step = std::max(l->PageRows - 1, 1);
  switch (cls) {
    case 1: {
      Node node;
      tocur();
      bool folder = readnode(node) && node.kind == kTreeFolder;
      if (ch == '+' || ch == '-') {
        if (folder && node.open == (ch == '+' ? 0 : 1)) {
          TreeSetOpen(cursor(), ch == '+' ? 1 : 0);
          l->LineCount = std::max(measure(), 0);
          repaintall();
        }
      } else {
        a = toggle();
      }
      break;
    }
    case 16: a = toggle(); break;
    case 9: a = acTab; break;
    case 10: a = acBackTab; break;
    case 20:
      if (l->CurRow > 1) setcur(l->CurRow - 1), a = acChanged;
      break;
    case 21:
      if (l->CurRow < l->LineCount) setcur(l->CurRow + 1), a = acChanged;
      break;
    case 22: setcur(1), a = acChanged; break;
    case 17: setcur(l->LineCount), a = acChanged; break;
    case 23: setcur(l->CurRow - step), a = acChanged; break;
    case 24: setcur(l->CurRow + step), a = acChanged; break;
    default: a = acNone;
  }
  if (auto* v = static_cast<tScrollBar*>(ctl(l->VScroll)); v && v->value != l->TopRow) {
    v->value = l->TopRow;
    GUIpaintobj(v);
    GUIwidgetbegin();
  }
  tocur();
  return a;
}

int32_t focusin() {
  Entry entry;
  tListWidget* l = L();
  if (l->StreamLine != l->CurRow) {
    l->StreamLine = l->CurRow;
    tocur();
  }
  GUIwlistop(loPaintRow, l->CurRow);
  return 0;
}

int32_t focusout() {
  Entry entry;
  tListWidget* l = L();
  if (l->CurRow > 0 && seek(l->CurRow) == 0) GUIwlistop(loPaintRow, l->CurRow);
  return 0;
}

// Row height 0 means not chosen yet: a font of 13 with icons 16 high gives 16 + 2 = 18. Once set,
// the row height wins, and a taller font is cut down to it.
int32_t attrs() {
  tListWidget* l = L();
  int32_t h = l->FontHeight;
  if (l->RowHeight == 0) {
    int32_t m = h;
    if (tOutline* o = control())
      for (uint32_t pic : {o->OpenIcon, o->ClosedIcon, o->ItemIcon})
        if (const uint8_t* p = icon(pic)) m = std::max(m, int32_t(geti16(p + 2)));
    l->RowHeight = m + 2;
  } else if (h > l->RowHeight) {
    l->FontHeight = l->RowHeight;
  }
  GUIwlistlayout();
  return 0;
}

// Reads the stream again through the owner's data reference, storing 0 when that does not resolve,
// and recounts the rows. Nothing is painted here.
int32_t refresh() {
  Entry entry;
  tListWidget* l = L();
  tControl* o = ctl(l->Owner);
  const uint32_t* ref = o && o->dataref > 0 ? rtcheck<uint32_t>(uint32_t(o->dataref)) : nullptr;
  l->Stream = ref ? *ref : 0;
  l->LineCount = std::max(measure(), 0);
  GUIwlistlayout();
  return 0;
}

// The plain line list installs first because the assignments below replace parts of its setup; run
// afterwards, it could overwrite them.
int32_t install() {
  GUIwidgetcall(linelist::rInstall);
  tListWidget* l = L();
  l->Ops[opDestroy] = l->Ops[opPress] = 0;
  l->Ops[opPaint] = r12Paint;
  l->Ops[opKey] = r12Key;
  l->Ops[opFontChanged] = r12Attrs;
  l->Ops[opFocusIn] = r12FocusIn;
  l->Ops[opFocusOut] = r12FocusOut;
  l->Ops[opRefresh] = r12Refresh;
  l->ListOps[loPaintRow - kListOpFirst] = r12RowPaint;
  l->ListOps[loPressRow - kListOpFirst] = r12Press;
  l->ListOps[loCommit - kListOpFirst] = r12Commit;
  for (int32_t op : {int32_t(loGoLine), int32_t(loFocusRect), int32_t(loAutoScroll), int32_t(loSetBitmaps),
                     int32_t(loMultiSelect)})
    l->ListOps[op - kListOpFirst] = 0;
  l->VBarMode = 2, l->HBarMode = 1, l->FocusMark = 2, l->CurRow = 1;
  T(tOwner) = int32_t(l->Owner);
  T(tWidth) = l->Width - 2;
  T(tCursorRow) = 0, T(tIndent) = 10, T(tHitPart) = -1;
  l->LineCount = std::max(measure(), 0);
  return 0;
}

// The control.

tOutline* O(tControl* o) { return static_cast<tOutline*>(o); }
bool enabled(const tControl* o) { return o->enable != 2; }

// A missing event list and a list without a match both give -1; a found event gives 1 or more.
int32_t when(tOutline* k, int32_t event) {
  const uint8_t* ref = rtcheck<uint8_t>(k->When, 2);
  int32_t p = ref ? GUIfindevent(getu16(ref), k->Level, event) : 0;
  return p >= 1 ? p : -1;
}

void setcolours(tOutline* k) {
  bool off = k->enable == 2;
  GUIwidgetcolors(k->widget, off ? k->OffText : k->Text, off ? k->OffBack : k->Back);
  GUIwidgetselcolors(k->widget, off ? k->OffSelText : k->SelText, off ? k->OffSelBack : k->SelBack);
}

int32_t down(tControl* o) {
  tOutline* k = O(o);
  if (!enabled(o)) return -1;
  k->Press = 2;
  // The focus is requested before the press reaches the widget, because rowpaint draws the
  // selection bar only when focusstate is 2.
  if (k->FocusTaken == 1) {
    k->FocusTaken = 2;
    GUIfocuscontrol(o);
  }
  if (o->widget >= 0) {
    GUIcapture(o->window);
    GUIclipobj(o);
    GUIwidgetmousedown(o->widget);
    GUIendpaint();
  }
  return 0;
}

int32_t up(tControl* o) {
  GUIcapture(-1);
  O(o)->Press = 1;
  return -1;
}

// The clicked event is looked up whatever the widget answered, so folders yield it as well as
// items. Without an event list the result stays -1.
int32_t dblclick(tControl* o) {
  tOutline* k = O(o);
  if (!enabled(o)) return -1;
  k->Result = -1;
  if (o->widget < 0) return -1;
  GUIclipobj(o);
  k->WidgetAnswer = GUIwidgetdblclick(o->widget);
  GUIendpaint();
  if (k->When) k->Result = when(k, kWhenClicked);
  return k->Result;
}

int32_t rightdown(tControl* o) {
  O(o)->Result = 0;
  return 0;
}

int32_t rightup(tControl* o) { return O(o)->Press == 2 ? 0 : when(O(o), kWhenRightClicked); }
int32_t canfocus(tControl* o) { return o->visibility == 2 ? 0 : -1; }

int32_t keyslot(tControl* o) {
  tOutline* k = O(o);
  k->Result = 0;
  if (enabled(o) && o->widget >= 0) {
    GUIclipobj(o);
    k->WidgetAnswer = GUIwidgetkey(o->widget);
    GUIendpaint();
  } else {
    // Even without a usable widget the key is classified, so Tab and back-tab still move between
    // fields.
    k->WidgetAnswer = GUIkeyaction();
  }
  if (k->WidgetAnswer == acTab) GUInextfld(o->window);
  else if (k->WidgetAnswer == acBackTab) GUIprevfld(o->window);
  else if (k->WidgetAnswer == acEnter && k->When) k->Result = when(k, kWhenClicked);
  return k->Result;
}

int32_t paintslot(tControl* o) {
  tOutline* k = O(o);
  if (o->visibility != 2) return 0;
  // A changed enable state is noticed at paint time, and recorded only when a widget exists to
  // take the colours.
  if (o->enable != k->ColourState && o->widget >= 0) {
    k->ColourState = o->enable;
    setcolours(k);
  }
  if (o->widget < 0) return 0;
  GUIfillrectabs(o->left, o->top, o->right + 1, o->bottom + 1, o->enable == 2 ? k->OffBack : k->Back);
  GUIwidgetpaint(o->widget);
  return 0;
}

// Uses the same inset as GUIoutlinecreate, and the two must stay alike: left 10 and right 109 give
// a widget at 12, 98 wide.
int32_t relayout(tControl* o) {
  if (o->widget >= 0) GUIwidgetmove(o->widget, o->left + 2, o->top + 2, o->right - o->left - 1, o->bottom - o->top - 1);
  return 0;
}

int32_t focusinslot(tControl* o) {
  if (!enabled(o) || o->widget < 0) return -1;
  GUIclipobj(o);
  GUIwidgetfocusin(o->widget);
  GUIendpaint();
  return 0;
}

int32_t focusoutslot(tControl* o) {
  tOutline* k = O(o);
  // Rearms down, so the next click asks for the focus again.
  k->FocusTaken = 1;
  if (k->Press == 2) {
    GUIcapture(-1);
    k->Press = 1;
  }
  if (o->widget >= 0) {
    GUIclipobj(o);
    GUIwidgetfocusout(o->widget);
    GUIendpaint();
  }
  return 0;
}

int32_t destroy(tControl* o) { return GUIctlfreewidget(o); }

int32_t help(tControl* o) { return when(O(o), kWhenHelp); }

// Built on first use and kept for the whole run, because GUIregisterclass is handed its address.
const tClassTable& table() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slLeftDown] = down;
    c.slot[slTrackLeftUp] = up;
    c.slot[slLeftDouble] = dblclick;
    c.slot[slRightDown] = c.slot[slTrackRightDown] = rightdown;
    c.slot[slTrackRightUp] = rightup;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = keyslot;
    c.slot[slPaint] = paintslot;
    c.slot[slRelayout] = relayout;
    c.slot[slFocusIn] = focusinslot;
    c.slot[slFocusOut] = focusoutslot;
    c.slot[slDestroy] = destroy;
    c.slot[slHelp] = help;
    return c;
  }();
  return t;
}

}  // namespace

int32_t GUIoutlinecreate(uint8_t* r, tControl* parent) {
  auto* k = static_cast<tOutline*>(getmem(sizeof(tOutline)));
  if (!k) return kOutlineRecord;
  std::memset(static_cast<void*>(k), 0, sizeof *k);
  GUIctlinit(k, parent ? parent->Level : 0);
  k->ControlJump = GUIregisterclass(&table());
  k->type = r[0];
  k->x = geti16(r + 3), k->y = geti16(r + 5), k->width = geti16(r + 7), k->height = geti16(r + 9);
  const tScreen* p = asscreen(parent);
  // A zero in the record means inherit: font height 0 takes attribute 7 of the parent screen, or
  // stays 0 when the parent is no screen.
  auto inherit = [&](int32_t v, int32_t attr) { return v ? v : p ? p->Attr[attr] : 0; };
  k->Back = r[12];
  k->framestyle = r[13];
  k->dataref = int32_t(refaddr(r + 14));
  k->enable = parent && parent->enable == 2 ? 2 : (r[18] == 2 ? 2 : 1);
  k->OffBack = r[19], k->OffText = r[20];
  k->FontWeight = inherit(r[21], 4);
  k->Text = r[22];
  k->FontFamily = inherit(r[23], 6);
  k->FontHeight = inherit(geti16(r + 24), 7);
  k->SelBack = r[26], k->SelText = r[27], k->HBar = r[28];
  k->OpenIcon = resaddrof(kHeadPictures, r + 30);
  k->ClosedIcon = resaddrof(kHeadPictures, r + 32);
  k->ItemIcon = resaddrof(kHeadPictures, r + 34);
  k->tabindex = geti16(r + 43);
  k->tabstop = r[45];
  k->VBar = r[46];
  // A parent that is not shown passes on its own value; otherwise a zero byte becomes 2, shown.
  k->visibility = parent && parent->visibility != 2 ? parent->visibility : (r[48] ? r[48] : 2);
  k->When = rtaddr(r + 49);
  k->OffSelBack = r[51], k->OffSelText = r[52];
  k->ColourState = k->enable;
  k->Press = k->FocusTaken = 1;
  // The slots test for a widget number of 0 or more, so -1 must be in place before the control is
  // linked.
  k->widget = -1;
  if (!parent || !GUImakeframe(k, parent, 10)) GUIlinkobj(k, parent);
  if (!k->dataref) return kOutlineRecord;
  GUIbeginpaint(k->window);
  k->widget = GUIwidgetcreate(k->left + 2, k->top + 2, k->right - k->left - 1, k->bottom - k->top - 1, 12, k);
  if (k->widget >= 0) {
    if (k->HBar == 2) GUIwidgethscroll(k->widget);
    if (k->VBar == 2) GUIwidgetvscroll(k->widget);
    GUIwidgetfont(k->widget, k->FontFamily, k->FontHeight, k->FontWeight);
    setcolours(k);
  }
  GUIendpaint();
  return kOutlineRecord;
}

// Must run before a widget of kind 12 is created, since that kind's installer is set here.
void GUIoutlineregister() {
  GUIwidgetsetroutine(r12Install, install);
  GUIwidgetsetroutine(r12Paint, paint);
  GUIwidgetsetroutine(r12Key, key);
  GUIwidgetsetroutine(r12Attrs, attrs);
  GUIwidgetsetroutine(r12FocusIn, focusin);
  GUIwidgetsetroutine(r12FocusOut, focusout);
  GUIwidgetsetroutine(r12Refresh, refresh);
  GUIwidgetsetroutine(r12RowPaint, rowpaint);
  GUIwidgetsetroutine(r12Press, press);
  GUIwidgetsetroutine(r12Commit, commit);
  GUIwidgetsetinstaller(12, r12Install);
}

}  // namespace vendrika
