// The drawn controls of a screen: push buttons, radio buttons and check
// boxes, group boxes and message hooks.
#pragma once

#include <cstdint>

#include "gui/screen.h"
#include "gui/widgets.h"

namespace vendrika {

// Control action codes of the last key, as the widget table's GUIkeyaction
// gives them.
enum : int32_t {
  kaHandled = acHandled, kaEnter = acEnter, kaSpaceDown = acSpaceDown, kaSpaceUp = acSpaceUp,
  kaChanged = acChanged, kaNext = acTab, kaPrev = acBackTab, kaNone = acNone, kaRight = acRight,
  kaDown = acDown, kaLeft = acLeft, kaUp = acUp,
};
// 2 when the Alt key character is the hot key of a caption (length byte,
// hot-key position, text), else 1.
int32_t GUIkeyaccel(const uint8_t* caption);

int32_t GUIbuttoncreate(uint8_t* body, tControl* parent);
int32_t GUIradiocreate(uint8_t* body, tControl* parent);
int32_t GUInewcheckbox(uint8_t* body, tControl* parent);
int32_t GUInewfolders(uint8_t* body, tControl* parent);
// A FOLDERS control's current page (1-based), page count and page screen.
int32_t GUIfolderspage(tControl* o);
int32_t GUIfolderscount(tControl* o);
tControl* GUIfolderspanel(tControl* o, int32_t page);
int32_t GUInewgroupbox(uint8_t* body, tControl* parent);
int32_t GUInewmsghook(uint8_t* body, tControl* parent);

// A message hook's message number and the last parameters it took.
uint32_t GUIhookmsg(tControl* hook);
uint32_t GUIhookwparam(tControl* hook);
int32_t GUIhooklparam(tControl* hook);

// Radio-group stepping: direction 1 the next button of the group (wrapping),
// else the previous one; the new button is chosen and focused.
int32_t GUIradiosel(tControl* button, int32_t direction);
tControl* GUIradiofirst(tControl* parent, int32_t group);

// Hover help.
struct tHover {
  int32_t phase = 2;  // 2 long delay, 1 short delay
  int32_t slot = -1;  // bitmap with the pixels under the shown tip, -1 none
  int32_t x = 0, y = 0, window = 0;
  uint32_t object = 0;                    // the tip object, 0 none
  bool armed[3] = {false, false, false};  // timers 998, 997, 996
};
extern tHover hover;
void GUItipstart(tControl* o);
void GUItipcancel();
void GUItiptimer(int32_t id);
// Cancels hover help when o is the tip object or the window it lives in.
void GUItipforget(tControl* o);
void GUItipreset();
// A control's hover-help text (a counted text), 0 none.
uint32_t GUIcontroltip(tControl* o);

// The menu bar.
constexpr int32_t kMenuLevels = 25;
// 2 while an open menu holds the pointer, else 1.
extern int32_t menuholds;
// The screen builder's menu-bar constructor (null: windows get no bar).
extern tControl* (*menubarctor)(uint8_t* wbody, tScreen* win);
// A bar for a window from a pull-down name handle; null when the body is
// missing or memory runs out.
tControl* GUInewmbar(uint32_t handle, tScreen* owner);
// Draws again the open levels shown in window n (after its tree was painted).
void GUImenulevelspaint(int32_t n);
// Inspection for tests: the current title, the deepest open level, the
// selected item of level k (-2 when k is not open), a level's rectangle
// (answers its window, -1 when not open), a row's top, the row height and
// where title n starts.
int32_t GUImenutitle(tControl* bar);
int32_t GUImenulevel(tControl* bar);
int32_t GUImenuselected(tControl* bar, int32_t k);
// 1 when row i of open level k shows a check mark, 0 when not, -1 no such row.
int32_t GUImenuchecked(tControl* bar, int32_t k, int32_t i);
int32_t GUImenulevelrect(tControl* bar, int32_t k, int32_t* rect);
int32_t GUImenurowy(tControl* bar, int32_t k, int32_t i);
int32_t GUImenurowheight(tControl* bar);
int32_t GUImenutitlex(tControl* bar, int32_t n);

// Installs the constructors of these controls in the factory.
void GUIcontrolsinstall();
void GUImenubarinstall();

}  // namespace vendrika
