// The character-cell console of a session: cursor, attribute, drawing of
// cells on the canvas, scrolling, the pause line, output routing and keys.
// The per-session text screen (the buffer of cells) lives here too; its
// operations are in textui/textwin.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vendrika {

// A text window: cells of the screen buffer, inclusive; attributes keep the
// foreground in the low nibble and the background in the high one.
struct tTextWin {
  uint8_t left = 0, top = 0, right = 79, bottom = 24;
  uint8_t attr = 0x70;
  uint8_t frame = 0;
  uint8_t frameattr = 0x07;
  uint8_t hiattr = 0x17;
  uint8_t curcol = 0, currow = 0;
  uint8_t msgattr = 0x02, msgattr2 = 0x04;
};
static_assert(sizeof(tTextWin) == 12, "a text window record is 12 bytes");

// The bytes that save the screen under a window: 2 x rows x columns, with
// one more cell on every side when framed.
inline int32_t windowsavesize(const tTextWin& win) {
  int32_t cols = win.right - win.left + 1, rows = win.bottom - win.top + 1;
  if (cols <= 0 || rows <= 0) return 0;
  if (win.frame) cols += 2, rows += 2;
  return 2 * cols * rows;
}

constexpr int32_t kScreenCols = 132, kScreenRows = 60;

struct tScreenBuf {
  int32_t bpr = 2 * kScreenCols;
  int32_t cols = kScreenCols;
  int32_t rows = kScreenRows;
  int32_t viscols = 80, visrows = 25;
  uint8_t* cells = nullptr;  // arena block: character byte, then attribute byte
};

// One console per session; the session switch swaps the pointer.
struct tConsole {
  int32_t ttycol = 0, ttyrow = 0;
  int32_t ttyattr = 0x70;
  int32_t ttyquiet = 0;
  int32_t ttypercall = 1;
  tTextWin consolewin;
  tTextWin curtextwin;
  tScreenBuf screenbuf;
  // Canvas geometry, set by the window system from the console font.
  int32_t canvaswin = 0;
  int32_t cellw = 8, cellh = 12, originx = 0, originy = 0;
  // What the display shows, cell by cell (character | attribute << 8), as
  // the drawing calls left it.
  std::vector<uint16_t> plane = std::vector<uint16_t>(kScreenCols * kScreenRows, 0);
  // Status lines.
  int32_t statuscount = 0;
  tTextWin statuswin;
  // The console image kept while a statement waits (arena block: the current
  // text window's 12 bytes, then the cells under the console window).
  uint8_t* screenimage = nullptr;
  // Cells were written in line mode (a RUN reading its program file) and
  // not drawn: whoever delivers the session's events repaints them.
  int32_t unpainted = 0;
};

inline tConsole* curconsole = nullptr;
inline tConsole& activeconsole() { return *curconsole; }

// Sets a console to its defaults with a screen buffer of blanks in the
// console window's text attribute. False when the arena has no room.
bool consoleinit(tConsole& c);
void consolefree(tConsole& c);
// Puts the console on a window of the canvas: the cell size comes from the
// console font, cell (0, 0) at the window's top left, sized to w x h pixels.
void consoleattach(tConsole& c, int32_t window, int32_t pixelw, int32_t pixelh);
// Sizes the console to a canvas of w x h pixels: as many cells as fit,
// at most 132 x 60 (and at least one).
void consolesize(tConsole& c, int32_t pixelw, int32_t pixelh);

extern const uint8_t ttypalette[16];
extern const uint8_t keylowtable[32];
extern const uint8_t keyhightable[65];

void ttysetattr(int32_t attr);
void ttygoto(int32_t col, int32_t row);
void ttygetpos(int32_t* col, int32_t* row);
void ttycursor(int32_t show);
void ttyputc(uint8_t ch);
void ttywrite(const char* text, int32_t n, int32_t newline);
void ttyclearrect(int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t ttyscroll(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dir, int32_t n);
void ttybeginpaint();
void ttyendpaint();
void ttyholdpaint();
void ttyflushpaint();
void ttynop(int32_t a, int32_t b, int32_t c);
void ttypause(const char* text);

// Bitmap resources: the window system resolves a resource handle to the
// arena address of its body (0 when there is none).
inline uint32_t (*resbitmapaddr)(uint32_t handle) = nullptr;
void ttyfillbmp(uint32_t handle, int32_t x, int32_t y, int32_t w, int32_t h);
void resbmpsize(uint32_t handle, int32_t* w, int32_t* h);

void launcherr(const char* command);

// Stream output: stdout is the console.
int32_t outnl(FILE* stream);
int32_t outff(FILE* stream);
int32_t outbytes(FILE* stream, const char* bytes, int32_t n);

int32_t keycode();
int32_t getkey(int32_t* keyclass, int32_t* ch, int32_t* repeat);

}  // namespace vendrika
