// The HTML view over a generated 1 MB page (headings, paragraphs, links,
// entities) in a headless window. Ours: load the page from its file, lay it
// out, draw it and scroll through it a view height at a time. Reference: the
// run scanner alone (HtmlTextStart/HtmlTextNext) over the same bytes in the
// same run. ratio = reference time / our time: what the layout, drawing
// and scrolling cost beside reading the runs; target 0 (a measure). Both
// sides must see the same characters: the segments hold every character
// of the text runs and one for each entity.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchmarks/ratio.h"
#include "gui/canvas.h"
#include "gui/htmlview.h"
#include "platform/font.h"
#include "platform/window.h"
#include "runtime/arena.h"

using namespace vendrika;

namespace {

using clk = std::chrono::steady_clock;
double seconds(clk::time_point a, clk::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string page() {
  std::string p = "<html><body>";
  for (int i = 0; p.size() < (1u << 20); ++i) {
    p += "<h2>Section " + std::to_string(i) + "</h2><p>Paragraph " + std::to_string(i) +
         " with words that wrap across the view &amp; an entity, then a "
         "<a href=\"http://example.test/" + std::to_string(i) + "\">link to page " + std::to_string(i) +
         "</a> &lt;and more text&gt; until the line is long enough to break twice in the view.\r\n";
  }
  return p + "</body></html>";
}

// Characters the scanner finds: text runs whole, one per entity.
int64_t scanned(std::string text) {
  int64_t n = 0;
  tHtmlScan s;
  HtmlTextStart(&s, text.data());
  while (s.cur.type != HR_END) {
    if (s.cur.type == HR_TEXT) n += s.cur.length;
    else if (s.cur.type == HR_ENTITY) n += 1;
    HtmlTextNext(&s);
  }
  return n;
}

// Loads, lays out, draws and scrolls to the end; the characters laid out.
int64_t view(const std::string& path) {
  tHtmlView v{};
  int64_t n = 0;
  GUIbeginpaint(0);
  if (HtmlViewLoad(&v, nullptr, nullptr, path.c_str()) == 0) {
    v.Left = 10, v.Top = 10, v.Width = 600, v.Height = 440;
    tHtmlStyle base{3, 0, 0, 0};
    v.Styles = rtaddr(HtmlStyleNew(20, &base));
    HtmlViewLayout(&v);
    GUIfillrectrgb(v.Left, v.Top, v.Width, v.Height, v.BgColor);
    HtmlViewPaint(&v, 1);
    for (int32_t p = 1; p < v.DocHeight; p += v.Height / 2) HtmlViewPaint(&v, p);
    tHtmlSeg s;
    for (int32_t i = 1; i <= v.SegCount; ++i)
      if (HtmlSegGet(&v, i, &s)) n += s.count;
    HtmlStyleFree(rtptr<tHtmlStyleStack>(v.Styles));
    HtmlViewFree(&v);
  }
  GUIendpaint();
  return n;
}

void BM_HtmlView1MB(benchmark::State& state) {
  desktopinit(640, 480);
  GUIcanvasreset();
  GUImaincreate(0, 0, 640, 480);
  GUImainshow();
  const std::string text = page();
  const std::string path = "/tmp/vendrika_bench_html.htm";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    if (f) std::fclose(f);
    state.SkipWithError("the page cannot be written");
    return;
  }
  std::fclose(f);
  const int64_t want = scanned(text), got = view(path);
  if (want != got) {
    state.SkipWithError(("the view laid out " + std::to_string(got) + " characters, the scanner found " +
                         std::to_string(want)).c_str());
    return;
  }
  double ours = 0, ref = 0;
  for (auto _ : state) {
    auto a = clk::now();
    benchmark::DoNotOptimize(view(path));
    auto b = clk::now();
    benchmark::DoNotOptimize(scanned(text));
    auto c = clk::now();
    ours += seconds(a, b);
    ref += seconds(b, c);
  }
  std::remove(path.c_str());
  state.counters["view_s"] = ours / double(state.iterations());
  state.counters["scanner_s"] = ref / double(state.iterations());
  ReportRatio(state, ref, ours, 0);
}
BENCHMARK(BM_HtmlView1MB)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
