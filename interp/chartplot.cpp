// The printed chart page: drawn on a memory bitmap of the printer's page
// size and handed to the printer as one page.
#include <cstring>

#include "interp/chart.h"
#include "interp/workarea.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/print.h"

namespace vendrika {

namespace {

// Drawing calls go straight to the memory bitmap behind dc, which the page owns and frees on
// destruction; no printer is involved until finish(true) copies the pixels over.
struct tPlotterPage final : tChartCanvas {
  int dc = 0;
  ~tPlotterPage() override {
    if (dc) pdcfree(dc);
  }
  // Without a palette hook every colour becomes 0, so all pens draw black.
  uint32_t rgb(int32_t colour) const { return chartpalettehook ? chartpalettehook(colour) : 0; }
  void pen(int32_t colour) override { pdcsetpen(dc, rgb(colour)); }
  void moveto(int32_t x, int32_t y) override { pmoveto(dc, x, y); }
  void lineto(int32_t x, int32_t y) override { plineto(dc, x, y); }
  void text(int32_t x, int32_t y, const char* s, int32_t n) override { pdrawtext(dc, x, y, s, n); }
  void circle(int32_t cx, int32_t cy, int32_t r) override { pcircle(dc, cx, cy, r); }
  // With keep false nothing is printed and the result is still true.
  bool finish(bool keep) override {
    if (!keep) return true;
    pdcsurface from;
    if (!pdcsurfaceof(dc, from) || !from.px) return false;
    uint32_t p = printdcnew();
    if (!p) return false;
    bool ok = printdocstart(p, "chart") && printpagestart(p);
    int w = 0, h = 0;
    uint32_t* to = ok ? printpixels(p, &w, &h) : nullptr;
    // This printer context is a new one, not the one plotterpage() measured, so a differing page
    // size fails here before any row is copied.
    ok = ok && to && w == width && h == height;
    // Row by row, because the bitmap's stride may exceed its width while the target rows are
    // packed.
    for (int y = 0; ok && y < h; ++y) std::memcpy(to + size_t(y) * size_t(w), from.px + size_t(y) * size_t(from.stride), size_t(w) * 4);
    // The call stands before "&& ok" so that page and document are ended even after a failure.
    ok = printpageend(p) && ok;
    ok = printdocend(p) && ok;
    printdcfree(p);
    return ok;
  }
};

}  // namespace

// Returns a heap object for the caller to delete, or null with the message set.
tChartCanvas* plotterpage() {
  uint32_t probe = printdcnew();
  if (!probe) {
    setmsg(kMsgNoChartWindow);
    return nullptr;
  }
  auto* page = new tPlotterPage;
  page->paper = kChartWhite;
  page->width = printdcwidth(probe);
  page->height = printdcheight(probe);
  printdcfree(probe);
  page->dc = pdcmemory(page->width, page->height);
  if (!page->dc) {
    delete page;
    setmsg(kMsgNoChartWindow);
    return nullptr;
  }
  int font = pfontstock(pfontConsole);
  pfontmetrics m = pfontmetricsof(font);
  page->cellw = m.avgwidth > 0 ? m.avgwidth : 8;
  page->cellh = m.height > 0 ? m.height : 12;
  pfillrect(page->dc, prect{0, 0, page->width, page->height}, 0xFFFFFF);
  pdcsetfont(page->dc, font);
  pdcsettext(page->dc, 0x000000, 0xFFFFFF, false);
  return page;
}

}  // namespace vendrika
