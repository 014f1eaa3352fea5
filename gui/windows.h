// The window table and the window class: entry n belongs to native window
// n; the open-window chain, the z-order list, the active window; opening,
// activating, closing, moving, resizing, rolling up; painting an object
// tree with clipping; the 14 frame styles; the window object's constructor,
// title bar and frame interaction.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

struct tWindowEntry {
  uint32_t object = 0;  // the window object, 0 none
  int32_t chainprev = -1, chainnext = -1, znext = -1, nextchild = -1;
  int32_t x = 0, y = 0;
  bool inz = false;
};

struct tWinLayer {
  tWindowEntry entry[100];
  int32_t chainhead = -1, chaintail = -1;
  int32_t zhead = 0;
  int32_t active = -1;
  int32_t frontcontained = -1;
  int32_t upd[4] = {};  // update rectangle, all 0 when none
  int32_t appstate = 1;
  int32_t focusrestore = 1;
  int32_t inner[6] = {};  // the last frame's inner left, top, right, bottom, width, height
  int32_t lastgeom[4] = {};
  // Frame interaction: the zone pressed, the drag's last point and time.
  int32_t dragzone = 0, dragx = 0, dragy = 0;
  int64_t dragtime = 0;
  int32_t band[4] = {};  // the rubber band drawn, right < left for none
  int32_t bandshown = 0;
  uint32_t bandsave = 0;  // memory bitmap slot + 1 holding the pixels under the band
};
extern tWinLayer wl;

constexpr int32_t kMinWinWidth = 125;
constexpr int32_t kRolledHeight = 26;
enum : int32_t { wfInside = 1, wfNoNative = 2, wfChildChain = 4, wfTitle = 16, wfBorder = 32, wfPopup = 64,
                 wfType5 = 128, wfModal = 0x100 };
enum : int32_t { tbMin = 1, tbMax = 2, tbSys = 4, tbClose = 8, tbRoll = 16, tbCaption = 32 };
enum : int32_t { wsRolled = 1, wsNormal = 2, wsMin = 4, wsMax = 8 };

tScreen* GUIwinobj(int32_t n);
void GUIpushwin(int32_t n);
int32_t GUIcurwinidx();
int32_t GUIwinnative(tScreen* o, int32_t owner);
void GUIwinraise(int32_t n);
void GUIwinactivate(int32_t n, int32_t activate);
void GUIappactivate(int32_t n, int32_t active);
void GUIwinclosereq(int32_t n);
void GUIwinclose(int32_t n, int32_t repaint);
void GUIwindestroy(int32_t n, int32_t calldestroy);
int32_t GUIclosecur();
int32_t GUIclosecurq();
void GUIwinmove(int32_t n, int32_t dx, int32_t dy);
void GUIwinsetrect(int32_t n, int32_t l, int32_t t, int32_t r, int32_t b);
void GUIwinsyncpos(int32_t n);
int32_t GUIwinresizew(int32_t n, int32_t d, int32_t edge);
int32_t GUIwinresizeh(int32_t n, int32_t d, int32_t edge);
void GUIwinmaximize(int32_t n);
void GUIwinsaverect(int32_t n);
void GUIwinreset(int32_t n);
void GUIwinrollup(int32_t n);
void GUIwinhide(int32_t n);

void GUIpaintwin(int32_t n);
void GUIwinredraw(int32_t n);
void GUIredrawcur();
void GUIpainttree(tControl* o);
int32_t GUIpaintobj(tControl* o);
void GUIsetclip(tControl* o, int32_t right, int32_t bottom);
void GUIclipobj(tControl* o);
int32_t GUIptinobj(tControl* o);

int32_t GUIbordwidth(int32_t style);
int32_t GUIdrawframe(int32_t l, int32_t t, int32_t r, int32_t b, int32_t style);
void GUIrectline(int32_t l, int32_t t, int32_t r, int32_t b, int32_t colour);
void GUIedge3d(int32_t l, int32_t t, int32_t r, int32_t b, int32_t a, int32_t c);
void GUIdotrect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t a, int32_t c);

// The window class.
uint32_t GUIwindowclass();
tScreen* GUIframecreate(uint8_t* record, tControl* parent, int32_t placement, int32_t level);
void GUIframedrawtitle(int32_t n);
void GUIinheritdefaults(tScreen* o, tControl* parent);
void GUIsetsubtreestate(tControl* o, int32_t which, int32_t value);
tScreen* GUImakeframe(tControl* control, tControl* parent, int32_t background);
// A pop-up window (type 6) owned by panel's window at desktop position x, y.
tScreen* GUImakepopup(tControl* panel, int32_t x, int32_t y, int32_t w, int32_t h);
tScreen* GUImakesubwindow(tControl* o, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style);
int32_t GUImakewindow(int32_t n, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h);

// Frame interaction: the zone under a point of a window object (0 none,
// 1 title, 2-9 border edges and corners, 10 system box, 11 minimise,
// 12 maximise, 13 close, 14 roll-up).
int32_t GUIframehittest(tScreen* o, int32_t x, int32_t y);

void GUIwinreset0();
// Points the window procedure's callouts at this layer.
void GUIwirecallouts();

}  // namespace vendrika
