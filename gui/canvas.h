// The canvas of the window layer: native windows by number, timers, caret,
// cursors, message boxes, the one current drawing context with its palette,
// pens and fills, fonts and text output, and memory bitmaps with stored
// pictures. Everything draws through platform/.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

constexpr int kGuiWindows = 100;
constexpr int kGuiSlots = 100;
constexpr uint32_t kControlTimer = 999;

// Palette colour of an index 1-21 (0x00RRGGBB); other indices give black.
uint32_t GUIpalette(int index);
// A colour word as programs store it (red in the low byte) to 0x00RRGGBB.
inline uint32_t GUIrgbword(uint32_t w) { return ((w & 0xFF) << 16) | (w & 0xFF00) | ((w >> 16) & 0xFF); }

struct tCanvas {
  // Native windows: platform window per number, and numbers handed out.
  int32_t hwnd[kGuiWindows] = {};
  int32_t highwater = 0;
  int32_t mainx = 0, mainy = 0, mainw = 640, mainh = 480;
  int32_t drawwin = -1;  // the drawing window's number, -1 none
  int32_t cursorkind = 0;
  int32_t cursorhandle = 0;
  int32_t caretshape = 0;
  bool caretvisible = false;
  // Drawing.
  int32_t dc = 0;  // current context, 0 none
  int32_t windc = 0;  // the window context of the outer begin
  int32_t nesting = 0;
  int32_t inpaint = 0;
  int32_t validateonly = 0;
  int32_t pen = 1;
  int32_t penstack[10] = {};
  int32_t pendepth = 0;
  int32_t bkindex = 0;
  int32_t font = 0;       // font created by GUIsetfont in this drawing, 0 none
  int32_t prevfont = 0;   // the context's font before the first GUIsetfont
  bool fontset = false;
  // Memory bitmaps.
  int32_t slotdc[kGuiSlots] = {};
  int32_t slotw[kGuiSlots] = {}, sloth[kGuiSlots] = {};
  int32_t slotcount = 0;
  int32_t msgboxes = 0;  // boxes shown (also with no window to own them: those are skipped)
};
extern tCanvas canvas;

// Resets the canvas state (tests, start-up) and registers the window procedure.
void GUIcanvasreset();
// Connects the run-time library's window hooks to this layer (drawing
// window, main and active window, user messages, posting, the drawing
// context and the message pump); start-up calls it once.
void GUIinstallhooks();
// Start-up: creates window 0, the main window, at the main-window rectangle.
int32_t GUImaincreate(int x, int y, int w, int h);

// Windows.
int32_t GUIwinopen(int x, int y, int width, int height, int owner, int kind);
void GUIhwnddestroy(int n);
void GUIwinplace(int n, int x, int y, int width, int height, int top);
void GUIhwndmove(int n, int x, int y, int width, int height);
void GUIwinshow(int n, int mode);
void GUIwinminimize(int n);
void GUImainshow();
void GUIsethwndfocus(int n);
void GUIactivate(int n);
void GUIwintitle(int n, const char* text);
int32_t GUIactivehwnd();
int32_t GUImainhwnd();
int32_t GUIhwnd(int n);         // the platform window of a number, 0 none
int32_t GUIwinnumber(int32_t hwnd);  // the number stored in a platform window
int GUIwincovered(int n, int left, int top, int right, int bottom);
int GUIupdaterect(int n, int* left, int* top, int* right, int* bottom);
void GUIworkarea(int* width, int* height);
void GUIcursorpos(int* x, int* y);
void GUIcapture(int n);
void GUIsettimer(int n, int ms);
void GUIkilltimer(int n);
void GUIsettimercur(int ms);
void GUIkilltimercur();
using guitimerfn = void (*)(int32_t window, int32_t id);
void GUIsettimerid(int n, int ms, int32_t id, guitimerfn callback);
void GUIkilltimerid(int n, int32_t id);
void GUIcaret(int operation);
void GUIcaretpos(int x, int y);
int32_t GUIsetcursor(int kind);
void GUImsgbox(const char* title, const char* text, int kind);
void GUIbeep();
void GUIquit();
int GUIpendingpaint();

// Drawing context, colours, pens, shapes.
void GUIbeginpaint(int n);
void GUIendpaint();
int32_t GUIgetdc();
void GUIsetdc(int32_t dc);
void GUIsetpen(int colour);
void GUIpushpen();
void GUIpoppen();
void GUIsettextcolor(int fg, int bg);
void GUIsettextrgb(uint32_t fgrgb, int bg);
void GUIsetmode(int index);
void GUIfillrect(int x, int y, int width, int height, int colour);
void GUIfillrectabs(int left, int top, int right, int bottom, int colour);
void GUIfillrectrgb(int x, int y, int width, int height, int32_t rgb);
void GUImoveto(int x, int y);
void GUIlineto(int x, int y);
void GUIsetpixel(int x, int y, int colour);
void GUIarc(int cx, int cy, int r);
void GUIcliprect(int left, int top, int right, int bottom, int kind);
void GUIscrollrect(int dx, int dy, int left, int top, int right, int bottom);
int32_t GUIhiword(uint32_t address);
int32_t GUIloword(uint32_t address);
void GUInop();

// Fonts and text.
void GUIsetfont(int family, int size, int weight, int style);
int GUItextout(int x, int y, int width, int height, const char* text, int length, int mode);
int GUItextextent(int* x, int width, const char* text, int* length, int mode);
int GUIexttextout(int left, int top, int right, int bottom, int x, int y, const char* text, int length, int mode);
void GUItextbox(int x, int y, int width, int height, const uint8_t* caption, int mode);
void GUIunderlinechar(const char* text, int n, int x, int y, int lineheight);
int GUItextvertical(int x, int y, int width, int height, const char* text, int count);
int GUItextwidth(const char* text, int n);
int GUIcharw(int ch);
int GUIavgcharwidth();
int GUIascent();
int GUIlineheight();
void GUItextmetrics(int* maxwidth, int* avgwidth, int* lineheight);
// Weight of a weight index, and the face of a family (for tests and the designer).
int GUIfontweight(int index);
const char* GUIfontface(int family);

// Memory bitmaps and stored pictures.
int GUIbitmapnew(int width, int height);
void GUIbitmapfree(int slot);
void GUIselectslot(int slot);
void GUIblitwin(int dst, int src, int x, int y, int width, int height, int sx, int sy);
void GUIslottoslot(int dst, int src, int x, int y);
void GUIblitto(int slot, int x, int y, int width, int height, int sx, int sy);
void GUIblitslot(int slot, int x, int y);
void GUIsavetoslot(int slot, int sx, int sy);
void GUIblitfrom(int slot, int sx, int sy, int width, int height, int x, int y);
void GUIscrollslot(int slot, int dx, int dy);
int32_t GUIslotdc(int slot);
// A stored picture in the arena (checked against it), or in host memory of len bytes.
void GUIdrawdib(uint32_t picture, int x, int y, int width, int height, int mode);
void GUIdrawdibmem(const uint8_t* picture, size_t len, int x, int y, int width, int height, int mode);
// Bytes of a picture's pixels: rows of 4 bits a pixel padded to 4 bytes.
inline int32_t GUIdibimagesize(int width, int height) { return ((width + 1) / 2 + 3) / 4 * 4 * height; }

}  // namespace vendrika
