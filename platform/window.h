// Windows of the desktop: numbered top-level and child rectangles in one
// z-order over one framebuffer of 32-bit pixels (0x00RRGGBB). The system
// draws every frame and control itself, so a window is its client area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/region.h"

namespace vendrika {

// Resets the whole layer (windows, queue, timers, caret, drawing contexts)
// onto a fresh desktop of w x h pixels filled with the desktop colour.
void desktopinit(int w, int h);
int desktopwidth();
int desktopheight();
uint32_t* desktoppixels();
constexpr uint32_t kDesktopColour = 0x008080;

enum : uint32_t {
  pwChild = 1,        // placed in its owner's client area and clipped to it
  pwTool = 2,         // not counted as covering others
  pwTransparent = 4,  // drawn over others; hit-testing passes through it
};

struct pwcreateinfo {
  int x = 0, y = 0, width = 0, height = 0;  // child: relative to the parent's client area
  int owner = 0;                            // parent for a child, owner for a top-level window
  uint32_t flags = 0;
  bool visible = false;
};

// A new window at the top of its siblings; 0 when the owner is not a window.
int pwcreate(const pwcreateinfo& info);
// Destroys the window, its children and the windows it owns; each gets the
// destroy message first. Uncovered parts of others are invalidated.
void pwdestroy(int win);
bool pwexists(int win);

enum pwz { pwzKeep, pwzTop, pwzBottom };
void pwsetpos(int win, int x, int y, int w, int h, pwz z = pwzKeep);
void pwshow(int win, bool show);
bool pwvisible(int win);  // shown, and every ancestor shown
void pwsettitle(int win, const std::string& title);
std::string pwtitle(int win);
void pwsetuser(int win, int32_t value);  // one word kept for the owner of the window
int32_t pwuser(int win);
int pwparent(int win);  // 0 for a top-level window
int pwowner(int win);
uint32_t pwflags(int win);

prect pwrect(int win);        // as placed: relative to the parent for a child
prect pwscreenrect(int win);  // on the desktop
void pwclienttoscreen(int win, int& x, int& y);
// What of the window shows on the desktop, in desktop coordinates.
pregion pwvisibleregion(int win);
// The front-most window under a desktop point, deepest child first; 0 none.
int pwfrompoint(int x, int y);
// Top-level windows from front to back.
std::vector<int> pwzorder();
// True when a window above win (not a tool window) overlaps r (client coordinates).
bool pwcovered(int win, const prect& r);

// Update regions, in client coordinates. Invalidating clips to what shows.
void pwinvalidate(int win, const prect* r = nullptr);
void pwvalidate(int win);
pregion pwupdate(int win);
// The window with something to paint, front-most first; 0 none.
int pwpaintpending();

void pwsetfocus(int win);
int pwfocus();
void pwactivate(int win);
int pwactive();
void pwsetcapture(int win);
int pwcapture();

// Caret: one for the whole desktop, owned by a window. It starts hidden;
// each hide must be matched by a show before it appears again.
void pcaretcreate(int win, int w, int h);
void pcaretdestroy();
void pcaretshow();
void pcarethide();
void pcaretmove(int x, int y);
struct pcaretinfo {
  int win = 0, x = 0, y = 0, w = 0, h = 0;
  int hidecount = 0;
  bool shown() const { return win != 0 && hidecount == 0; }
};
pcaretinfo pcaret();

enum pcursorkind {
  pcurArrow, pcurWait, pcurIBeam, pcurSizeNS, pcurSizeWE, pcurSizeNWSE, pcurSizeNESW, pcurCross,
  pcurSplitH, pcurSplitHR, pcurSplitHL, pcurSplitV, pcurCount
};
void pcursorset(pcursorkind k);
pcursorkind pcursor();
// The cursor's picture, drawn by the layer: 32 x 32 pixels 0xAARRGGBB.
struct pcursorimage {
  int w = 32, h = 32, hotx = 0, hoty = 0;
  std::vector<uint32_t> argb;
};
pcursorimage pcursorpicture(pcursorkind k);
// The named cursors of the program's resources.
bool pcursorbyname(const std::string& name, pcursorkind& out);

void ppointer(int& x, int& y);  // the pointer on the desktop
void psetpointer(int x, int y);  // input side

void pbeep();
int pbeepcount();

}  // namespace vendrika
