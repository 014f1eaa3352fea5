// The HTML control (item kind 20) and its document widget (kind 9).
//
// The control frames, paints and forwards focus; the widget reads the three
// names from the bound variables' streams, loads and lays the document out,
// builds the scroll bar and reloads on refresh. Invariant: Loaded is 1 only
// while View holds a document with its tables and Styles, and then the
// widget's Stream names the view's store; otherwise Stream is 0 and nothing
// paints or scrolls but the background.
#include "gui/htmlctl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/canvas.h"
#include "gui/htmlview.h"
#include "gui/resources.h"
#include "gui/scrollbar.h"
#include "gui/windows.h"
#include "interp/strm.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

enum : int32_t {
  rInstall = 110, rPaint, rRefresh, rDestroy, rOp57, rOp63,
};
constexpr int32_t kStyleDepth = 20;

tHtmlWidget* curhtml() {
  tWidget* w = curwidget();
  return w && w->Kind == 9 ? static_cast<tHtmlWidget*>(w) : nullptr;
}
tControl* ownerof(const tHtmlWidget* w) { return w ? ctl(w->OwnerCtl) : nullptr; }

// ---- the control's slots

int32_t paint(tControl* o) {
  if (o->visibility == 2 && o->widget >= 0) GUIwidgetpaint(o->widget);
  return 0;
}

// Moves the widget onto the control's rectangle (list operation 57 works
// out the edges from the frame panel).
int32_t relayout(tControl* o) {
  if (o->widget >= 0) GUIwidgetmove(o->widget, o->left, o->top, 0, 0);
  return 0;
}

int32_t focusin(tControl* o) {
  if (o->widget >= 0) GUIwidgetfocusin(o->widget);
  return 0;
}

int32_t focusout(tControl* o) {
  if (o->widget >= 0) GUIwidgetfocusout(o->widget);
  return 0;
}

int32_t destroy(tControl* o) { return GUIctlfreewidget(o); }

const tClassTable& table() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slPaint] = paint;
    c.slot[slRelayout] = relayout;
    c.slot[slFocusIn] = focusin;
    c.slot[slFocusOut] = focusout;
    c.slot[slDestroy] = destroy;
    return c;
  }();
  return t;
}

// ---- the widget

// The first line of the stream held in the variable at ref, cut to max
// characters; the stream word is kept in *stream.
void readname(uint32_t ref, uint32_t* stream, char* out, int32_t max) {
  out[0] = 0;
  *stream = 0;
  const uint32_t* v = ref ? rtcheck<uint32_t>(ref) : nullptr;
  if (!v) return;
  *stream = *v;
  if (!strmvalid(*v)) return;
  tStream* s = strmget(*v);
  strmseek(s, 0, 1);
  int32_t n = 0;
  const char* t = strmline(s, &n);
  n = std::clamp(n, 0, max);
  if (t && n > 0) std::memcpy(out, t, size_t(n));
  out[n] = 0;
  // A name ends at its first NUL; trailing blanks of a fixed-width line are no part of it.
  n = int32_t(std::strlen(out));
  while (n > 0 && out[n - 1] == ' ') out[--n] = 0;
}

void setrect(tHtmlWidget* w) {
  w->View.Left = w->X + 3;
  w->View.Top = w->Y;
  w->View.Width = w->Width - 6;
  w->View.Height = w->Height;
}

// Loads the document the names choose; false (with the view freed) when
// there is none.
bool load(tHtmlWidget* w) {
  tHtmlView& v = w->View;
  v.Store = v.Lines = v.Segments = v.Styles = 0;
  v.ScrollY = 1;
  v.BgColor = kHtmlSilver;
  int r;
  if (w->DocKey[0] && w->DocStore[0])
    r = HtmlViewLoad(&v, w->DocKey, w->DocStore, nullptr);
  else if (w->DocFile[0])
    r = HtmlViewLoad(&v, nullptr, nullptr, w->DocFile);
  else
    r = HtmlViewLoad(&v, nullptr, nullptr, nullptr);
  if (r == 0 && !v.Failed) return true;
  if (w->DocKey[0] && w->DocStore[0])
    std::fprintf(stderr, "vendrika: the page '%s' of the page store '%s' cannot be shown\n", w->DocKey, w->DocStore);
  else if (w->DocFile[0])
    std::fprintf(stderr, "vendrika: the file '%s' cannot be shown\n", w->DocFile);
  else
    std::fprintf(stderr, "vendrika: the built-in document cannot be shown\n");
  HtmlViewFree(&v);
  return false;
}

// After a successful load: the wrappers reach the view's store, the view
// gets its rectangle and style stack, and the document is laid out.
void laidout(tHtmlWidget* w) {
  w->Stream = w->View.Store;
  setrect(w);
  tHtmlStyle base{3, 0, 0, 0};
  w->View.Styles = rtaddr(HtmlStyleNew(kStyleDepth, &base));
  w->Loaded = w->View.Styles ? 1 : 0;
  if (!w->Loaded) {
    HtmlViewFree(&w->View);
    w->Stream = 0;
    std::fprintf(stderr, "vendrika: no memory for the HTML view's styles\n");
    return;
  }
  HtmlViewLayout(&w->View);
}

