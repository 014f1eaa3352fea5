// SORT of a set of 100000 members against std::sort of the same keys. Ours:
// a headless session runs "sort s by x", x a real variable over s holding a
// permutation of distinct whole numbers; SORT reorders s's selection list by
// x (the statement decoded, the variable resolved, the Shell sort over the
// keys in the data area). Reference: std::sort of the members 1..100000 by
// the same float keys. The selection list is put back to 1..100000 before
// each side, outside the timing. Both must give the same order (checked
// once, outside the timing). No target: the statement's sort is measured
// against the library's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>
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

}  // namespace
}  // namespace vendrika
