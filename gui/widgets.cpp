// The widget table, the current-widget registers, the wrappers through which
// controls reach a widget, and the key-to-action mapping controls share.
//
// Invariants: a slot holds 0 or the arena address of a record whose Kind is
// 1 or 4 to 12; widgetregs.record, .text and .list name only live records;
// activewidget is -1 or a live slot.
#include "gui/widgets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/canvas.h"
#include "gui/htmlctl.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/famstore.h"
#include "interp/strm.h"
#include "runtime/arena.h"
#include "textui/console.h"

namespace vendrika {

// Widget routines take no arguments, so they find their widget through these registers, which
// GUIwidgetselect fills. Selecting another widget in between changes what a routine works on.
tWidgetRegs widgetregs;
int32_t activewidget = -1;

void GUIentryfieldregister();  // gui/entryfield.cpp
void GUIhtmlwidgetregister();  // gui/htmlctl.cpp
void GUIlinelistregister();    // gui/linelist.cpp
void GUIoutlineregister();     // gui/outline.cpp

namespace {

uint32_t slots[kWidgetSlots] = {};
// Records store routine numbers instead of function pointers, and call() looks them up here.
// Number 0 stands for "no routine", which is why a zeroed record has no operations.
tWidgetRoutine routines[kWidgetRoutines] = {};
int32_t installers[13] = {};
bool registered = false;

void ensureregistered() {
  // Registration happens once, on the first widget created or the first routine called. The flag
  // is set before the four calls, so a nested call would return at once instead of registering
  // again.
  if (registered) return;
  registered = true;
  GUIentryfieldregister();
  GUIhtmlwidgetregister();
  GUIlinelistregister();
  GUIoutlineregister();
}

int32_t call(int32_t number) {
  ensureregistered();
  // A number of 0, out of range or without a routine answers 0, so callers may pass an empty
  // operation.
  if (number <= 0 || number >= kWidgetRoutines || !routines[number]) return 0;
  return routines[number]();
}

bool listkind(int32_t k) { return k == 4 || (k >= 7 && k <= 12); }
bool textkind(int32_t k) { return k == 1 || k == 5 || k == 6; }

size_t recordsize(int32_t kind) {
  // Kind 9 must be tested first because it also counts as a list kind and would otherwise get the
  // size of a plain list record. Kinds 2 and 3 end at 0, which makes GUIwidgetcreate refuse them.
  if (kind == 9) return sizeof(tHtmlWidget);
  if (textkind(kind)) return sizeof(tTextWidget);
  if (listkind(kind)) return sizeof(tListWidget);
  return 0;
}

// The stream word of a control's data reference, 0 without one.
uint32_t ownerstream(const tControl* o) {
  const uint32_t* ref = o && o->dataref > 0 ? rtcheck<uint32_t>(uint32_t(o->dataref)) : nullptr;
  return ref ? *ref : 0;
}

// Selects the widget for a wrapper: false for a bad index or a widget
// without a live stream.
tWidget* withstream(int32_t index) {
  tWidget* w = GUIwidget(index);
  if (!w) return nullptr;
  // The widget is selected before its stream is checked, so the registers name it even when null
  // is returned.
  GUIwidgetselect(index);
  // The document widget's Stream is its view's store, not a stream; the
  // widget checks its own state (a failed load leaves it to be refreshed).
  if (w->Kind == 9) return w;
  // The outline's source is a tree cursor the store family made.
  if (w->Kind == 12) return famcursor(w->Stream) ? w : nullptr;
  return GUIwidgetstream(w) ? w : nullptr;
}

// As withstream, but a mark list is taken without its streams: it may be
// built before they are opened, and a reload reads them from their
// variables anew.
tWidget* streamsoptional(int32_t index) {
  tWidget* w = GUIwidget(index);
  if (!w || w->Kind != 11) return withstream(index);
  GUIwidgetselect(index);
  return w;
}

void selectfont(const tWidget* w) { GUIsetfont(w->FontFamily, w->FontHeight, w->FontWeight, 0); }

// Calls one operation with the font selected and the clip on the widget.
int32_t wrapped(tWidget* w, int32_t op, int32_t dflt) {
  if (!w->Ops[op]) return dflt;
  selectfont(w);
  GUIwidgetbegin();
  int32_t r = call(w->Ops[op]);
  // GUIwidgetend works from the registers and not from w. The routine must therefore leave this
  // widget selected, or the clip is restored for another owner.
  GUIwidgetend();
  return r;
}

// A list operation of the current widget; dflt when it has none.
int32_t listop(int32_t index, int32_t op, int32_t dflt, bool clip) {
  tWidget* w = withstream(index);
  if (!w || !listkind(w->Kind)) return dflt;
  // List operations have numbers that continue after the common ones, so the first of them is
  // subtracted to index ListOps.
  int32_t r = static_cast<tListWidget*>(w)->ListOps[op - kListOpFirst];
  if (!r) return dflt;
  selectfont(w);
  if (clip) GUIwidgetbegin();
  int32_t a = call(r);
  if (clip) GUIwidgetend();
  return a;
}

void repaintbars(tWidget* w) {
  if (!listkind(w->Kind)) return;
  tListWidget* l = static_cast<tListWidget*>(w);
  if (tControl* v = ctl(l->VScroll)) GUIpaintobj(v);
  if (tControl* h = ctl(l->HScroll)) GUIpaintobj(h);
}

}  // namespace

// Registering the same function again under its number is accepted; a different function under a
// used number stops the program.
void GUIwidgetsetroutine(int32_t number, tWidgetRoutine fn) {
  if (number <= 0 || number >= kWidgetRoutines) return;
  // Two kinds sharing a number would run each other's code: a build fault.
  if (routines[number] && routines[number] != fn) {
    std::fprintf(stderr, "widget routine %d is registered twice\n", int(number));
    std::abort();
  }
  routines[number] = fn;
}

void GUIwidgetsetinstaller(int32_t kind, int32_t routine) {
  if (kind >= 1 && kind <= 12 && kind != 2 && kind != 3) installers[kind] = routine;
}

int32_t GUIwidgetcall(int32_t number) { return call(number); }

// The one place where an index is checked: it gives null for an index out of range and for an
// empty slot. The public calls build on it, which is why they tolerate -1 and indexes already
// freed.
tWidget* GUIwidget(int32_t index) {
  if (index < 0 || index >= kWidgetSlots || !slots[index]) return nullptr;
  return rtptr<tWidget>(slots[index]);
}

tWidget* curwidget() { return rtptr<tWidget>(widgetregs.record); }
tTextWidget* curtext() { return rtptr<tTextWidget>(widgetregs.text); }
tListWidget* curlist() { return rtptr<tListWidget>(widgetregs.list); }

// The address is checked with strmvalid before it is followed, so a stream that has since been
// closed gives null. Kind 12 is refused because its Stream is a tree cursor.
int32_t* GUIwidgetstream(const tWidget* w) {
  if (!w || !w->Stream || w->Kind == 12 || !strmvalid(w->Stream)) return nullptr;
  return strmget(w->Stream);
}

// Makes a widget current, or none for a bad index or an empty slot. The text and list registers
// are set or cleared each time, but the registers for kinds 9, 11 and 12 keep the widget of that
// kind selected last, even while another kind is current.
void GUIwidgetselect(int32_t index) {
  widgetregs.index = index;
  widgetregs.record = index >= 0 && index < kWidgetSlots ? slots[index] : 0;
  tWidget* w = curwidget();
  int32_t k = w ? w->Kind : 0;
  widgetregs.text = textkind(k) ? widgetregs.record : 0;
  widgetregs.list = listkind(k) ? widgetregs.record : 0;
  if (k == 9) widgetregs.kind9 = widgetregs.record;
  if (k == 11) widgetregs.kind11 = widgetregs.record;
  if (k == 12) widgetregs.kind12 = widgetregs.record;
}

// Takes the lowest free slot and returns its index, or -1 when the table is full, the kind has no
// record or memory runs out. The common fields are set first and the kind's installer runs last,
// so the installer finds a complete record through the registers and may change the defaults.
int32_t GUIwidgetcreate(int32_t x, int32_t y, int32_t width, int32_t height, int32_t kind, tControl* owner) {
  ensureregistered();
  int32_t n = 0;
  while (n < kWidgetSlots && slots[n]) ++n;
  if (n == kWidgetSlots) return -1;
  size_t size = kind >= 1 && kind <= 12 ? recordsize(kind) : 0;
  tWidget* w = size ? static_cast<tWidget*>(getmem(size)) : nullptr;
  if (!w) return -1;
  // The installer sets only the operations its kind has; the zeros left by this clearing mark the
  // others as absent.
  std::memset(w, 0, size);
  slots[n] = rtaddr(w);
  w->Kind = kind;
  GUIwidgetselect(n);
  w->X = x, w->Y = y, w->Width = width, w->Height = height;
  w->Align = 5;
  // The font comes from the screen that is the owner's parent. Without one the three fields stay
  // 0.
  if (tScreen* p = asscreen(owner ? ctl(owner->parent) : nullptr))
    w->FontWeight = p->Attr[4], w->FontFamily = p->Attr[6], w->FontHeight = p->Attr[7];
  w->Owner = ca(owner);
  w->Background = 9, w->Foreground = 1, w->SelBackground = 7, w->SelForeground = 9;
  // The stream address is copied once, here. The word behind the owner's dataref is not read again
  // by the wrappers in this table.
  w->Stream = ownerstream(owner);
  if (kind != 12)
    if (int32_t* s = GUIwidgetstream(w)) {
      w->StreamLine = s[13];
      w->LineCount = strmsize(s, 0);
    }
  call(installers[kind]);
  return n;
}

void GUIwidgetfree(int32_t index) {
  tWidget* w = GUIwidget(index);
  if (!w) return;
  GUIwidgetselect(index);
  // The destroy operation runs while the slot and the registers still name the record, since it
  // finds its widget through them. The slot is emptied and the memory freed only afterwards.
  if (w->Ops[opDestroy]) {
    GUIwidgetbegin();
    call(w->Ops[opDestroy]);
    GUIwidgetend();
  }
  if (activewidget == index) activewidget = -1;
  uint32_t a = slots[index];
  // Registers naming the freed record must not outlive it.
  for (uint32_t* r : {&widgetregs.kind9, &widgetregs.kind11, &widgetregs.kind12})
    if (*r == a) *r = 0;
  slots[index] = 0;
  freemem(w);
  widgetregs.record = widgetregs.text = widgetregs.list = 0;
}

// Frees the records without running their destroy operations, unlike GUIwidgetfree. The registered
// routines and installers stay, so widgets can be created again straight away.
void GUIwidgetreset() {
  for (int32_t i = 0; i < kWidgetSlots; ++i)
    if (slots[i]) freemem(rtptr<void>(slots[i])), slots[i] = 0;
  widgetregs = tWidgetRegs{};
  activewidget = -1;
}

void GUIwidgetbegin() {
  tWidget* w = curwidget();
  tControl* o = w ? ctl(w->Owner) : nullptr;
  if (!o) return;
  // Right and bottom are the last pixels inside, hence the -1: X 12 and width 200 end at 211. If
  // the owner ends at 209, the clip for it stops there.
  int32_t r = w->X + w->Width - 1, b = w->Y + w->Height - 1;
  GUIsetclip(o, std::min(o->right, r), std::min(o->bottom, b));
  GUIcliprect(w->X, w->Y, r, b, 2);
}

void GUIwidgetend() {
  tWidget* w = curwidget();
  tControl* o = w ? ctl(w->Owner) : nullptr;
  tControl* p = o ? ctl(o->parent) : nullptr;
  if (!p) return;
  // Gives the owner back the room inside its parent's border, undoing the narrower clip set by
  // GUIwidgetbegin.
  GUIsetclip(o, p->right - p->border, p->bottom - p->border);
}

void GUIwidgetpaint(int32_t index) {
  if (tWidget* w = withstream(index)) wrapped(w, opPaint, 0);
}

void GUIwidgetrepaint(int32_t index) {
  if (tWidget* w = withstream(index)) wrapped(w, opRepaint, 0);
}

int32_t GUIwidgetkey(int32_t index) {
  tWidget* w = withstream(index);
  if (!w || !w->Ops[opKey]) return acNone;
  // Set before the operation runs, so the routine already sees itself as active. A widget without
  // a live stream or a key operation does not become active.
  activewidget = index;
  return wrapped(w, opKey, acNone);
}

void GUIwidgetpress(int32_t index) {
  tWidget* w = withstream(index);
  if (!w || !w->Ops[opPress]) return;
  activewidget = index;
  wrapped(w, opPress, 0);
}

void GUIwidgetfocusin(int32_t index) {
  tWidget* w = withstream(index);
  if (!w || !w->Ops[opFocusIn]) return;
  activewidget = index;
  wrapped(w, opFocusIn, 0);
}

void GUIwidgetfocusout(int32_t index) {
  tWidget* w = withstream(index);
  if (!w) return;
  // Cleared whichever widget was active, and also when the widget has no focus-out operation. Only
  // a bad index or a missing stream leaves it as it was.
  activewidget = -1;
  wrapped(w, opFocusOut, 0);
}

void GUIwidgetrefresh(int32_t index) {
  tWidget* w = streamsoptional(index);
  tControl* o = w ? ctl(w->Owner) : nullptr;
  if (!w || !o || o->dataref <= 0 || !w->Ops[opRefresh]) return;
  wrapped(w, opRefresh, 0);
  // The bars come last because the refresh may have changed the number of rows they show.
  repaintbars(w);
}

void GUIwidgetfont(int32_t index, int32_t family, int32_t height, int32_t weight) {
  tWidget* w = streamsoptional(index);
  if (!w) return;
  if (family > 0) w->FontFamily = family;
  if (height > 0) w->FontHeight = height;
  if (weight > 0) w->FontWeight = weight;
  if (!w->Ops[opFontChanged]) return;
  selectfont(w);
  // The line height is measured with the font just selected, so the selection must come first.
  // From here on FontHeight holds the measured height and not the argument.
  w->FontHeight = GUIlineheight();
  GUIwidgetbegin();
  call(w->Ops[opFontChanged]);
  GUIwidgetend();
}

void GUIwidgetmove(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height) {
  tWidget* w = GUIwidget(index);
  if (!w || !listkind(w->Kind)) return;
  // A 0 keeps the old value, so no coordinate or size can be set to 0 here. The new rectangle is
  // stored even without a live stream; only the fitting of the rows needs one.
  if (x) w->X = x;
  if (y) w->Y = y;
  if (width) w->Width = width;
  if (height) w->Height = height;
  listop(index, loFit, 0, true);
}

int32_t GUIwidgetdblclick(int32_t index) { return listop(index, loCommit, acHandled, true); }
void GUIwidgetgoline(int32_t index) { listop(index, loGoLine, 0, true); }
void GUIwidgetmousedown(int32_t index) { listop(index, loPressRow, 0, true); }
void GUIwidgetautoscroll(int32_t index) { listop(index, loAutoScroll, 0, true); }

void GUIwidgetpaintrow(int32_t index, int32_t row) {
  tWidget* w = GUIwidget(index);
  if (!w || !listkind(w->Kind)) return;
  // Routines take no arguments, so the row travels in Arg, which must be set before the call. The
  // two functions that take a reference use the same field for an address.
  static_cast<tListWidget*>(w)->Arg = row;
  listop(index, loPaintRow, 0, true);
}

void GUIwidgetsetbitmaps(int32_t index, uint32_t ref) {
  tWidget* w = GUIwidget(index);
  if (!w || !listkind(w->Kind)) return;
  static_cast<tListWidget*>(w)->Arg = int32_t(ref);
  listop(index, loSetBitmaps, 0, false);
}

void GUIwidgetmultisel(int32_t index, uint32_t ref) {
  tWidget* w = GUIwidget(index);
  if (!w || !listkind(w->Kind)) return;
  static_cast<tListWidget*>(w)->Arg = int32_t(ref);
  listop(index, loMultiSelect, 0, false);
}

void GUIwidgetrebuild(int32_t index) {
  tWidget* w = GUIwidget(index);
  // Without a rebuild operation the function leaves here, so the scroll bars are not repainted for
  // nothing.
  if (!w || !listkind(w->Kind) || !static_cast<tListWidget*>(w)->ListOps[loRebuild - kListOpFirst]) return;
  listop(index, loRebuild, 0, true);
  repaintbars(w);
}

void GUIwidgetdrag(int32_t index) {
  tWidget* w = withstream(index);
  if (!w || !textkind(w->Kind)) return;
  selectfont(w);
  GUIwidgetbegin();
  // The handler is a routine number kept in the record, and 0 does nothing. Unlike a press, a drag
  // does not change the active widget.
  call(static_cast<tTextWidget*>(w)->DragHandler);
  GUIwidgetend();
}

void GUIweditselword();  // gui/entryfield.cpp

void GUIwidgetselword(int32_t index) {
  tWidget* w = withstream(index);
  if (!w || !textkind(w->Kind)) return;
  selectfont(w);
  GUIwidgetbegin();
  GUIweditselword();
  GUIwidgetend();
}

void GUIwidgetcolors(int32_t index, int32_t foreground, int32_t background) {
  tWidget* w = GUIwidget(index);
  if (!w) return;
  if (foreground != 22) w->Foreground = foreground;
  if (background != 22) w->Background = background;
}

void GUIwidgetselcolors(int32_t index, int32_t foreground, int32_t background) {
  tWidget* w = GUIwidget(index);
  if (!w) return;
  if (foreground != 22) w->SelForeground = foreground;
  if (background != 22) w->SelBackground = background;
}

void GUIwidgetalign(int32_t index, int32_t code) {
  if (tWidget* w = GUIwidget(index)) w->Align = code;
}

void GUIwidgetsetmask(int32_t index, int32_t mode) {
  tWidget* w = GUIwidget(index);
  if (w && textkind(w->Kind)) static_cast<tTextWidget*>(w)->MaskMode = mode;
}

void GUIwidgetsetinput(int32_t index, int32_t type) {
  tWidget* w = GUIwidget(index);
  if (w && textkind(w->Kind)) static_cast<tTextWidget*>(w)->InputType = type;
}

void GUIwidgethscroll(int32_t index) {
  tWidget* w = GUIwidget(index);
  if (w && listkind(w->Kind)) static_cast<tListWidget*>(w)->HBarMode = 2;
}

void GUIwidgetvscroll(int32_t index) {
  tWidget* w = GUIwidget(index);
  if (w && listkind(w->Kind)) static_cast<tListWidget*>(w)->VBarMode = 2;
}

int32_t GUIwidgethittest(int32_t index) {
  tWidget* w = GUIwidget(index);
  if (!w) return -1;
  int32_t y = wndwords.pointery;
  // Only the height is compared, and the pointer's x plays no part. With Y 12 and height 16 the
  // rows 12 to 27 give 0, the others -1.
  return y >= w->Y && y <= w->Y + w->Height - 1 ? 0 : -1;
}

int32_t GUIwidgetextent(int32_t index) {
  tWidget* w = GUIwidget(index);
  if (!w || !listkind(w->Kind) || !GUIwidgetstream(w)) return 0;
  // Full height of the rows, shown or not: 10 lines of 16 pixels give 160. Kind 12 answers 0,
  // since GUIwidgetstream refuses it.
  return static_cast<tListWidget*>(w)->RowHeight * w->LineCount;
}

int32_t GUIwidgetmodified(int32_t index) {
  tWidget* w = GUIwidget(index);
  int32_t* s = GUIwidgetstream(w);
  if (!s) return acHandled;
  return s[13] != w->StreamLine ? acChanged : acHandled;
}

int32_t GUIkeyaction() {
  int32_t cls = 0;
  getkey(&cls, nullptr, nullptr);
  // The cases are key classes from getkey, not key codes: 10 here is a back tab, which code 9 with
  // shift also gives. Press and release of the space bar share class 65, so the space word decides
  // between them.
  switch (cls) {
    case 2: return acRight;
    case 3: return acLeft;
    case 9: return acTab;
    case 10: return acBackTab;
    case 16: return acEnter;
    case 20: return acUp;
    case 21: return acDown;
    case 65: return wndwords.space == 2 ? acSpaceDown : acSpaceUp;
    default: return acNone;
  }
}

void GUIfocuscontrol(tControl* o) { GUItryfocus(o); }
void GUIcurrentcontrol(tControl* o) { GUIsetcurobj(o); }

int32_t GUIctlfreewidget(tControl* o) {
  GUIwidgetfree(o->widget);
  // The control must not keep the old index, because the next widget created may be given the same
  // slot.
  o->widget = -1;
  return 0;
}

int32_t GUIctlrepaintwidget(tControl* o) {
  if (o->widget >= 0) GUIwidgetrepaint(o->widget);
  return 0;
}

void GUIctlwidgetfocusout(tControl* o) {
  // Checked before GUIclipobj opens the painting, so the early return leaves nothing for
  // GUIendpaint to close.
  if (o->visibility != 2 || o->widget < 0) return;
  GUIclipobj(o);
  GUIwidgetfocusout(o->widget);
  GUIendpaint();
}

}  // namespace vendrika
