// Paging a text view: a list of 32767 packed lines (the most a list holds)
// shown in a 24-row window of a console that draws nothing, paged with Page
// Down to its end and with Page Up back to its start. Ours: the pick list,
// one event a call, drawing each page into the screen buffer through its
// line source. Reference: a plain walk that unpacks the same records page by
// page, forward and back, into a buffer of the same rows. ratio = reference
// time / our time; target 0 (a measure of what the pick list's drawing and
// seeking add). Both must have shown the same first line at the end and the
// same number of pages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "benchmarks/langsession.h"
#include "benchmarks/ratio.h"
#include "interp/cmdstate.h"
#include "textui/menus.h"
#include "textui/textwin.h"

namespace vendrika {
namespace {

constexpr int32_t kLines = 32767, kRows = 24;

std::vector<uint8_t> packedlist() {
  std::vector<uint8_t> l{0, uint8_t(kLines & 255), uint8_t(kLines >> 8)};
  for (int32_t i = 1; i <= kLines; ++i) {
    std::string t = "line " + std::to_string(i) + " of the view, with ----- a run";
    l.push_back(uint8_t(t.size()));
    l.push_back(2);
    l.insert(l.end(), t.begin(), t.end());
    l.push_back(uint8_t(t.size()));
  }
  return l;
}

// Pages the list with the pick list; the pages shown and the first line at the end.
int32_t viewpages(const std::vector<uint8_t>& list, tTextWin& win, std::string* first) {
  tMenuLineSource src(list.data(), list.data() + list.size());
  int32_t result = 0, pages = 1;
  exprstate().resumestate = 0;
  picklist(win, 0, src, nullptr, nullptr, &result);
  const tPickList& p = sessionstate().picklist;
  for (int32_t dir : {24, 23}) {
    for (int32_t guard = 0; guard < kLines; ++guard) {
      int32_t top = p.top;
      inputstate().event = dir * 256;
      tMenuLineSource again(list.data(), list.data() + list.size());
      picklist(win, 0, again, nullptr, nullptr, &result);
      if (p.top == top) break;
      ++pages;
    }
  }
  src.line(p.top);
  src.line(0);
  *first = std::string(reinterpret_cast<const char*>(src.text() + 1), src.text()[0]);
  inputstate().event = 17 * 256;
  picklist(win, 0, src, nullptr, nullptr, &result);
  return pages;
}

// The same pages by a plain walk over the records.
int32_t walkpages(const std::vector<uint8_t>& list, std::string* first) {
  const uint8_t* end = list.data() + list.size();
  std::vector<const uint8_t*> at;
  for (const uint8_t* p = list.data() + 3; p && p < end; p = skipline(p, end)) at.push_back(p);
  std::vector<std::string> rows(kRows);
  uint8_t buf[256];
  int32_t pages = 0;
  auto show = [&](int32_t top) {
    for (int32_t k = 0; k < kRows && top + k < int32_t(at.size()); ++k) {
      unpackline(at[size_t(top + k)], end, buf);
      rows[size_t(k)].assign(reinterpret_cast<const char*>(buf + 1), buf[0]);
    }
    ++pages;
  };
  int32_t top = 0, last = int32_t(at.size()) - kRows;
  show(top);
  while (top < last) show(top = std::min(top + kRows, last));
  while (top > 0) show(top = std::max(0, top - kRows));
  *first = rows[0];
  return pages;
}

void PickListPaging(benchmark::State& st) {
  bench::Session s(65536);
  if (!s.ok) {
    st.SkipWithError("no language description or no memory for the session");
    return;
  }
  tConsole c;
  if (!consoleinit(c)) {
    st.SkipWithError("no memory for the console");
    return;
  }
  c.ttyquiet = 1;
  curconsole = &c;
  std::vector<uint8_t> list = packedlist();
  tTextWin win = c.consolewin;
  win.bottom = uint8_t(win.top + kRows);  // 24 rows and the status row
  std::string a, b;
  int32_t pa = viewpages(list, win, &a), pb = walkpages(list, &b);
  if (a != b || pa != pb || a.empty()) {
    st.SkipWithError(("the two sides differ: '" + a + "' after " + std::to_string(pa) + " pages, '" + b + "' after " +
                      std::to_string(pb))
                         .c_str());
    curconsole = nullptr;
    consolefree(c);
    return;
  }
  double ours = 0, ref = 0;
  for (auto _ : st) {
    auto t0 = bench::clk::now();
    viewpages(list, win, &a);
    auto t1 = bench::clk::now();
    walkpages(list, &b);
    auto t2 = bench::clk::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    ref += std::chrono::duration<double>(t2 - t1).count();
  }
  ReportRatio(st, ref, ours, 0, std::to_string(pa) + " pages");
  curconsole = nullptr;
  consolefree(c);
}
BENCHMARK(PickListPaging)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
