// fmtnumber and rdnumber against std::to_chars and std::from_chars (correctly
// rounded) on the same 1000 values in the same run (exact halves left out):
// fixed form with two decimals, and reading that text back (ratio = the
// library's time / ours, higher is better; target 0.5). The target also asks
// for identical text and values on every input: the inputs where the two
// differ are counted, and the first few are printed on the error output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "benchmarks/ratio.h"
#include "runtime/format.h"

namespace vendrika {
namespace {

// True when x lies exactly halfway between two multiples of 0.01: there the
// system rounds away from zero by design and to_chars to even, so such
// values are left out of the inputs.
bool halfcent(double x) {
  static char b[1200];
  std::snprintf(b, sizeof b, "%.1100f", x < 0 ? -x : x);
  const char* p = std::strchr(b, '.') + 3;
  if (*p != '5') return false;
  for (++p; *p; ++p)
    if (*p != '0') return false;
  return true;
}

std::vector<double> values() {
  std::vector<double> v;
  uint32_t x = 12345;
  while (v.size() < 1000) {
    x = x * 1103515245u + 12345u;
    double m = double(x % 1000000) / 100.0;  // 0 .. 10000 with two decimals
    int scale = int(x >> 24) % 7 - 3;        // spread over magnitudes
    double s = 1;
    for (int k = 0; k < (scale < 0 ? -scale : scale); ++k) s *= 10;
    double value = (v.size() % 3 == 0 ? -1 : 1) * (scale < 0 ? m / s : m * s);
    if (!halfcent(value)) v.push_back(value);
  }
  return v;
}

// The library's text of x: fixed, two decimals.
std::string libtext(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

using clk = std::chrono::steady_clock;

// Identical results are part of the target.
void report(benchmark::State& st, double reference, double ours, size_t differ) {
  st.counters["inputs_differing"] = double(differ);
  ReportRatio(st, reference, ours, 0.5);
  if (differ) st.SetLabel("target NOT met, " + std::to_string(differ) + " inputs differ");
}

// The inputs where fmtnumber (current settings) and to_chars give different
// text; the first few are printed.
size_t formatdiffer(const std::vector<double>& v) {
  char buf[FMTNUMMAX];
  size_t differ = 0;
  for (double x : v) {
    int n = fmtnumber(buf, x);
    std::string ours(buf, size_t(n)), lib = libtext(x);
    ours.erase(0, ours.find_first_not_of(' '));  // right-justified in its width
    if (ours != lib && ++differ <= 5)
      std::fprintf(stderr, "fmtnumber vs to_chars: %.17g gives %s vs %s\n", x, ours.c_str(), lib.c_str());
  }
  return differ;
}

// The texts that rdnumber and from_chars read as different values.
size_t readdiffer(const std::vector<std::string>& texts) {
  size_t differ = 0;
  for (auto& t : texts) {
    double ours = rdnumber(t.c_str(), int(t.size())), lib = 0;
    std::from_chars(t.data(), t.data() + t.size(), lib);
    if (ours != lib && ++differ <= 5)
      std::fprintf(stderr, "rdnumber vs from_chars: %s read as %.17g vs %.17g\n", t.c_str(), ours, lib);
  }
  return differ;
}

void FormatNumbers(benchmark::State& st) {
  auto v = values();
  tNumFormat f;
  f.decimals = 2;
  f.flags = 0;  // plain fixed form
  fmtsetcurrent(&f);
  char buf[FMTNUMMAX];
  static const size_t differ = formatdiffer(v);  // once: the benchmark is entered more than once
  double best = 1e300, ref = 1e300;
  char lb[64];
  for (auto _ : st) {
    auto t0 = clk::now();
    for (double x : v) benchmark::DoNotOptimize(fmtnumber(buf, x));
    auto t1 = clk::now();
    for (double x : v) benchmark::DoNotOptimize(std::to_chars(lb, lb + sizeof lb, x, std::chars_format::fixed, 2));
    auto t2 = clk::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    ref = std::min(ref, std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  fmtsetcurrent(nullptr);
  st.counters["fmtnumber_ns"] = best / double(v.size());
  st.counters["to_chars_ns"] = ref / double(v.size());
  report(st, ref, best, differ);
}
BENCHMARK(FormatNumbers);

void ReadNumbers(benchmark::State& st) {
  auto v = values();
  std::vector<std::string> texts;
  for (double x : v) texts.push_back(libtext(x));
  tNumFormat f;
  fmtsetcurrent(&f);
  static const size_t differ = readdiffer(texts);
  double best = 1e300, ref = 1e300;
  for (auto _ : st) {
    auto t0 = clk::now();
    for (auto& t : texts) benchmark::DoNotOptimize(rdnumber(t.c_str(), int(t.size())));
    auto t1 = clk::now();
    for (auto& t : texts) {
      double d = 0;
      std::from_chars(t.data(), t.data() + t.size(), d);
      benchmark::DoNotOptimize(d);
    }
    auto t2 = clk::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    ref = std::min(ref, std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  fmtsetcurrent(nullptr);
  st.counters["rdnumber_ns"] = best / double(texts.size());
  st.counters["from_chars_ns"] = ref / double(texts.size());
  report(st, ref, best, differ);
}
BENCHMARK(ReadNumbers);

}  // namespace
}  // namespace vendrika
