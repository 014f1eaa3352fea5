// The PLOT statement: a bar, line, marker or pie chart of variables along
// their last active dimension, drawn on a chart window or, with SELECT
// GRAPHICS=PLOTTER, on a printed page.
#pragma once

#include <cstdint>
#include <string>

#include "interp/axis.h"

namespace vendrika {

constexpr int32_t kMsgNoPlotDevice = 507;      // the device named is not defined
constexpr int32_t kMsgNoPlotTable = 508;       // the description has no plot devices
constexpr int32_t kMsgNoChartScreen = 487;     // "scrnkalvirochart" is missing
constexpr int32_t kMsgChartTooSmall = 488;     // no room for a plot area
constexpr int32_t kMsgNoChartWindow = 489;     // no chart window can be had
constexpr int32_t kMsgChartPageFailed = 490;   // the printed page was not written
constexpr int32_t kGraphicsPlotter = 3;        // SELECT GRAPHICS=PLOTTER
constexpr int32_t kChartBlack = 1, kChartWhite = 9;  // canvas colours

// A surface a chart draws on, in its own units (y grows downward). Colours
// are canvas palette indices.
struct tChartCanvas {
  int32_t width = 0, height = 0;  // W and H
  int32_t cellw = 8, cellh = 12;  // the console's character cell
  // The canvas colour of the surface itself (0 none): a pen of that colour
  // draws black, or the default pen would draw nothing on white paper.
  int32_t paper = 0;
  virtual ~tChartCanvas() = default;
  virtual void pen(int32_t colour) = 0;
  virtual void moveto(int32_t x, int32_t y) = 0;
  virtual void lineto(int32_t x, int32_t y) = 0;
  virtual void text(int32_t x, int32_t y, const char* s, int32_t n) = 0;
  virtual void circle(int32_t cx, int32_t cy, int32_t r) = 0;
  // Ends the drawing: the window painted, the page written when keep (a
  // chart that failed leaves no page). False when the picture could not be
  // kept.
  virtual bool finish(bool keep) = 0;
};

// The chart window: made by the window layer (null, with msgno set, when no
// window can be had or the chart screen is missing). Without the hook a
// chart off the plotter fails with kMsgNoChartWindow.
inline tChartCanvas* (*chartwindowhook)() = nullptr;
// The RGB of a canvas colour for printed pages, from the window layer;
// without it the page is drawn in black.
inline uint32_t (*chartpalettehook)(int32_t colour) = nullptr;

// A printed chart page: a white page of the printer's size with the console
// cell, written as PNG into the print folder when it finishes.
tChartCanvas* plotterpage();

// What one PLOT keeps from its set-up to the end of its drawing.
struct tChartState {
  int32_t kind = 0, norm = 0, sub = 0, thin = 0;
  int32_t graphics = 0;  // the SELECT GRAPHICS= setting the statement met
  int32_t W = 0, H = 0, cw = 8, ch = 12;
  int32_t series = 0, legendlines = 0, elements = 0, byset = 0, catset = 0, catdim = 0;
  int32_t note = 0;
  char markers[6] = {'*', '+', '&', '@', '$', '#'};
  tAxis vaxis, xaxis;
  int32_t layout = 0;  // code position of the compiled layout (its pair count)
  // Saved by the set-up, restored at the end.
  int32_t keepwidth = 0, keeplength = 0, keepfill = 0, keepmode = 0;
  int32_t penstate = 0, pencolour = 9, lastx = 0, lasty = 0;
  int32_t heading = 0;  // heading lines drawn (T)
  tChartCanvas* canvas = nullptr;
};

// Job 24 at the statement interpreter's code position: the set-up, then
// the drawing when it succeeded; the code position ends on the last word.
void plotstatement();

// The set-up; false with msgno set (the saved values then restored and the
// surface ended).
bool chartstmt(int32_t arg);
bool plotdevopen();
bool plotdevload(uint32_t name);
void drawchart();

// Drawing primitives over the session's chart state.
void setpen(int32_t n);
void moveto(int32_t x, int32_t y);
void drawrect(int32_t x, int32_t y);
void fillbar(int32_t x, int32_t y, int32_t style);
void drawtext(const char* text, int32_t n);
void drawvtext(const char* text, int32_t n);
void drawpie(int32_t pair);
void drawellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t colour);

// The canvas colour of pen state n (1 default; n >= 2 series n - 2, the
// console palette taken again from colour 0 after 16).
int32_t pencolour(int32_t n);

}  // namespace vendrika