void unload(tHtmlWidget* w) {
  if (w->Loaded) {
    HtmlStyleFree(rtptr<tHtmlStyleStack>(w->View.Styles));
    w->View.Styles = 0;
    HtmlViewFree(&w->View);
  }
  w->Loaded = 0;
  w->Stream = 0;
}

bool ready(const tHtmlWidget* w) { return w && w->Loaded == 1 && w->View.Segments && w->View.Lines; }

int32_t notify(tScrollBar* bar) {
  GUIwidgetselect(bar->ownerwidget);
  tHtmlWidget* w = curhtml();
  if (!ready(w)) return 0;
  tControl* o = ownerof(w);
  if (o) {
    GUIclipobj(o);
    GUIwidgetbegin();
  }
  HtmlViewPaint(&w->View, bar->value);
  if (o) {
    GUIwidgetend();
    GUIendpaint();
  }
  return 0;
}

}  // namespace

tHtmlWidget* GUIhtmlwidget(int32_t index) {
  tWidget* w = GUIwidget(index);
  return w && w->Kind == 9 ? static_cast<tHtmlWidget*>(w) : nullptr;
}

int32_t GUIwhtmlsources() {
  tHtmlWidget* w = curhtml();
  tHtmlCtl* o = static_cast<tHtmlCtl*>(ownerof(w));
  if (!w) return 0;
  w->DocKey[0] = w->DocStore[0] = w->DocFile[0] = 0;
  if (!o) return 0;
  readname(o->KeyRef, &w->KeyStream, w->DocKey, kHtmlKeyMax);
  readname(o->StoreRef, &w->StoreStream, w->DocStore, kHtmlNameMax);
  readname(o->FileRef, &w->FileStream, w->DocFile, kHtmlNameMax);
  return w->DocKey[0] || w->DocStore[0] || w->DocFile[0] ? -1 : 0;
}

int32_t GUIwhtmlscrollrange() {
  tHtmlWidget* w = curhtml();
  tControl* o = ownerof(w);
  tControl* panel = o ? ctl(o->parent) : nullptr;
  if (!w || !panel) return 0;
  const int32_t visible = w->Y + w->Height - 1 - o->top + 2;
  if (w->Width <= kHtmlBarWidth || visible < 41) return 0;
  o->width = w->Width;
  o->right = w->X + w->Width;
  int32_t range = w->View.DocHeight;
  if (range <= visible) range = visible - 11;
  tScrollBar* b = GUImakevsbar(panel, w->Width, 0, kHtmlBarWidth, visible, 40, w->Height - 10, range,
                               GUInotifyfunction(notify));
  if (!b) {
    std::fprintf(stderr, "vendrika: no memory for the HTML view's scroll bar\n");
    return 0;
  }
  b->target = ca(o);
  b->ownerwidget = widgetregs.index;
  w->VScroll = ca(b);
  return 0;
}

int32_t GUIwhtmlinstall() {
  tHtmlWidget* w = curhtml();
  if (!w) return 0;
  tHtmlCtl* o = static_cast<tHtmlCtl*>(ctl(w->Owner));
  w->Ops[opDestroy] = rDestroy;
  w->Ops[opPaint] = rPaint;
  w->Ops[opRefresh] = rRefresh;
  w->Width -= kHtmlBarWidth;
  w->OwnerCtl = w->Owner;
  GUIwhtmlsources();
  if (o) w->Background = o->Background, w->Foreground = o->TextColour;
  w->Right = w->X + w->Width;
  w->Bottom = w->Y + w->Height;
  w->VScroll = w->HScroll = 0;
  w->RowHeight = 0;
  w->TopRow = w->PageRows = w->CurRow = 1;
  w->FocusMark = w->VBarMode = w->HBarMode = 1;
  w->ListOps[loFit - kListOpFirst] = rOp57;
  w->ListOps[kListOpLast - kListOpFirst] = rOp63;
  w->Loaded = 0;
  w->Stream = 0;
  if (!load(w)) return 0;
  laidout(w);
  if (w->Loaded) GUIwhtmlscrollrange();
  return 0;
}

int32_t GUIwhtmlop63() {
  tHtmlWidget* w = curhtml();
  tScrollBar* b = w ? rtptr<tScrollBar>(w->VScroll) : nullptr;
  if (b) notify(b);
  return 0;
}

int32_t GUIwhtmlpaint() {
  tHtmlWidget* w = curhtml();
  if (!w) return 0;
  GUIfillrectrgb(w->X, w->Y, w->Width, w->Height, ready(w) ? w->View.BgColor : kHtmlSilver);
  if (ready(w)) HtmlViewPaint(&w->View, w->View.ScrollY);
  return 0;
}

int32_t GUIwhtmldestroy() {
  tHtmlWidget* w = curhtml();
  if (w) unload(w);
  return 0;
}

