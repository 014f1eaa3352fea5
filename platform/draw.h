// Drawing contexts over the desktop framebuffer and memory bitmaps. A window
// context draws at the window's origin, clipped to what of the window shows
// (and, while painting, to its update region); reading from it reads the
// desktop. Colours are 0x00RRGGBB.
#pragma once

#include <cstdint>

#include "platform/region.h"

namespace vendrika {

// A context on a window; paint: clip to the update region and validate it.
// 0 when the window does not exist.
int pdcwindow(int win, bool paint);
// A memory context with its own w x h bitmap (filled black).
int pdcmemory(int w, int h);
void pdcfree(int dc);
bool pdcvalid(int dc);
int pdcwindowof(int dc);  // 0 for a memory context
int pdcwidth(int dc);     // the bitmap, or the window's client area
int pdcheight(int dc);

void pdcsetpen(int dc, uint32_t rgb);
uint32_t pdcpen(int dc);
void pdcsettext(int dc, uint32_t fg, uint32_t bg, bool opaque);
void pdcsetfont(int dc, int font);
int pdcfont(int dc);

enum pclipmode { pclipNone, pclipAnd, pclipDiff, pclipOr, pclipXor, pclipCopy };
// Combines r (context coordinates) with the clip; without a clip the whole
// surface stands for it. pclipNone removes the clip.
void pdcclip(int dc, pclipmode mode, const prect& r);
// The clip in context coordinates, intersected with what the context may draw.
pregion pdcclipregion(int dc);

void pfillrect(int dc, const prect& r, uint32_t rgb);
void psetpixel(int dc, int x, int y, uint32_t rgb);
// The pixel under (x, y), whatever the clip; -1 outside the surface.
int64_t pgetpixel(int dc, int x, int y);
void pmoveto(int dc, int x, int y);
// A line in the pen from the current position; the end point is not drawn.
void plineto(int dc, int x, int y);
void pcircle(int dc, int cx, int cy, int r);
void pblit(int dst, int x, int y, int w, int h, int src, int sx, int sy);
void pstretch(int dst, int x, int y, int w, int h, int src, int sx, int sy, int sw, int sh);
// Draws iw x ih pixels (rows top-down) stretched to w x h.
void pimage(int dc, int x, int y, int w, int h, const uint32_t* px, int iw, int ih);
// Moves the pixels of r by (dx, dy), clipped to r; what is uncovered keeps its pixels.
void pscroll(int dc, int dx, int dy, const prect& r);

// Raw access for text drawing: the surface and the clip in surface coordinates.
struct pdcsurface {
  uint32_t* px = nullptr;
  int stride = 0, w = 0, h = 0;
  int ox = 0, oy = 0;  // surface position of context (0, 0)
  const pregion* clip = nullptr;
};
bool pdcsurfaceof(int dc, pdcsurface& out);
void pdctextstate(int dc, uint32_t& fg, uint32_t& bg, bool& opaque);

// Layer internals.
void pdcforget(int win);
void pdrawreset();

}  // namespace vendrika
