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

// Installs the constructors of these controls in the factory.
void GUIcontrolsinstall();

}  // namespace vendrika
