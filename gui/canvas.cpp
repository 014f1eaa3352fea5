/*
 * Gives numbered windows, drawing, text, timers, caret, cursor and memory bitmaps on top of the
 * platform calls. Nearly all state sits in one global, canvas: a table from window numbers to
 * platform handles, the current drawing context, and a table of bitmap slots. Shape and text calls
 * name no target: they go to canvas.dc, which GUIbeginpaint sets, GUIselectslot or GUIsetdc can
 * redirect, and GUIendpaint clears, and without a valid context they draw nothing. GUIinstallhooks
 * lets the runtime reach the same state, and GUIcanvasreset puts it back to its starting values.
 */
#include "gui/canvas.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "gui/wndproc.h"
#include "interp/chart.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/queue.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "runtime/winhooks.h"

namespace vendrika {

tCanvas canvas;

namespace {

// Colour numbers 1 to 21 index this directly; entry 0 is a filler so that no shift is needed.
// Colour 11, for example, is 0xFF0000.
const uint32_t palette[22] = {0,        0x000000, 0x808080, 0x800000, 0x808000, 0x008000, 0x008080, 0x000080,
                              0x800080, 0xFFFFFF, 0xC0C0C0, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF,
                              0xFF00FF, 0x000000, 0xFFFF80, 0x424242, 0xC2C2C2, 0xC2C2C2};

// The range test comes first so that a bad number never indexes the table. A nonzero entry is not
// enough, because GUIhwnddestroy does not clear it; pwexists settles whether the window is still
// there.
bool validwin(int n) { return n >= 0 && n < kGuiWindows && canvas.hwnd[n] && pwexists(canvas.hwnd[n]); }

// Keyed by platform handle and timer id, so the same id on two windows keeps two callbacks. The
// map is built on first use and so does not depend on the order of static initialisation.
std::map<std::pair<int32_t, int32_t>, guitimerfn>& callbacks() {
  static std::map<std::pair<int32_t, int32_t>, guitimerfn> m;
  return m;
}

// The platform reports a handle, but callbacks expect a window number, so it is translated here.
// The lookup happens at each tick: one that arrives after GUIkilltimerid erased the entry is
// ignored.
void timertrampoline(int hwnd, uint32_t id) {
  auto it = callbacks().find({hwnd, int32_t(id)});
  if (it != callbacks().end() && it->second) it->second(GUIwinnumber(hwnd), int32_t(id));
}

// Posts the quit and then returns, so callers must still leave by their own failure path. The box
// needs a valid canvas.drawwin; without one the quit is posted with no message.
void fatal(const char* text) {
  GUImsgbox("Canvas", text, 2);
  ppostquit(0);
}

// A negative colour stands for the background set by GUIsetmode.
uint32_t fillcolour(int colour) { return colour < 0 ? GUIpalette(canvas.bkindex) : GUIpalette(colour); }

bool drawing() { return canvas.dc != 0 && pdcvalid(canvas.dc); }

// Falls back to the system font as drawtext does, so measured widths agree with the text drawn.
// Without a context the result is 0.
int curfont() {
  if (!drawing()) return 0;
  int f = pdcfont(canvas.dc);
  return f ? f : pfontstock(pfontSystem);
}

bool slotok(int s) { return s >= 0 && s < kGuiSlots && canvas.slotdc[s] && pdcvalid(canvas.slotdc[s]); }

// Draws text in the current font at (x, y); clip in context coordinates or none.
void drawtext(int x, int y, const char* s, int n, const prect* clip = nullptr) {
  if (!drawing() || n <= 0) return;
  if (!pdcfont(canvas.dc)) pdcsetfont(canvas.dc, pfontstock(pfontSystem));
  pdrawtext(canvas.dc, x, y, s, n, clip);
}

}  // namespace

// Numbers outside 1 to 21 give 0, the same value as colour 1.
uint32_t GUIpalette(int index) { return index >= 1 && index <= 21 ? palette[index] : 0; }

void GUIcanvasreset() {
  // The slot contexts are freed before canvas is overwritten, since the assignment wipes the
  // handles needed to free them.
  for (int s = 0; s < kGuiSlots; ++s)
    if (canvas.slotdc[s]) pdcfree(canvas.slotdc[s]);
  canvas = tCanvas{};
  callbacks().clear();
  GUIwndprocreset();
  psetwndproc(KLVwndproc);
}

// The lambdas capture nothing and read the globals when called, so the hooks see the new state
// after a reset without being installed again.
void GUIinstallhooks() {
  tWinHooks& h = winhooks();
  chartpalettehook = [](int32_t colour) { return GUIpalette(colour); };
  h.haswindow = [] { return validwin(canvas.drawwin); };
  h.mainhwnd = [] { return uint32_t(GUImainhwnd()); };
  h.activehwnd = [] { return uint32_t(GUIactivehwnd()); };
  h.lastmsgparam = [](int selector) -> int32_t {
    const tUserMsg& m = wndwords.usermsg;
    return selector == 1 ? int32_t(m.msg) : selector == 2 ? int32_t(m.wparam) : selector == 3 ? m.lparam : 0;
  };
  h.postmessage = [](uint32_t hwnd, uint32_t msg, uint32_t wparam, uint32_t lparam) -> int32_t {
    // The runtime can hold a handle to a window that is gone; the caller then gets 0 and nothing
    // is posted.
    if (!pwexists(int(hwnd))) return 0;
    ppost(int(hwnd), msg, wparam, int32_t(lparam));
    return 1;
  };
  h.getdrawdc = [] { return uint32_t(GUIgetdc()); };
  h.setdrawdc = [](uint32_t dc) { GUIsetdc(int32_t(dc)); };
  h.pumpmessages = [] { ppump(); };
}

// The main window takes number 0 and becomes the current drawing window. If creation fails, 0 is
// returned and canvas is left as it was.
int32_t GUImaincreate(int x, int y, int w, int h) {
  pwcreateinfo ci;
  ci.x = x, ci.y = y, ci.width = w, ci.height = h;
  int hw = pwcreate(ci);
  if (!hw) return 0;
  pwsetuser(hw, 0);
  canvas.hwnd[0] = hw;
  canvas.mainx = x, canvas.mainy = y, canvas.mainw = w, canvas.mainh = h;
  canvas.drawwin = 0;
  return hw;
}

// Returns a window number, not a handle, or -1 on failure. The kind decides both the flags and
// whether an owner is required.
int32_t GUIwinopen(int x, int y, int width, int height, int owner, int kind) {
  // A window of kind 2 has no owner, so it needs no valid one.
  if (kind != 2 && !validwin(owner)) return -1;
  uint32_t flags = 0;
  int ownerhwnd = kind == 2 ? 0 : canvas.hwnd[owner];
  switch (kind) {
    case 2: ownerhwnd = 0; break;
    case 3: case 4: break;
    case 5: flags = pwTransparent; break;
    default: flags = pwChild; break;
  }
  int n = -1;
  // Unused numbers are handed out first; gaps are searched only once highwater reaches the last
  // index. With highwater at 3 the next window is 4. If pwcreate then fails, the entry stays 0 and
  // this later search can pick it up. The search starts at 1 because 0 belongs to the main window.
  if (canvas.highwater < kGuiWindows - 1) {
    n = ++canvas.highwater;
  } else {
    for (int i = 1; i < kGuiWindows; ++i)
      if (!canvas.hwnd[i]) {
        n = i;
        break;
      }
  }
  if (n < 0) {
    fatal("Too many Open windows");
    return -1;
  }
  pwcreateinfo ci;
  ci.x = x, ci.y = y, ci.width = width, ci.height = height, ci.owner = ownerhwnd, ci.flags = flags;
  // Created hidden, so that the table entry is in place before pwshow makes the window visible.
  ci.visible = false;
  int hw = pwcreate(ci);
  if (!hw) return -1;
  canvas.hwnd[n] = hw;
  pwshow(hw, true);
  pwsetuser(hw, n);
  return n;
}

// A negative number means the current drawing window. canvas.drawwin becomes -1 even if that
// window was already gone, after which caret and message box calls do nothing until another window
// becomes current.
void GUIhwnddestroy(int n) {
  if (n < 0) {
    if (canvas.drawwin >= 0 && validwin(canvas.drawwin)) pwdestroy(canvas.hwnd[canvas.drawwin]);
    canvas.drawwin = -1;
    return;
  }
  if (!validwin(n)) return;
  pwdestroy(canvas.hwnd[n]);
}

void GUIwinplace(int n, int x, int y, int width, int height, int top) {
  if (!validwin(n)) return;
  pwsetpos(canvas.hwnd[n], x, y, width, height, top ? pwzTop : pwzBottom);
  // The main window's rectangle is also kept in canvas, so each path that moves window 0 has to
  // update both.
  if (n == 0) canvas.mainx = x, canvas.mainy = y, canvas.mainw = width, canvas.mainh = height;
}

// Like GUIwinplace, but the stacking order is kept.
void GUIhwndmove(int n, int x, int y, int width, int height) {
  if (!validwin(n)) return;
  pwsetpos(canvas.hwnd[n], x, y, width, height, pwzKeep);
  if (n == 0) canvas.mainx = x, canvas.mainy = y, canvas.mainw = width, canvas.mainh = height;
}

// Mode 2 shows the window; any other mode hides it.
void GUIwinshow(int n, int mode) {
  if (validwin(n)) pwshow(canvas.hwnd[n], mode == 2);
}
// With no task bar to minimise to, a minimised window is hidden.
void GUIwinminimize(int n) {
  if (validwin(n)) pwshow(canvas.hwnd[n], false);
}
void GUImainshow() {
  if (validwin(0)) pwshow(canvas.hwnd[0], true);
}
// An invalid number is passed on as handle 0 instead of being skipped; GUIcapture does the same.
void GUIsethwndfocus(int n) { pwsetfocus(validwin(n) ? canvas.hwnd[n] : 0); }
void GUIactivate(int n) {
  if (validwin(n)) pwactivate(canvas.hwnd[n]);
}
void GUIwintitle(int n, const char* text) {
  if (validwin(n)) pwsettitle(canvas.hwnd[n], text ? text : "");
}
int32_t GUIactivehwnd() { return pwactive(); }
int32_t GUImainhwnd() { return validwin(0) ? canvas.hwnd[0] : 0; }
int32_t GUIhwnd(int n) { return validwin(n) ? canvas.hwnd[n] : 0; }
// Reads back the number that pwsetuser stored at creation, the reverse of GUIhwnd.
int32_t GUIwinnumber(int32_t hwnd) { return pwuser(hwnd); }

int GUIwincovered(int n, int left, int top, int right, int bottom) {
  if (!validwin(n)) return 0;
  return pwcovered(canvas.hwnd[n], {left, top, right, bottom}) ? 1 : 0;
}

// Returns 1 if something waits to be repainted. The bounds are written even for an empty region,
// but an invalid window leaves the outputs untouched. Any output pointer may be null.
int GUIupdaterect(int n, int* left, int* top, int* right, int* bottom) {
  if (!validwin(n)) return 0;
  pregion u = pwupdate(canvas.hwnd[n]);
  prect b = u.bounds();
  if (left) *left = b.left;
  if (top) *top = b.top;
  if (right) *right = b.right;
  if (bottom) *bottom = b.bottom;
  return u.empty() ? 0 : 1;
}

void GUIworkarea(int* width, int* height) {
  if (width) *width = desktopwidth();
  if (height) *height = desktopheight();
}

void GUIcursorpos(int* x, int* y) {
  int px, py;
  ppointer(px, py);
  if (x) *x = px;
  if (y) *y = py;
}

void GUIcapture(int n) { pwsetcapture(validwin(n) ? canvas.hwnd[n] : 0); }

void GUIsettimer(int n, int ms) {
  // A negative interval is raised to 0 first; cast directly, -1 would become 4294967295 ms.
  if (validwin(n)) psettimer(canvas.hwnd[n], kControlTimer, uint32_t(std::max(ms, 0)));
}
void GUIkilltimer(int n) {
  if (validwin(n)) pkilltimer(canvas.hwnd[n], kControlTimer);
}
void GUIsettimercur(int ms) { GUIsettimer(canvas.drawwin, ms); }
void GUIkilltimercur() { GUIkilltimer(canvas.drawwin); }
void GUIsettimerid(int n, int ms, int32_t id, guitimerfn callback) {
  if (!validwin(n)) return;
  int hw = canvas.hwnd[n];
  if (callback) {
    // The entry is stored before the timer starts, so the first tick finds its callback.
    callbacks()[{hw, id}] = callback;
    psettimer(hw, uint32_t(id), uint32_t(std::max(ms, 0)), timertrampoline);
  } else {
    // Restarting an id without a callback drops the earlier one, which would otherwise stay
    // registered for this window and id.
    callbacks().erase({hw, id});
    psettimer(hw, uint32_t(id), uint32_t(std::max(ms, 0)));
  }
}
void GUIkilltimerid(int n, int32_t id) {
  if (!validwin(n)) return;
  callbacks().erase({canvas.hwnd[n], id});
  pkilltimer(canvas.hwnd[n], uint32_t(id));
}

// Operations 2 to 4 choose a shape and show it, 1 and 6 hide, 5 shows the existing caret again and
// 7 destroys it. canvas.caretvisible keeps a repeated request from hiding or showing twice.
void GUIcaret(int operation) {
  if (!validwin(canvas.drawwin)) return;
  switch (operation) {
    case 1:
    case 6:
      if (canvas.caretvisible) {
        pcarethide();
        canvas.caretvisible = false;
      }
      break;
    case 2:
    case 3:
    case 4:
      if (canvas.caretshape != operation) {
        // Indexed by operation: 2 gives 12 by 1, 3 gives 12 by 8 and 4 gives 1 by 12. The first
        // two entries are fillers.
        static const int w[5] = {0, 0, 12, 12, 1}, h[5] = {0, 0, 1, 8, 12};
        // The old position is read before the new caret is created and then applied to it, so a
        // change of shape does not move the caret.
        pcaretinfo old = pcaret();
        pcaretcreate(canvas.hwnd[canvas.drawwin], w[operation], h[operation]);
        if (old.win) pcaretmove(old.x, old.y);
        pcaretshow();
        canvas.caretvisible = true;
        canvas.caretshape = operation;
      } else if (!canvas.caretvisible) {
        pcaretshow();
        canvas.caretvisible = true;
      }
      break;
    case 5:
      if (!canvas.caretvisible && canvas.caretshape) {
        pcaretshow();
        canvas.caretvisible = true;
      }
      break;
    case 7:
      if (canvas.caretshape) {
        pcaretdestroy();
        canvas.caretshape = 0;
        canvas.caretvisible = false;
      }
      break;
    default:
      break;
  }
}

void GUIcaretpos(int x, int y) {
  if (!canvas.caretshape || !pcaret().win) return;
  pcarethide();
  pcaretmove(x, y);
  pcaretshow();
}

int32_t GUIsetcursor(int kind) {
  int32_t previous = canvas.cursorhandle;
  // A repeated kind is skipped only once a cursor has been set; after a reset the handle is 0 and
  // the first call goes through.
  if (kind == canvas.cursorkind && canvas.cursorhandle) return previous;
  pcursorkind k = pcurArrow;
  switch (kind) {
    case 2: k = pcurWait; break;
    case 4: k = pcurIBeam; break;
    case 5: k = pcurSizeNS; break;
    case 6: k = pcurSizeWE; break;
    case 7: k = pcurSizeNWSE; break;
    case 8: k = pcurSizeNESW; break;
    case 9: k = pcurCross; break;
    case 10: pcursorbyname("IDC_SplitH", k); break;
    case 11: pcursorbyname("IDC_SplitHR", k); break;
    case 12: pcursorbyname("IDC_SplitHL", k); break;
    case 13: pcursorbyname("IDC_SplitV", k); break;
    default: break;
  }
  pcursorset(k);
  canvas.cursorkind = kind;
  // One is added so that an enumerator of 0 still gives a nonzero handle, leaving 0 to mean that
  // no cursor has been set.
  canvas.cursorhandle = int32_t(k) + 1;
  return previous;
}

void GUImsgbox(const char* title, const char* text, int kind) {
  if (!validwin(canvas.drawwin)) return;
  ++canvas.msgboxes;
  int icon = kind == 0 ? MSGICON_INFO : kind == 1 ? MSGICON_EXCLAMATION : MSGICON_STOP;
  // A box shown in the middle of a drawing runs its own loop, where other
  // windows paint: they must not draw into the drawing that waits.
  tCanvas held = canvas;
  canvas.dc = canvas.windc = 0;
  canvas.nesting = 0;
  canvas.inpaint = 0;
  // With the fonts cleared, a paint that ends inside the box's loop cannot free or restore the
  // font of the waiting drawing.
  canvas.font = canvas.prevfont = 0;
  canvas.fontset = false;
  dlgmessagebox(title ? title : "", text ? text : "", icon);
  // Fields are put back one by one, because copying the whole of held would undo windows opened,
  // slots created or caret changes made while the box was up. The drawing window itself may have
  // been destroyed meanwhile, so it is checked first.
  if (validwin(held.drawwin)) canvas.drawwin = held.drawwin;
  canvas.dc = held.dc;
  canvas.windc = held.windc;
  canvas.nesting = held.nesting;
  canvas.inpaint = held.inpaint;
  canvas.font = held.font;
  canvas.prevfont = held.prevfont;
  canvas.fontset = held.fontset;
}

void GUIbeep() { pbeep(); }
void GUIquit() { ppostquit(0); }

// The order of the tests is the priority: with a paint and a mouse move both waiting, the result
// is 1. A result of 0 means none of these kinds is waiting.
int GUIpendingpaint() {
  if (pwaiting(msgPaint)) return 1;
  if (pwaiting(msgActivateApp)) return 2;
  if (pwaiting(msgMouseMove)) return 3;
  if (pwaiting(msgLButtonUp)) return 4;
  if (pwaiting(msgLButtonDown)) return 5;
  return 0;
}

// ---- drawing context

void GUIbeginpaint(int n) {
  // Only the outermost call obtains a context; nested calls ignore n and just raise the count. On
  // failure the count stays 0, so a matching GUIendpaint does nothing.
  if (canvas.nesting == 0) {
    if (!validwin(n)) return;
    int dc = pdcwindow(canvas.hwnd[n], canvas.inpaint != 0);
    if (!dc) {
      fatal(canvas.inpaint ? "Unable to begin paint" : "Unable to get device context");
      return;
    }
    canvas.drawwin = n;
    canvas.dc = dc;
    canvas.windc = dc;
    canvas.fontset = false;
    canvas.font = 0;
  }
  ++canvas.nesting;
}

void GUIendpaint() {
  if (canvas.nesting <= 0) return;
  if (--canvas.nesting > 0) return;
  if (canvas.windc) {
    // The original font goes back into the context before canvas.font is freed, so a font is not
    // freed while still selected.
    if (canvas.fontset) pdcsetfont(canvas.windc, canvas.prevfont);
    // Frees windc and not dc, since dc may by now point at a bitmap slot that must outlive the
    // drawing.
    pdcfree(canvas.windc);
  }
  if (canvas.font) pfontfree(canvas.font);
  canvas.windc = 0;
  canvas.font = 0;
  canvas.fontset = false;
  canvas.dc = 0;
}

int32_t GUIgetdc() { return canvas.dc; }
void GUIsetdc(int32_t dc) { canvas.dc = dc; }

void GUIsetpen(int colour) {
  if (!drawing()) return;
  pdcsetpen(canvas.dc, GUIpalette(colour));
  // Keeps the colour number, not the RGB value, because GUIpushpen saves it and GUIpoppen passes
  // it back through here.
  canvas.pen = colour;
}

void GUIpushpen() {
  // At most ten pens are held; a further push is ignored, as is a pop from an empty stack.
  if (canvas.pendepth < 10) canvas.penstack[canvas.pendepth++] = canvas.pen;
}

void GUIpoppen() {
  if (canvas.pendepth > 0) GUIsetpen(canvas.penstack[--canvas.pendepth]);
}

void GUIsettextcolor(int fg, int bg) {
  if (!drawing()) return;
  // A background of 0 or less names no palette colour, and the last argument is then false.
  pdcsettext(canvas.dc, GUIpalette(fg), GUIpalette(bg), bg >= 1);
}

void GUIsettextrgb(uint32_t fgrgb, int bg) {
  if (!drawing()) return;
  pdcsettext(canvas.dc, GUIrgbword(fgrgb), GUIpalette(bg), bg >= 1);
}

void GUIsetmode(int index) { canvas.bkindex = index; }

void GUIfillrect(int x, int y, int width, int height, int colour) {
  if (drawing()) pfillrect(canvas.dc, {x, y, x + width, y + height}, fillcolour(colour));
}

void GUIfillrectabs(int left, int top, int right, int bottom, int colour) {
  if (drawing()) pfillrect(canvas.dc, {left, top, right, bottom}, fillcolour(colour));
}

void GUIfillrectrgb(int x, int y, int width, int height, int32_t rgb) {
  if (!drawing()) return;
  // A negative value selects the background colour, so the RGB forms are limited to values from 0
  // up.
  uint32_t c = rgb < 0 ? GUIpalette(canvas.bkindex) : GUIrgbword(uint32_t(rgb));
  pfillrect(canvas.dc, {x, y, x + width, y + height}, c);
}

void GUImoveto(int x, int y) {
  if (drawing()) pmoveto(canvas.dc, x, y);
}
void GUIlineto(int x, int y) {
  if (drawing()) plineto(canvas.dc, x, y);
}
void GUIsetpixel(int x, int y, int colour) {
  // Colour 17 leaves the pixel as it is, although the palette has an entry for it.
  if (drawing() && colour != 17) psetpixel(canvas.dc, x, y, GUIpalette(colour));
}
void GUIarc(int cx, int cy, int r) {
  if (drawing()) pcircle(canvas.dc, cx, cy, r);
}

void GUIcliprect(int left, int top, int right, int bottom, int kind) {
  if (!drawing()) return;
  // Callers give the last column and row to include, while the rectangle ends one past them: 0 to
  // 9 becomes 0 to 10.
  prect r{left, top, right + 1, bottom + 1};
  switch (kind) {
    case 1: pdcclip(canvas.dc, pclipNone, r); break;
    case 2: pdcclip(canvas.dc, pclipAnd, r); break;
    case 4: pdcclip(canvas.dc, pclipDiff, r); break;
    case 5: pdcclip(canvas.dc, pclipOr, r); break;
    case 6: pdcclip(canvas.dc, pclipXor, r); break;
    // Kind 3 and unlisted kinds replace the clip with this rectangle.
    default: pdcclip(canvas.dc, pclipCopy, r); break;
  }
}

void GUIscrollrect(int dx, int dy, int left, int top, int right, int bottom) {
  if (drawing()) pscroll(canvas.dc, dx, dy, {left, top, right, bottom});
}

int32_t GUIhiword(uint32_t address) {
  // All four bytes are checked although two are read; an address that fails the check gives 0.
  const uint8_t* p = rtcheck<uint8_t>(address, 4);
  return p ? geti16(p + 2) : 0;
}
int32_t GUIloword(uint32_t address) {
  const uint8_t* p = rtcheck<uint8_t>(address, 4);
  return p ? geti16(p) : 0;
}
void GUInop() {}

// ---- fonts and text

int GUIfontweight(int index) { return index >= 2 && index <= 10 ? (index - 1) * 100 : 0; }

const char* GUIfontface(int family) {
  static const char* faces[12] = {"", "", "", "Arial", "Courier", "Helv", "Modern", "MS Sans Serif", "MS Serif",
                                  "Small Font", "Symbol", "Times New Roman"};
  return family >= 3 && family <= 11 ? faces[family] : "";
}

// Families 1 and 2 are stock fonts and ignore size, weight and style. Other families create a font
// that canvas owns until it is replaced or the drawing ends.
void GUIsetfont(int family, int size, int weight, int style) {
  if (!drawing()) return;
  int f;
  bool created = false;
  if (family == 1 || family == 2) {
    f = pfontstock(family == 1 ? pfontSystem : pfontConsole);
  } else {
    f = pfontcreate(GUIfontface(family), size, GUIfontweight(weight), style & 1, style & 2, style & 4);
    created = true;
  }
  if (!f) {
    fatal("Unable to create font");
    return;
  }
  // Saved on the first change only, so that GUIendpaint restores the font the context started with
  // and not one set in between.
  if (!canvas.fontset) {
    canvas.prevfont = pdcfont(canvas.dc);
    canvas.fontset = true;
  }
  pdcsetfont(canvas.dc, f);
  // The previous font is freed after the new one is selected. Stock fonts are recorded as 0 and so
  // never reach pfontfree.
  if (canvas.font) pfontfree(canvas.font);
  canvas.font = created ? f : 0;
}

int GUItextwidth(const char* text, int n) {
  if (!text || n <= 0) return 0;
  return ptextwidth(curfont(), text, n);
}
int GUIcharw(int ch) { return curfont() ? pcharwidth(curfont(), uint8_t(ch)) : 0; }
int GUIavgcharwidth() { return pfontmetricsof(curfont()).avgwidth; }
int GUIascent() { return pfontmetricsof(curfont()).ascent; }
int GUIlineheight() {
  pfontmetrics m = pfontmetricsof(curfont());
  return m.height + m.external;
}
void GUItextmetrics(int* maxwidth, int* avgwidth, int* lineheight) {
  pfontmetrics m = pfontmetricsof(curfont());
  if (maxwidth) *maxwidth = m.maxwidth;
  if (avgwidth) *avgwidth = m.avgwidth;
  if (lineheight) *lineheight = m.height + m.external;
}

// Cuts *length to the characters that fit and returns the width used for the test. Alignment moves
// *x only when the text fits whole: with width 100 and text 60 wide, mode 2 adds 20 and mode 3
// adds 40.
int GUItextextent(int* x, int width, const char* text, int* length, int mode) {
  int n = length ? std::max(*length, 0) : 0;
  if (!text) n = 0;
  int f = curfont();
  int w = ptextwidth(f, text, n);
  int avail = width;
  if (w > width) {
    // Mode 1 keeps room for the three dots the caller adds: width 100 with dots 4 wide leaves 88.
    if (mode == 1) avail = width - 3 * pcharwidth(f, '.');
    int original = n;
    while (n > 0 && ptextwidth(f, text, n) > avail) --n;
    // Mode 5 keeps one character more than fits, so the last may be partly visible. The comparison
    // stops n from passing the original length.
    if (mode == 5 && n < original) ++n;
  } else if (x) {
    if (mode == 2) *x += (width - w) / 2;
    else if (mode == 3) *x += width - w;
  }
  if (length) *length = n;
  return avail;
}

// Returns the number of characters of text drawn, not counting the dots.
int GUItextout(int x, int y, int width, int height, const char* text, int length, int mode) {
  if (!drawing() || !text || length <= 0) return 0;
  // Zero width and height together mean no box: the text is drawn whole at (x, y).
  if (width == 0 && height == 0) {
    drawtext(x, y, text, length);
    return length;
  }
  int lh = GUIlineheight();
  // Centres the line vertically: height 20 and line height 14 move y down by 3. A taller line
  // stays at y.
  if (lh < height) y += (height - lh) / 2;
  int n = length;
  GUItextextent(&x, width, text, &n, mode);
  drawtext(x, y, text, n);
  if (mode == 1 && n < length) drawtext(x + GUItextwidth(text, n), y, "...", 3);
  return n;
}

// The text is fitted between x and right, while the clip rectangle separately bounds what shows,
// including an extra character from mode 5. Unlike GUItextout, it does not centre vertically.
int GUIexttextout(int left, int top, int right, int bottom, int x, int y, const char* text, int length, int mode) {
  if (!drawing() || !text || length <= 0) return 0;
  int n = length;
  GUItextextent(&x, right - x, text, &n, mode);
  prect clip{left, top, right, bottom};
  drawtext(x, y, text, n, &clip);
  if (mode == 1 && n < length) drawtext(x + GUItextwidth(text, n), y, "...", 3, &clip);
  return n;
}

// n counts from 1: the line runs from the width of the first n - 1 characters to the width of n,
// on the last pixel row of the text line and in the current pen.
void GUIunderlinechar(const char* text, int n, int x, int y, int lineheight) {
  if (!drawing() || !text || n < 1) return;
  int x0 = x + GUItextwidth(text, n - 1), x1 = x + GUItextwidth(text, n);
  GUImoveto(x0, y + lineheight - 1);
  GUIlineto(x1, y + lineheight - 1);
}

void GUItextbox(int x, int y, int width, int height, const uint8_t* caption, int mode) {
  if (!drawing() || !caption || caption[0] < 1) return;
  // The first caption byte counts the hot byte as well as the text, so 6 means five characters.
  // The hot byte is the position, from 1, of the character to underline; 0 underlines none.
  int len = caption[0] - 1;
  int hot = caption[1];
  const char* text = reinterpret_cast<const char*>(caption + 2);
  int lh = GUIlineheight();
  // Wraps only if the text is too wide and two lines fit, give or take a pixel: with line height
  // 10, the height must be at least 19.
  if (2 * lh - 1 <= height && GUItextwidth(text, len) > width) {
    int cx = x, cy = y, i = 0;
    int edge = x + width - 1;
    while (i < len) {
      int start = i;
      while (i < len && text[i] != ' ') ++i;
      int ww = GUItextwidth(text + start, i - start);
      // With x 0 and width 50 the edge is 49: at cx 30 a word 20 wide stays and one 21 wide moves
      // down. A word already at the line start stays there even if too wide, since wrapping would
      // only leave an empty line.
      if (cx > x && cx + ww - 1 > edge) {
        cx = x;
        cy += lh;
      }
      drawtext(cx, cy, text + start, i - start);
      // The position is made relative to the word: with start 6 and hot 8, its second character is
      // underlined.
      if (hot > start && hot <= i) GUIunderlinechar(text + start, hot - start, cx, cy, lh);
      cx += ww;
      while (i < len && text[i] == ' ') {
        int bw = GUIcharw(' ');
        // A space that does not fit moves to the next line without being drawn.
        if (cx + bw - 1 > edge) {
          cx = x;
          cy += lh;
        } else {
          drawtext(cx, cy, " ", 1);
          cx += bw;
        }
        ++i;
      }
    }
    return;
  }
  if (lh < height) y += (height - lh) / 2;
  int n = len;
  while (n > 0 && GUItextwidth(text, n) > width) --n;
  int w = GUItextwidth(text, n);
  // Mode 2 centres, 1 and 4 stay left, and any other mode aligns right.
  if (mode == 2) x += (width - w) / 2;
  else if (mode != 1 && mode != 4) x += width - w;
  drawtext(x, y, text, n);
  // The underline is skipped if the trimming above removed its character.
  if (hot >= 1 && hot <= n) GUIunderlinechar(text, hot, x, y, lh);
}

int GUItextvertical(int x, int y, int width, int height, const char* text, int count) {
  if (!drawing() || !text || count <= 0) return 0;
  int lh = GUIlineheight();
  if (lh <= 0) return 0;
  // Drops the characters that do not fit: height 50 with line height 12 holds four of six, and the
  // stack then starts 1 pixel down. The earlier test of lh protects this division.
  if (count * lh > height) count = height / lh;
  if (count <= 0) return (height - lh) / 2;
  int top = y + (height - count * lh) / 2;
  for (int i = 0; i < count; ++i) {
    int cw = std::min(GUIcharw(uint8_t(text[i])), width);
    drawtext(x + 2 + (width - cw) / 2, top + i * lh, text + i, 1);
  }
  return 0;
}

// ---- memory bitmaps

int GUIbitmapnew(int width, int height) {
  if (!drawing()) return -1;
  int slot = -1;
  if (canvas.slotcount < kGuiSlots) {
    slot = canvas.slotcount++;
  } else {
    for (int i = 0; i < kGuiSlots; ++i)
      if (!canvas.slotdc[i]) {
        slot = i;
        break;
      }
  }
  if (slot < 0) {
    fatal("No bitmap handles");
    return -1;
  }
  int dc = pdcmemory(std::max(width, 0), std::max(height, 0));
  if (!dc) return -1;
  canvas.slotdc[slot] = dc;
  canvas.slotw[slot] = std::max(width, 0);
  canvas.sloth[slot] = std::max(height, 0);
  return slot;
}

void GUIbitmapfree(int slot) {
  if (!slotok(slot)) return;
  // If the slot is the current target, the context is cleared, so that later drawing does nothing
  // instead of using a freed one.
  if (canvas.dc == canvas.slotdc[slot]) canvas.dc = 0;
  pdcfree(canvas.slotdc[slot]);
  canvas.slotdc[slot] = 0;
  canvas.slotw[slot] = canvas.sloth[slot] = 0;
}

int32_t GUIslotdc(int slot) { return slotok(slot) ? canvas.slotdc[slot] : 0; }

// Redirects drawing into the slot. canvas.windc is untouched, so GUIendpaint still frees the
// window's context; to return to the window sooner, save GUIgetdc beforehand and pass it to
// GUIsetdc.
void GUIselectslot(int slot) {
  if (slotok(slot)) canvas.dc = canvas.slotdc[slot];
}

void GUIblitwin(int dst, int src, int x, int y, int width, int height, int sx, int sy) {
  if (slotok(dst) && slotok(src)) pblit(canvas.slotdc[dst], x, y, width, height, canvas.slotdc[src], sx, sy);
}
void GUIslottoslot(int dst, int src, int x, int y) {
  if (slotok(dst) && slotok(src))
    pblit(canvas.slotdc[dst], x, y, canvas.slotw[src], canvas.sloth[src], canvas.slotdc[src], 0, 0);
}
void GUIblitto(int slot, int x, int y, int width, int height, int sx, int sy) {
  if (slotok(slot) && drawing()) pblit(canvas.dc, x, y, width, height, canvas.slotdc[slot], sx, sy);
}
void GUIblitslot(int slot, int x, int y) {
  if (slotok(slot) && drawing()) pblit(canvas.dc, x, y, canvas.slotw[slot], canvas.sloth[slot], canvas.slotdc[slot], 0, 0);
}
// The slot's own size decides how much is copied from the current context.
void GUIsavetoslot(int slot, int sx, int sy) {
  if (slotok(slot) && drawing()) pblit(canvas.slotdc[slot], 0, 0, canvas.slotw[slot], canvas.sloth[slot], canvas.dc, sx, sy);
}
void GUIblitfrom(int slot, int sx, int sy, int width, int height, int x, int y) {
  if (slotok(slot) && drawing()) pblit(canvas.slotdc[slot], x, y, width, height, canvas.dc, sx, sy);
}
void GUIscrollslot(int slot, int dx, int dy) {
  if (slotok(slot)) pscroll(canvas.slotdc[slot], dx, dy, {0, 0, canvas.slotw[slot], canvas.sloth[slot]});
}

// Expects a width and height of two bytes each, one key byte, then rows of 4-bit pixels. The pixel
// count is capped at 16777216 and the length checked before any row is read.
void GUIdrawdibmem(const uint8_t* pic, size_t len, int x, int y, int width, int height, int mode) {
  if (!drawing() || !pic || len < 5) return;
  int pw = geti16(pic), ph = geti16(pic + 2);
  if (pw <= 0 || ph <= 0 || int64_t(pw) * ph > (int64_t(1) << 24)) return;
  size_t need = 5 + size_t(GUIdibimagesize(pw, ph));
  if (len < need) return;
  uint32_t colours[16];
  // Pixel values 0 to 15 stand for colour numbers 1 to 16.
  for (int i = 0; i < 16; ++i) colours[i] = GUIpalette(i + 1);
  int keyed = pic[4];
  // The key byte names the colour that gives way to the background, so the picture blends in. With
  // key 10, pixel value 9 is replaced; background 0 turns this off.
  if (canvas.bkindex != 0 && keyed >= 1 && keyed <= 16) colours[keyed - 1] = GUIpalette(canvas.bkindex);
  // Two pixels share a byte and rows are padded to a multiple of four: a width of 9 needs 5 bytes
  // and takes 8.
  int rowbytes = ((pw + 1) / 2 + 3) / 4 * 4;
  std::vector<uint32_t> px(size_t(pw) * ph);
  for (int r = 0; r < ph; ++r) {
    const uint8_t* row = pic + 5 + size_t(ph - 1 - r) * rowbytes;  // bottom-up
    for (int c = 0; c < pw; ++c) {
      uint8_t b = row[c / 2];
      px[size_t(r) * pw + c] = colours[c % 2 ? (b & 15) : (b >> 4)];
    }
  }
  if (mode == 1) {
    // Mode 1 keeps the natural size and ignores the box. Mode 2 centres a picture that fits; a
    // larger one, like other modes, is scaled to the box.
    pimage(canvas.dc, x, y, pw, ph, px.data(), pw, ph);
  } else if (mode == 2 && pw <= width && ph <= height) {
    pimage(canvas.dc, x + (width - pw) / 2, y + (height - ph) / 2, pw, ph, px.data(), pw, ph);
  } else {
    pimage(canvas.dc, x, y, width, height, px.data(), pw, ph);
  }
}

void GUIdrawdib(uint32_t picture, int x, int y, int width, int height, int mode) {
  // Checked in two steps, because the full size is known only once the five header bytes can be
  // read. The comparison with UINT32_MAX keeps the cast in the second check from cutting the
  // length short.
  const uint8_t* head = rtcheck<uint8_t>(picture, 5);
  if (!head) return;
  int pw = geti16(head), ph = geti16(head + 2);
  if (pw <= 0 || ph <= 0) return;
  size_t len = 5 + size_t(GUIdibimagesize(pw, ph));
  if (len > UINT32_MAX || !rtcheck<uint8_t>(picture, uint32_t(len))) return;
  GUIdrawdibmem(head, len, x, y, width, height, mode);
}

}  // namespace vendrika
