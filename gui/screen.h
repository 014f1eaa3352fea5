// Screen objects: the header every drawn object shares, the class tables its
// ControlJump selects by number, the control factory that builds objects
// from compiled item records, the screen builder, and the framework of
// linking, placing, walking and destroying object trees.
//
// Objects live in the arena and point at each other by arena address; a
// class is a small number into the table of class tables, never a host
// pointer. Records come from a module area, so every offset, width and count
// read from one is checked against the record it must lie in.
#pragma once

#include <cstdint>

#include "runtime/arena.h"

namespace vendrika {

// The header of every screen object (36 words).
struct tControl {
  uint32_t ControlJump;  // class number (GUIregisterclass)
  uint32_t next, child, parent;
  int32_t Level, type, number, flags;
  int32_t x, y, rright, rbottom, width, height;  // requested, relative
  int32_t left, top, right, bottom;              // absolute, inclusive
  int32_t fullw, fullh;
  int32_t framestyle, border, window;
  int32_t checked, value, classword;
  int32_t visibility, enable, tabindex, tabstop, cursor, focusstate, widget, dataref, valueword;
  uint32_t overrides;  // the override list the object was built with
};
static_assert(sizeof(tControl) == 144);

enum : int32_t {
  kTypeSession = 0,
  kTypeGroup = 255,
  kPlaceFree = 1, kPlaceAddWin = 2, kDockLeft = 4, kDockTop = 8, kDockRight = 16, kDockBottom = 32,
  kNoHit = 0x80, kNotChild = 0x100,
};

// Class slots (the same meaning in every class).
enum : int32_t {
  slHover = 0, slTrackMove = 1, slLeftDown = 2, slTrackLeftDown = 3, slTrackLeftUp = 4, slLeftDouble = 5,
  slTrackLeftDouble = 6, slMiddleDown = 7, slTrackMiddleDown = 8, slTrackMiddleUp = 9, slRightDown = 10,
  slTrackRightDown = 11, slTrackRightUp = 12, slRightDouble = 13, slTrackRightDouble = 14, slCanFocus = 15,
  slKey = 16, slHotKey = 17, slTimer = 18, slPaint = 19, slRelayout = 20, slFocusIn = 21, slFocusOut = 22,
  slDestroy = 23, slCommand = 24, slHelp = 25, slWidget = 26, kSlots = 30,
};

using tSlot = int32_t (*)(tControl*);
struct tClassTable {
  tSlot slot[kSlots] = {};
};

// Registers a class table (kept by the caller for the program's life); its
// number, 1 or more. Registering the same table again gives its number.
uint32_t GUIregisterclass(const tClassTable* t);
const tClassTable* GUIclassof(const tControl* o);
bool GUIhasslot(const tControl* o, int32_t slot);
// Calls a slot; an empty slot or a bad class answers -1.
int32_t GUIslot(tControl* o, int32_t slot);

inline tControl* ctl(uint32_t a) { return rtptr<tControl>(a); }
inline uint32_t ca(const tControl* o) { return o ? rtaddr(o) : 0; }

// The window part that follows the header in every type-255 object.
struct tScreen : tControl {
  uint32_t Menu, TopToolbar, LeftToolbar, BottomToolbar;
  int32_t BackColour, FrameCopy;
  uint32_t Caption;
  int32_t WindowKind, EnableCopy;
  int32_t Attr[18];
  int32_t When;
  int32_t WinFlags, TitleButtons;
  int32_t ClientRect[4];  // the layout area: left, top, right, bottom
  int32_t TitleAlign, TitleTop, TitleBottom, TextLeft, TextRight;
  int32_t SysBoxLeft, SysBoxRight, MinLeft, MinRight, MaxLeft, MaxRight, CloseLeft, CloseRight, RollLeft,
      RollRight;
  int32_t WinState, PressZone;
  uint32_t FocusField;
  int32_t Entry;   // window number of its window entry, -1 none
  int32_t Rolled;     // height given up by rolling up
  int32_t ParentWin;  // window number of the parent window, -1 none
};
inline tScreen* scr(uint32_t a) { return rtptr<tScreen>(a); }
inline tScreen* asscreen(tControl* o) { return o && o->type == kTypeGroup ? static_cast<tScreen*>(o) : nullptr; }

// Item kinds and their stored bodies.
constexpr int32_t kItemKinds = 21;
using tConstructor = int32_t (*)(uint8_t* body, tControl* parent);
// Installs the constructor of a kind (the control classes do, at start-up);
// null removes it, so the kind is skipped by its recorded length.
void GUIsetconstructor(int32_t kind, tConstructor fn);
// Length of an item body (from the kind byte on) as recorded, reading no
// further than avail bytes; -1 when the record does not fit.
int32_t GUIbodylength(const uint8_t* body, int32_t avail);

// Build state.
constexpr int32_t kMaxBuildDepth = 8;
enum : int32_t { kMsgScreenDepth = 586, kMsgNoScreen = 587 };
struct tBuildState {
  int32_t nextnumber = 0;
  int32_t depth = 0;
  int32_t building = 0;
  uint32_t overrides = 0;
  int32_t layoutbusy = 1;  // 2 while a screen is built or a frame dragged
  int32_t onopen = 0;      // on-open action waiting for the message loop
  int32_t onopenlevel = 0;
  int32_t skipped = 0;     // overrides refused since the last reset (tests)
};
extern tBuildState build;

// Applies n override entries to the body of avail bytes that follows them;
// entries that do not fit the body or name no variable are skipped.
int32_t applyoverrides(uint8_t* entries, int32_t n, int32_t avail);
void GUIctlinit(tControl* o, int32_t level);
// Builds one control from its record (avail bytes may be read); the record
// length, or -1 when the record does not fit.
int32_t GUIctlcreate(uint8_t* record, tControl* parent, int32_t number, int32_t avail);
// Builds a screen (a screens-class name handle); the window, or null.
tScreen* GUIscreenbuild(uint32_t handle, int32_t placement, tControl* parent);
// Runs the on-open action of the last outermost build, once (the message
// loop calls it between messages).
void GUIrunonopen();

// Framework state.
struct tFramework {
  uint32_t tracking = 0, hovered = 0, focus = 0, prevfocus = 0;
  int32_t curentry = -1;  // current window entry
  int32_t altchar = 0;
  uint32_t lastlinked = 0;
  int32_t holdactions = 0;  // 1: focus changes run no WHEN actions
};
extern tFramework fw;

void GUIplaceobj(tControl* o);
void GUIlinkobj(tControl* o, tControl* parent);
int32_t GUIinview(tControl* o);
// The layout area of a parent: a window's client rectangle, else null.
int32_t* GUIlayout(tControl* o);
tControl* GUIwalkobj(tControl* o);
void GUIdestroytree(tControl* root, bool keeproot, bool calldestroy);
void GUIdeleteobj(tControl* o);
int32_t GUIbroadcast(tControl* o, int32_t slot);
int32_t GUIcallslot(tControl* o, int32_t slot);
tScreen* GUIcurwin();
tScreen* GUIfirstwin();
// Rebuilds the leaf objects bound to any of the k references at frame + 4.
uint32_t GUIrefreshvars(uint32_t frame);

// Input dispatch and focus.
int32_t GUIinputevent(int32_t n, int32_t event);
tControl* GUIhitwin(int32_t n);
void GUIsetcurobj(tControl* o);
void GUIcanceltrack();
int32_t GUIsetfocus(tControl* o);
int32_t GUItryfocus(tControl* o);
int32_t GUInextfld(int32_t n);
int32_t GUIprevfld(int32_t n);
void GUIhelpkey(int32_t n);
void GUImenukey();
int32_t GUIusermsg(int32_t n);

// Clears objects, windows and the framework (tests, start-up); frees nothing.
void GUIscreenreset();

}  // namespace vendrika
