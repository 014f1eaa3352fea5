// The HTML control (item kind 20) and its document widget (kind 9): a framed
// area showing a cached page, a text file or the built-in document, with a
// vertical scroll bar at its right.
#pragma once

#include <cstdint>

#include "gui/htmldoc.h"
#include "gui/screen.h"
#include "gui/widgets.h"

namespace vendrika {

constexpr int32_t kHtmlCtlRecord = 42;
constexpr int32_t kHtmlKeyMax = 1007, kHtmlNameMax = 255;
constexpr int32_t kHtmlBarWidth = 16;

struct tHtmlCtl : tControl {
  uint32_t StoreRef, KeyRef;
  int32_t Background, TextColour, FontWeight, FontFamily, FontHeight;
  uint32_t FileRef, Ref13;
  int32_t Byte35;
};

// The widget record: the list head, the line-list fields this kind uses,
// then its own.
struct tHtmlWidget : tListWidget {
  int32_t Right, Bottom, TopRow, PageRows, CurRow, FocusMark, VBarMode, HBarMode;
  uint32_t OwnerCtl;
  tHtmlView View;
  char DocKey[kHtmlKeyMax + 1];
  uint32_t KeyStream, StoreStream, FileStream;
  char DocStore[kHtmlNameMax + 1];
  char DocFile[kHtmlNameMax + 1];
  int32_t Loaded;
};

// Builds the control from its record; answers 42.
int32_t GUInewhtmlctl(uint8_t* record, tControl* parent);
// Installs the constructor of item kind 20 and the widget kind 9.
void GUIhtmlregister();

// The widget's routines (working on the current widget).
int32_t GUIwhtmlinstall();
int32_t GUIwhtmlsources();
int32_t GUIwhtmlscrollrange();
int32_t GUIwhtmlop57();
int32_t GUIwhtmlop63();
int32_t GUIwhtmlpaint();
int32_t GUIwhtmlrefresh();
int32_t GUIwhtmldestroy();

// The widget of slot index as a kind-9 record, or null.
tHtmlWidget* GUIhtmlwidget(int32_t index);

}  // namespace vendrika
