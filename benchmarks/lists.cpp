// A line list over 1,000,000 item lines against the floor of drawing the
// same rows from a plain array, in the same run (ratio = floor time / list
// time, higher is better; no targets).
//
// Our side: a 40-row list (widget kind 4) over a stream of an item list of
// a memory store, committed at line 1, driven by its keys and bar callback:
// 10,000 one-row steps (Down on the last row: the pixels move and one row is
// read and drawn), 10,000 pages (Page Down) and 1000 jumps to random rows
// (a bar move: the page is repainted). Every row is read from the stream,
// which is put back on the committed line after each pass.
// The floor: for every row the list painted, the same band filled
// (GUIfillrect) and the same text drawn (GUItextout) from a plain array of
// strings, with no stream and no pixel moves.
// Once, outside the timing, a jump's pixels are checked against the floor
// drawing the same 40 rows.
//
// RebuildVsRead: entering multiple selection over 1,000,000 marked item
// lines (each line read once for its mark) against reading the same lines
// once through the stream; both count the same marks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/ratio.h"
#include "gui/canvas.h"
#include "gui/linelist.h"
#include "gui/screen.h"
#include "gui/widgets.h"
#include "gui/wndproc.h"
#include "interp/strm.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "store/store.h"

using namespace vendrika;

namespace {

constexpr int32_t kLines = 1000000, kRows = 40;
constexpr int32_t kX = 10, kY = 10, kWidth = 300;
using clk = std::chrono::steady_clock;

double seconds(clk::time_point a, clk::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string text(int32_t n) { return "1 result line " + std::to_string(n); }

// One list over the item lines, built once for the run.
struct World {
  tStoreDriver* drv = nullptr;
  tStore* mem = nullptr;
  tItemList* list = nullptr;
  tStream* s = nullptr;
  uint32_t* cell = nullptr;
  tControl* owner = nullptr;
  int32_t widget = -1;
  std::vector<std::string> plain;

  World() {
    arenainit();
    desktopinit(640, 900);
    GUIcanvasreset();
    GUImaincreate(0, 0, 640, 900);
    GUImainshow();
    drv = filestorecreate(0, 0);
    mem = storecreate(nullptr, drv, 0);
    list = listcreate(mem, 0);
    plain.reserve(kLines);
    for (int32_t n = 1; n <= kLines; ++n) {
      plain.push_back(text(n));
      listinsert(list, plain.back().data(), uint32_t(plain.back().size()), nullptr);
    }
    s = strmopenfile(list, "L", 0, 0);
    strmseek(s, 0, 1);
    cell = static_cast<uint32_t*>(getmem(4));
    *cell = rtaddr(s);
    owner = static_cast<tControl*>(getmem(sizeof(tControl)));
    std::memset(static_cast<void*>(owner), 0, sizeof(tControl));
    owner->left = kX, owner->top = kY, owner->right = kX + kWidth - 1, owner->bottom = 860;
    owner->dataref = int32_t(rtaddr(cell));
  }
  tListWidget* L() { return static_cast<tListWidget*>(GUIwidget(widget)); }
  // A fresh 40-row list committed at line 1.
  void make() {
    if (widget >= 0) GUIwidgetfree(widget);
    strmseek(s, 0, 1);
    widget = GUIwidgetcreate(kX, kY, kWidth, 100, 4, owner);
    GUIbeginpaint(0);
    GUIwidgetfont(widget, 0, 0, 0);
    GUIendpaint();
    tListWidget* l = L();
    l->Height = kRows * l->RowHeight;
    l->Bottom = l->Y + l->Height - 1;
    GUIwidgetselect(widget);
    GUIwlistlayout();
    l->CurRow = 1;
  }
};

World& world() {
  static World w;
  return w;
}

int32_t key(int32_t code) {
  wndwords.keycode = code;
  return GUIwidgetkey(world().widget);
}

// A jump to row r, as the bar's callback makes it.
void jump(int32_t r) {
  World& w = world();
  tListWidget* l = w.L();
  GUIwidgetselect(w.widget);
  GUIsetfont(l->FontFamily, l->FontHeight, l->FontWeight, 0);
  GUIwidgetbegin();
  int32_t d = l->TopRow - r;
  l->TopRow = r;
  GUIwlistscrollby(d);
  GUIwidgetend();
}

// The floor: n rows drawn from the plain array, cycling over the page.
void floorrows(int64_t n, int32_t top) {
  World& w = world();
  tListWidget* l = w.L();
  GUIsetfont(l->FontFamily, l->FontHeight, l->FontWeight, 0);
  for (int64_t i = 0; i < n; ++i) {
    int32_t row = int32_t(i % kRows), line = (top + row - 1) % kLines;
    int32_t y = l->Y + row * l->RowHeight;
    GUIsettextcolor(l->Foreground, l->Background);
    GUIfillrect(l->X, y, l->Right - l->X + 1, l->RowHeight, l->Background);
    const std::string& t = w.plain[size_t(line)];
    GUItextout(l->X + 2, y, l->Right - l->X + 1 - 2, l->RowHeight, t.data(), int32_t(t.size()), l->Align);
  }
}

std::vector<uint32_t> snapshot() {
  tListWidget* l = world().L();
  std::vector<uint32_t> v;
  prect r = pwscreenrect(GUImainhwnd());
  for (int32_t y = l->Y; y <= l->Bottom; ++y)
    for (int32_t x = l->X; x <= l->Right; ++x) v.push_back(desktoppixels()[(r.top + y) * desktopwidth() + r.left + x]);
  return v;
}

// Checks once that a jump draws what the floor draws.
bool samepixels() {
  World& w = world();
  w.make();
  GUIbeginpaint(0);
  jump(500000);
  GUIendpaint();
  std::vector<uint32_t> ours = snapshot();
  GUIbeginpaint(0);
  floorrows(kRows, 500000);
  GUIendpaint();
  return ours == snapshot() && w.s[13] == 1;
}

// Runs work on our side and the floor for the rows ours painted.
template <typename F>
void compare(benchmark::State& state, F work) {
  World& w = world();
  if (!samepixels()) {
    state.SkipWithError("the list and the floor drew different pixels, or the committed line moved");
    return;
  }
  double ours = 0, floor = 0;
  for (auto _ : state) {
    w.make();
    lineliststats = {};
    GUIbeginpaint(0);
    auto a = clk::now();
    work();
    auto b = clk::now();
    floorrows(lineliststats.rowspainted, 1);
    auto c = clk::now();
    GUIendpaint();
    ours += seconds(a, b);
    floor += seconds(b, c);
    state.SetIterationTime(seconds(a, b));
    state.counters["rows_painted"] = double(lineliststats.rowspainted);
  }
  state.counters["list_s"] = ours;
  state.counters["floor_s"] = floor;
  ReportRatio(state, floor, ours, 0);
}

void BM_OneRowSteps(benchmark::State& state) {
  compare(state, [] {
    world().L()->CurRow = kRows;
    for (int32_t i = 0; i < 10000; ++i) key(180);
  });
}
BENCHMARK(BM_OneRowSteps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Pages(benchmark::State& state) {
  compare(state, [] {
    for (int32_t i = 0; i < 10000; ++i) key(185);
  });
}
BENCHMARK(BM_Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BarJumps(benchmark::State& state) {
  std::mt19937 rnd(7);
  std::vector<int32_t> rows(1000);
  for (int32_t& r : rows) r = int32_t(rnd() % uint32_t(kLines - kRows)) + 1;
  compare(state, [&] {
    for (int32_t r : rows) jump(r);
  });
}
BENCHMARK(BM_BarJumps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildVsRead(benchmark::State& state) {
  World& w = world();
  double ours = 0, ref = 0;
  int32_t marked = 0, read = 0;
  for (auto _ : state) {
    w.make();
    auto a = clk::now();
    GUIwidgetmultisel(w.widget, rtaddr(w.cell));
    auto b = clk::now();
    marked = w.L()->LineCount;
    read = 0;
    int32_t saved = w.s[13];
    for (int32_t k = 1; k <= kLines; ++k) {
      if (strmseek(w.s, 0, k) != 0) break;
      int32_t len = 0;
      const char* t = strmline(w.s, &len);
      read += t && len > 0 && (t[0] == '1' || t[0] == '2');
    }
    strmseek(w.s, 0, saved);
    auto c = clk::now();
    ours += seconds(a, b);
    ref += seconds(b, c);
    state.SetIterationTime(seconds(a, b));
  }
  if (marked != read) state.SkipWithError("the rebuild and the plain read counted different marks");
  state.counters["rebuild_s"] = ours;
  state.counters["read_s"] = ref;
  ReportRatio(state, ref, ours, 0);
}
BENCHMARK(BM_RebuildVsRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
