// Two comparisons in one run.
//
// SORT of a set of 100000 members against std::sort of the same keys. Ours:
// a headless session runs "sort s by x", x a real variable over s holding a
// permutation of distinct whole numbers; SORT reorders s's selection list by
// x (the statement decoded, the variable resolved, the Shell sort over the
// keys in the data area). Reference: std::sort of the members 1..100000 by
// the same float keys. The selection list is put back to 1..100000 before
// each side, outside the timing. Both must give the same order (checked
// once, outside the timing). No target: the statement's sort is measured
// against the library's.
//
// The file sort of 200000 lines against std::stable_sort of the same line
// pointers. Ours: the statement "sort file IN by '1 6, 8 4 1' into OUT" reads
// the file whole, orders its lines by the two keys and writes them to a
// temporary file renamed over OUT. Reference: std::stable_sort of views of
// the same lines (already in memory) by the same two keys. Both must give
// the same lines in the same order (checked once, outside the timing). No
// target: the statement's file reading and writing is part of its time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "benchmarks/langsession.h"
#include "benchmarks/ratio.h"
#include "interp/operand.h"

namespace vendrika {
namespace {

constexpr int kMembers = 100000;

float key(int m) { return float((int64_t(m) * 7919) % 100003); }

void SortMembers(benchmark::State& st) {
  bench::Session ss(3 * kMembers);
  if (!ss.ok) {
    st.SkipWithError("no session");
    return;
  }
  tHeadless& h = ss.h;
  ss.lines({"sets", "s " + std::to_string(kMembers), "end", "variables", "x (s)", "end"});
  int32_t x = findsymbol(namecodeof("x", 1, nullptr), kClsVariable);
  int32_t s = findsymbol(namecodeof("s", 1, nullptr), kClsSet);
  int32_t list = s > 0 ? sellist(s) : 0;
  if (x <= 0 || list == 0 || h.work.dictionary.at(list) != kMembers) {
    st.SkipWithError("no set or variable");
    return;
  }
  for (int m = 1; m <= kMembers; ++m)
    h.work.dataarea.at(h.work.dictionary.at(x + 3) + m - 1) = std::bit_cast<int32_t>(key(m));
  auto reset = [&] {
    for (int m = 1; m <= kMembers; ++m) h.work.dictionary.at(list + m) = m;
  };
  std::vector<int32_t> ref(kMembers);
  auto refsort = [&] {
    for (int m = 1; m <= kMembers; ++m) ref[size_t(m - 1)] = m;
    std::sort(ref.begin(), ref.end(), [](int32_t a, int32_t b) { return key(a) < key(b); });
  };
  // Once: both sides give the same order.
  reset();
  ss.lines({"sort s by x"});
  refsort();
  int differ = h.work.msgno != 0;
  for (int m = 1; m <= kMembers; ++m) differ += h.work.dictionary.at(list + m) != ref[size_t(m - 1)];
  if (differ) {
    st.SkipWithError(("orders differ: " + std::to_string(differ)).c_str());
    return;
  }
  double ours = 1e300, theirs = 1e300;
  for (auto _ : st) {
    reset();
    ours = std::min(ours, ss.time("sort s by x"));
    auto t0 = bench::clk::now();
    refsort();
    benchmark::DoNotOptimize(ref.data());
    theirs = std::min(theirs, std::chrono::duration<double, std::nano>(bench::clk::now() - t0).count());
  }
  st.counters["sort_ms"] = ours / 1e6;
  st.counters["std_sort_ms"] = theirs / 1e6;
  ReportRatio(st, theirs, ours, 0);
}
BENCHMARK(SortMembers)->Unit(benchmark::kMillisecond);

constexpr int kLines = 200000;

void SortFileLines(benchmark::State& st) {
  bench::Session ss(65536);
  if (!ss.ok) {
    st.SkipWithError("no session");
    return;
  }
  auto dir = std::filesystem::temp_directory_path() / "vdk-sortfile";
  std::filesystem::create_directories(dir);
  std::string in = (dir / "in.txt").string(), out = (dir / "out.txt").string();
  std::string text;
  uint32_t x = 12345;
  char buf[64];
  for (int k = 0; k < kLines; ++k) {
    x = x * 1103515245u + 12345u;
    std::snprintf(buf, sizeof buf, "%06u %04u line %d\n", (x >> 8) % 5000, (x >> 3) % 10000, k);
    text += buf;
  }
  std::ofstream(in, std::ios::binary) << text;
  std::vector<std::string_view> ref;
  auto refsort = [&] {
    ref.clear();
    for (size_t at = 0; at < text.size();) {
      size_t lf = text.find('\n', at);
      ref.push_back(std::string_view(text).substr(at, lf - at));
      at = lf + 1;
    }
    std::stable_sort(ref.begin(), ref.end(), [](std::string_view a, std::string_view b) {
      if (int c = a.substr(0, 6).compare(b.substr(0, 6))) return c < 0;
      return b.substr(7, 4) < a.substr(7, 4);
    });
  };
  const std::string stmt = "sort file '" + in + "' by '1 6, 8 4 1' into '" + out + "'";
  // Once: both sides give the same lines.
  ss.lines({stmt});
  refsort();
  std::ifstream got(out, std::ios::binary);
  std::ostringstream b;
  b << got.rdbuf();
  std::string want;
  for (std::string_view l : ref) (want += l) += '\n';
  if (ss.h.work.msgno != 0 || b.str() != want) {
    st.SkipWithError("the sorted files differ");
  } else {
    double ours = 1e300, theirs = 1e300;
    for (auto _ : st) {
      ours = std::min(ours, ss.time(stmt));
      auto t0 = bench::clk::now();
      refsort();
      benchmark::DoNotOptimize(ref.data());
      theirs = std::min(theirs, std::chrono::duration<double, std::nano>(bench::clk::now() - t0).count());
    }
    st.counters["sortfile_ms"] = ours / 1e6;
    st.counters["stable_sort_ms"] = theirs / 1e6;
    ReportRatio(st, theirs, ours, 0);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(SortFileLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
