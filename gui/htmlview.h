// The HTML view's layout and drawing: the layout cuts a loaded document into
// segments (text of one style on one line, with its place), kept in the
// view's memory store; drawing shows a band of them, and scrolling moves the
// pixels already shown and draws only the band that comes into view.
//
// Layout and drawing measure text with the current drawing context's font,
// so both run inside a drawing bracket.
#pragma once

#include <cstdint>

#include "gui/htmldoc.h"

namespace vendrika {

// One segment record (13 words, as stored).
struct tHtmlSeg {
  int32_t spare;
  int32_t x, top, bottom, ascent, lineheight;
  int32_t count, width, line;
  int32_t size, face, colour, attrs;
};
static_assert(sizeof(tHtmlSeg) == kHtmlSegmentSize);

// The line state of a layout.
struct tHtmlLine {
  int32_t x = 0, top = 0, bottom = 0, ascent = 0, lineheight = 0, line = 1;
  tHtmlStyle style;
  int32_t base = 0;  // base font height, 0 the default
};

// Lays the loaded document out; 0, or 1 for a null view or one without its
// tables. Sets SegCount and DocHeight.
int HtmlViewLayout(tHtmlView* view);
// Appends a segment of count characters; 0, or -1 when the store refused it
// (the layout then stops and reports).
int HtmlSegAdd(tHtmlView* view, const char* chars, int32_t count, int32_t segno, tHtmlLine* line);
void HtmlViewNewLine(tHtmlLine* line);
// How many characters of a run fit into width pixels, whole words only.
int32_t HtmlFit(const char* chars, int32_t count, int32_t width);
// Characters of a run that fit when a word must be broken: at least one.
int32_t HtmlFitChars(const char* chars, int32_t count, int32_t width);
// Shows the document from scroll position p; 1, or -1 without tables.
int HtmlViewPaint(tHtmlView* view, int32_t p);
void HtmlViewDrawBand(int32_t doctop, int32_t screentop, int32_t height, tHtmlView* view);

// Segment n (1-based) copied out; false when there is none.
bool HtmlSegGet(const tHtmlView* view, int32_t n, tHtmlSeg* out);
// Segment n's characters; empty when there is none.
int32_t HtmlSegText(const tHtmlView* view, int32_t n, char* out, int32_t room);

// The character drawn for a numbered entity without a single-byte form.
constexpr char kHtmlReplacement = '?';
// The longest segment kept; a longer run is cut into more segments.
constexpr int32_t kHtmlSegMax = 512;

}  // namespace vendrika