int32_t GUIwhtmlrefresh() {
  tHtmlWidget* w = curhtml();
  if (!w || GUIwhtmlsources() == 0) return 0;
  tControl* o = ownerof(w);
  const int32_t index = widgetregs.index;
  if (w->Loaded) {
    unload(w);
    if (tControl* b = ctl(w->VScroll)) GUIdeleteobj(b);
    w->VScroll = 0;
  }
  if (!load(w)) {
    // The old document is gone: clear its area, the bar's strip included.
    if (o) GUIsetclip(o, w->X + w->Width + kHtmlBarWidth - 1, w->Y + w->Height - 1);
    GUIfillrectrgb(w->X, w->Y, w->Width + kHtmlBarWidth, w->Height, kHtmlSilver);
    return 0;
  }
  laidout(w);
  if (!w->Loaded) return 0;
  w->RowHeight = 0;
  w->TopRow = w->PageRows = w->CurRow = 1;
  GUIwhtmlscrollrange();
  GUIwidgetselect(index);
  if (tControl* b = ctl(w->VScroll)) GUIpaintobj(b);
  if (o) GUIwidgetbegin();
  // The new document replaces the old one's pixels at once.
  GUIwhtmlpaint();
  return 0;
}

int32_t GUIwhtmlop57() {
  tHtmlWidget* w = curhtml();
  tControl* o = ownerof(w);
  tControl* panel = o ? ctl(o->parent) : nullptr;
  if (!w || !panel) return 0;
  const int32_t* area = GUIlayout(ctl(panel->parent));
  int32_t right = panel->right - panel->border, bottom = panel->bottom - panel->border;
  if (area) right = std::min(right, area[2]), bottom = std::min(bottom, area[3]);
  right -= kHtmlBarWidth;
  if (right != w->Right || bottom != w->Bottom) {
    w->Right = right, w->Bottom = bottom;
    w->Width = right - w->X + 1;
    w->Height = bottom - w->Y + 1;
    o->right = right, o->bottom = bottom;
    o->width = w->Width, o->height = w->Height;
  }
  return GUIwhtmlrefresh();
}

int32_t GUInewhtmlctl(uint8_t* r, tControl* parent) {
  auto* o = static_cast<tHtmlCtl*>(getmem(sizeof(tHtmlCtl)));
  if (!o || !parent) {
    if (o) freemem(o);
    std::fprintf(stderr, "vendrika: an HTML control cannot be built\n");
    return kHtmlCtlRecord;
  }
  std::memset(static_cast<void*>(o), 0, sizeof *o);
  GUIctlinit(o, parent->Level);
  o->ControlJump = GUIregisterclass(&table());
  o->type = r[0];
  o->flags = geti16(r + 1);
  o->x = geti16(r + 3), o->y = geti16(r + 5), o->width = geti16(r + 7), o->height = geti16(r + 9);
  o->framestyle = r[12];
  o->enable = parent->enable == 2 ? 2 : (r[21] == 2 ? 2 : 1);
  o->visibility = parent->visibility != 2 ? parent->visibility : (r[41] ? r[41] : 2);
  o->Ref13 = refaddr(r + 13);
  o->StoreRef = refaddr(r + 17);
  o->KeyRef = refaddr(r + 22);
  o->dataref = int32_t(o->KeyRef);
  o->FileRef = refaddr(r + 26);
  const tScreen* p = asscreen(parent);
  auto inherit = [&](int32_t v, int32_t attr) { return v ? v : p ? p->Attr[attr] : 0; };
  o->Background = r[11];
  o->TextColour = r[34];
  o->FontWeight = inherit(r[30], 4);
  o->FontFamily = inherit(r[31], 6);
  o->FontHeight = inherit(geti16(r + 32), 7);
  o->Byte35 = r[35];
  o->tabindex = geti16(r + 36);
  o->tabstop = r[38];
  o->widget = -1;
  if (!GUImakeframe(o, parent, o->Background)) {
    freemem(o);
    std::fprintf(stderr, "vendrika: the frame of an HTML control cannot be built\n");
    return kHtmlCtlRecord;
  }
  GUIclipobj(o);
  o->widget = GUIwidgetcreate(o->left, o->top, o->width, o->height, 9, o);
  if (o->widget >= 0) GUIwidgetvscroll(o->widget);
  GUIendpaint();
  if (o->widget < 0) std::fprintf(stderr, "vendrika: no widget slot for an HTML control\n");
  return kHtmlCtlRecord;
}

void GUIhtmlwidgetregister() {
  GUIwidgetsetroutine(rInstall, GUIwhtmlinstall);
  GUIwidgetsetroutine(rPaint, GUIwhtmlpaint);
  GUIwidgetsetroutine(rRefresh, GUIwhtmlrefresh);
  GUIwidgetsetroutine(rDestroy, GUIwhtmldestroy);
  GUIwidgetsetroutine(rOp57, GUIwhtmlop57);
  GUIwidgetsetroutine(rOp63, GUIwhtmlop63);
  GUIwidgetsetinstaller(9, rInstall);
}

void GUIhtmlregister() {
  GUIhtmlwidgetregister();
  GUIsetconstructor(20, GUInewhtmlctl);
}

}  // namespace vendrika
