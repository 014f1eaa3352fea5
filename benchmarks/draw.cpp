// Drawing on the desktop framebuffer against plain loops doing the same work,
// timed in the same run (ratio = floor time / drawing time, higher is
// better): full-window fills against memset and blits of a full-window
// bitmap against memcpy (measured, no target); 10000 text runs against the
// same glyphs rendered once, cached as a coverage mask and blended into a
// copy of the framebuffer by a plain loop (target 0.5; the two framebuffers
// must end up identical).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "benchmarks/ratio.h"
#include "gui/canvas.h"
#include "platform/window.h"

using namespace vendrika;

namespace {

constexpr int kW = 640, kH = 480;
using clk = std::chrono::steady_clock;

void setup() {
  desktopinit(kW, kH);
  GUIcanvasreset();
  GUImaincreate(0, 0, kW, kH);
  GUImainshow();
}

double seconds(clk::time_point a, clk::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void report(benchmark::State& state, double op, double floor, double target) {
  state.counters["drawing_s"] = op;
  state.counters["floor_s"] = floor;
  ReportRatio(state, floor, op, target);
}

void BM_Fill1000(benchmark::State& state) {
  setup();
  std::vector<uint32_t> plain(size_t(kW) * kH);
  double op = 0, floor = 0;
  for (auto _ : state) {
    GUIbeginpaint(0);
    auto a = clk::now();
    for (int i = 0; i < 1000; ++i) GUIfillrect(0, 0, kW, kH, 1 + i % 16);
    auto b = clk::now();
    GUIendpaint();
    for (int i = 0; i < 1000; ++i) {
      std::memset(plain.data(), i & 255, plain.size() * 4);
      benchmark::ClobberMemory();
    }
    auto c = clk::now();
    op += seconds(a, b);
    floor += seconds(b, c);
    state.SetIterationTime(seconds(a, b));
  }
  report(state, op, floor, 0);
}
BENCHMARK(BM_Fill1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Blit1000(benchmark::State& state) {
  setup();
  std::vector<uint32_t> src(size_t(kW) * kH, 0x123456), dst(size_t(kW) * kH);
  double op = 0, floor = 0;
  for (auto _ : state) {
    GUIbeginpaint(0);
    int slot = GUIbitmapnew(kW, kH);
    auto a = clk::now();
    for (int i = 0; i < 1000; ++i) GUIblitslot(slot, 0, 0);
    auto b = clk::now();
    GUIbitmapfree(slot);
    GUIendpaint();
    for (int i = 0; i < 1000; ++i) {
      std::memcpy(dst.data(), src.data(), dst.size() * 4);
      benchmark::ClobberMemory();
    }
    auto c = clk::now();
    op += seconds(a, b);
    floor += seconds(b, c);
    state.SetIterationTime(seconds(a, b));
  }
  report(state, op, floor, 0);
}
BENCHMARK(BM_Blit1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Same blend as the text drawing: the glyph's coverage a of the colour over
// the pixel, rounded.
inline uint32_t blend(uint32_t dst, uint32_t src, unsigned a) {
  if (a == 255) return src;
  unsigned r = (((src >> 16) & 255) * a + ((dst >> 16) & 255) * (255 - a) + 127) / 255;
  unsigned g = (((src >> 8) & 255) * a + ((dst >> 8) & 255) * (255 - a) + 127) / 255;
  unsigned b = ((src & 255) * a + (dst & 255) * (255 - a) + 127) / 255;
  return (r << 16) | (g << 8) | b;
}

void BM_Text10000(benchmark::State& state) {
  setup();
  const char* text = "Ranked result page 12";
  int n = int(std::strlen(text));
  const uint32_t background = 0x00F0E0D0;
  uint32_t* desk = desktoppixels();
  std::vector<uint32_t> plain(size_t(kW) * kH);
  // The run rendered once, white on black: its coverage, and where the
  // window's origin lies on the desktop.
  GUIbeginpaint(0);
  GUIsetfont(3, 16, 0, 0);
  int w = GUItextwidth(text, n), h = GUIlineheight();
  GUIfillrectrgb(0, 0, kW, kH, 0);
  GUIfillrectrgb(0, 0, 1, 1, 0xFFFFFF);
  int ox = 0, oy = 0;
  for (int i = 0; i < kW * kH; ++i)
    if (desk[i] == 0xFFFFFF) {
      ox = i % kW;
      oy = i / kW;
      break;
    }
  GUIfillrectrgb(0, 0, kW, kH, 0);
  GUIsettextrgb(0xFFFFFF, 0);  // transparent: the glyphs are blended
  GUItextout(0, 0, 0, 0, text, n, 1);
  std::vector<uint8_t> mask(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask[size_t(y) * w + x] = uint8_t(desk[size_t(oy + y) * kW + ox + x] & 255);
  GUIendpaint();
  const int spanx = kW - ox - w, spany = kH - oy - h;
  double op = 0, floor = 0;
  bool checked = false;
  for (auto _ : state) {
    GUIbeginpaint(0);
    GUIsetfont(3, 16, 0, 0);
    GUIsettextcolor(1, 0);
    GUIfillrectrgb(0, 0, kW, kH, int32_t(GUIrgbword(background)));
    std::memcpy(plain.data(), desk, plain.size() * 4);
    const uint32_t fg = GUIpalette(1);
    auto a = clk::now();
    for (int i = 0; i < 10000; ++i) GUItextout((i * 37) % spanx, (i * 13) % spany, 0, 0, text, n, 1);
    auto b = clk::now();
    GUIendpaint();
    for (int i = 0; i < 10000; ++i) {
      uint32_t* p = plain.data() + size_t(oy + (i * 13) % spany) * kW + ox + (i * 37) % spanx;
      const uint8_t* m = mask.data();
      for (int y = 0; y < h; ++y, p += kW)
        for (int x = 0; x < w; ++x, ++m)
          if (*m) p[x] = blend(p[x], fg, *m);
      benchmark::ClobberMemory();
    }
    auto c = clk::now();
    if (!checked) {
      checked = true;
      size_t differ = 0;
      for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != desk[i];
      state.counters["pixels_differing"] = double(differ);
      if (differ) state.SkipWithError("the drawn runs and the cached glyphs give different pixels");
    }
    op += seconds(a, b);
    floor += seconds(b, c);
    state.SetIterationTime(seconds(a, b));
  }
  report(state, op, floor, 0.5);
}
BENCHMARK(BM_Text10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
