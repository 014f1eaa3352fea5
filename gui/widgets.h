// Widgets: the text and list machinery inside a drawn control. One table of
// 1000 slots holds them; a control names its widget by slot index (-1 none).
// A widget's operations are routine numbers into one routine table, so a
// record in the arena never holds a host pointer. Every operation works on
// the current widget, which one selection step sets.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

constexpr int32_t kWidgetSlots = 1000;

// Action codes answered by a widget's Key operation and GUIkeyaction.
enum : int32_t {
  acHandled = 1, acEnter = 2, acSpaceDown = 3, acSpaceUp = 4, acChanged = 5, acTab = 6, acBackTab = 7,
  acNone = 8, acRight = 9, acDown = 10, acLeft = 11, acUp = 12,
};

// Operation numbers of the head, in order.
enum : int32_t {
  opDestroy = 0, opPaint, opKey, opRepaint, opFontChanged, opPress, opFocusIn, opFocusOut, opRefresh, kWidgetOps,
};

// List operations, numbered as their routines are called by the wrappers.
enum : int32_t {
  loGoLine = 51, loPaintRow = 53, loAutoScroll = 54, loPressRow = 55, loFit = 57, loCommit = 59,
  loSetBitmaps = 60, loMultiSelect = 61, loRebuild = 62, kListOpFirst = 50, kListOpLast = 63,
  loSetCurrent = 50, loFocusRect = 52, loHScrolled = 56, loScrollPixels = 58, loVScrolled = 63,
};

// The head every kind shares (all 32-bit).
struct tWidget {
  uint32_t Stream;  // a stream address (kind 12: a tree cursor)
  uint32_t LineText;
  int32_t LineLength, LineCount, StreamLine;
  uint32_t Owner;
  int32_t Kind;
  int32_t X, Y, Width, Height;
  int32_t Align;
  int32_t FontFamily, FontHeight, FontWeight;
  int32_t Background, Foreground, SelBackground, SelForeground;
  int32_t Ops[kWidgetOps];  // routine numbers, 0 none
};

// The text tail of kinds 1, 5 and 6.
struct tTextWidget : tWidget {
  int32_t ShownLine, ScrollOrigin, RightEnd, Caret, SelStart, SelEnd, Anchor;
  int32_t MaskMode, ContentState, InputType;
  int32_t DragHandler;  // routine number
};

// The list tail of kinds 4 and 7 to 12: its list operations 50 to 63 as
// routine numbers (0: the wrapper answers its default), the row geometry,
// the scroll bars (screen objects, 0 none), then the tail of kinds 11, 12.
struct tListWidget : tWidget {
  int32_t ListOps[kListOpLast - kListOpFirst + 1];
  int32_t Option, RowHeight;
  uint32_t VScroll, HScroll;
  int32_t Arg;  // the argument of the list operation being called
  int32_t Right, Bottom, TopRow, LeftMargin, PageRows, ShownRows, CurRow;
  int32_t HPos, HStep, TextWidth, TextShift, RowGap, FocusMark, VBarMode, HBarMode;
  uint32_t BitmapSource;  // stream whose lines name row bitmaps, 0 none
  uint32_t Selection;     // tListSelection, 0 single selection
  int32_t Tail[30];
};

// Routines: numbered functions of no arguments working on the current widget.
using tWidgetRoutine = int32_t (*)();
// Routine numbers by kind, so no two kinds register the same one: entry
// fields from 1, line lists 40 to 64, column lists 70 to 76, mark lists 90
// to 97, outlines 100 to 109, the HTML view 110 to 115.
constexpr int32_t kWidgetRoutines = 128;
void GUIwidgetsetroutine(int32_t number, tWidgetRoutine fn);
// Installs a kind's installer (a routine number); kinds 2 and 3 never get one.
void GUIwidgetsetinstaller(int32_t kind, int32_t routine);
// Runs a routine on the current widget; 0 for an empty number.
int32_t GUIwidgetcall(int32_t number);

struct tWidgetRegs {
  int32_t index = -1;
  uint32_t record = 0, text = 0, list = 0;
  uint32_t kind9 = 0, kind11 = 0, kind12 = 0;
};
extern tWidgetRegs widgetregs;
extern int32_t activewidget;

tWidget* GUIwidget(int32_t index);  // the record of a slot, null for a bad index
tWidget* curwidget();
tTextWidget* curtext();
tListWidget* curlist();

int32_t GUIwidgetcreate(int32_t x, int32_t y, int32_t width, int32_t height, int32_t kind, tControl* owner);
void GUIwidgetfree(int32_t index);
// Class slots shared by the controls that own one widget in o->widget.
int32_t GUIctlfreewidget(tControl* o);  // frees it; o->widget is -1 after
int32_t GUIctlrepaintwidget(tControl* o);
// The focus drawn away inside the control's clip, when it is shown.
void GUIctlwidgetfocusout(tControl* o);
void GUIwidgetselect(int32_t index);
// Frees every widget and clears the registers (tests, start-up).
void GUIwidgetreset();

void GUIwidgetpaint(int32_t index);
void GUIwidgetrepaint(int32_t index);
int32_t GUIwidgetkey(int32_t index);
void GUIwidgetpress(int32_t index);
void GUIwidgetfocusin(int32_t index);
void GUIwidgetfocusout(int32_t index);
void GUIwidgetrefresh(int32_t index);
void GUIwidgetfont(int32_t index, int32_t family, int32_t height, int32_t weight);
void GUIwidgetmove(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t GUIwidgetdblclick(int32_t index);
void GUIwidgetpaintrow(int32_t index, int32_t row);
void GUIwidgetgoline(int32_t index);
void GUIwidgetmousedown(int32_t index);
void GUIwidgetautoscroll(int32_t index);
void GUIwidgetsetbitmaps(int32_t index, uint32_t ref);
void GUIwidgetmultisel(int32_t index, uint32_t ref);
void GUIwidgetrebuild(int32_t index);
void GUIwidgetdrag(int32_t index);
void GUIwidgetselword(int32_t index);

void GUIwidgetcolors(int32_t index, int32_t foreground, int32_t background);
void GUIwidgetselcolors(int32_t index, int32_t foreground, int32_t background);
void GUIwidgetalign(int32_t index, int32_t code);
void GUIwidgetsetmask(int32_t index, int32_t mode);
void GUIwidgetsetinput(int32_t index, int32_t type);
void GUIwidgethscroll(int32_t index);
void GUIwidgetvscroll(int32_t index);
int32_t GUIwidgethittest(int32_t index);
int32_t GUIwidgetextent(int32_t index);
int32_t GUIwidgetmodified(int32_t index);

// The action code of the last key for controls that keep it themselves.
int32_t GUIkeyaction();
void GUIfocuscontrol(tControl* o);
void GUIcurrentcontrol(tControl* o);

// The stream of the current widget when it names a live stream, else null.
int32_t* GUIwidgetstream(const tWidget* w);
// The text, caret and selection helpers of the entry field draw inside.
void GUIwidgetbegin();
void GUIwidgetend();

}  // namespace vendrika
