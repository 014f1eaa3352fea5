// Drawing on the desktop framebuffer against the plain memory operations that
// move the same bytes: full-window fills (memset), blits of a full-window
// bitmap (memcpy) and text runs (memset of the pixels they cover). Each
// benchmark times both in the same run and reports ratio = drawing / floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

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

void report(benchmark::State& state, double op, double floor) {
  state.counters["floor_s"] = floor;
  state.counters["ratio"] = floor > 0 ? op / floor : 0;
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
  report(state, op, floor);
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
  report(state, op, floor);
}
BENCHMARK(BM_Blit1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Text10000(benchmark::State& state) {
  setup();
  const char* text = "Ranked result page 12";
  int n = int(std::strlen(text));
  std::vector<uint32_t> plain(size_t(kW) * kH);
  double op = 0, floor = 0;
  for (auto _ : state) {
    GUIbeginpaint(0);
    GUIsetfont(3, 16, 0, 0);
    GUIsettextcolor(1, 9);
    int w = GUItextwidth(text, n), h = GUIlineheight();
    auto a = clk::now();
    for (int i = 0; i < 10000; ++i) GUItextout((i * 37) % (kW - w), (i * 13) % (kH - h), 0, 0, text, n, 1);
    auto b = clk::now();
    GUIendpaint();
    for (int i = 0; i < 10000; ++i) {
      uint32_t* p = plain.data() + size_t((i * 13) % (kH - h)) * kW + (i * 37) % (kW - w);
      for (int y = 0; y < h; ++y) std::memset(p + size_t(y) * kW, i & 255, size_t(w) * 4);
      benchmark::ClobberMemory();
    }
    auto c = clk::now();
    op += seconds(a, b);
    floor += seconds(b, c);
    state.SetIterationTime(seconds(a, b));
  }
  report(state, op, floor);
}
BENCHMARK(BM_Text10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
