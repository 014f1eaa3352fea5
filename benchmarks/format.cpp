// fmtnumber and rdnumber against the C library on the same values in the
// same run.
// - FormatNumbers: ours formats each value in the plain fixed form with two
//   decimals (fmtnumber); the reference is snprintf "%.2f". Exact halves are
//   left out of the inputs: we round them away from zero, the C library to
//   even.
// - ReadNumbers: ours reads each "%.2f" text back (rdnumber); the reference
//   is strtod.
// Both check once, outside the timed loop, that the two sides give the same
// text or the same value for every input. ratio = reference time / our time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/format.h"

namespace vendrika {
namespace {

// True when x lies exactly halfway between two multiples of 0.01.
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

using clk = std::chrono::steady_clock;

void FormatNumbers(benchmark::State& st) {
  auto v = values();
  tNumFormat f;
  f.decimals = 2;
  f.flags = 0;  // plain fixed form, like %.2f
  fmtsetcurrent(&f);
  char buf[FMTNUMMAX], ref[FMTNUMMAX];
  for (double x : v) {
    fmtnumber(buf, x);
    std::snprintf(ref, sizeof ref, "%.2f", x);
    if (std::strcmp(buf, ref) != 0) {
      st.SkipWithError((std::string("fmtnumber gives ") + buf + ", snprintf " + ref).c_str());
      fmtsetcurrent(nullptr);
      return;
    }
  }
  double ours = 0, theirs = 0;
  for (auto _ : st) {
    auto t0 = clk::now();
    for (double x : v) benchmark::DoNotOptimize(fmtnumber(buf, x));
    auto t1 = clk::now();
    for (double x : v) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.2f", x));
    auto t2 = clk::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    theirs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  fmtsetcurrent(nullptr);
  double n = double(st.iterations()) * double(v.size());
  st.counters["fmtnumber_ns"] = ours / n;
  st.counters["snprintf_ns"] = theirs / n;
  st.counters["ratio"] = ours > 0 ? theirs / ours : 0;
  st.counters["target"] = 0.5;
}
BENCHMARK(FormatNumbers);

void ReadNumbers(benchmark::State& st) {
  auto v = values();
  std::vector<std::string> texts;
  for (double x : v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", x);
    texts.push_back(b);
  }
  tNumFormat f;
  fmtsetcurrent(&f);
  for (auto& t : texts) {
    if (rdnumber(t.c_str(), int(t.size())) != std::strtod(t.c_str(), nullptr)) {
      st.SkipWithError(("rdnumber and strtod differ on " + t).c_str());
      fmtsetcurrent(nullptr);
      return;
    }
  }
  double ours = 0, theirs = 0;
  for (auto _ : st) {
    auto t0 = clk::now();
    for (auto& t : texts) benchmark::DoNotOptimize(rdnumber(t.c_str(), int(t.size())));
    auto t1 = clk::now();
    for (auto& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
    auto t2 = clk::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    theirs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  fmtsetcurrent(nullptr);
  double n = double(st.iterations()) * double(texts.size());
  st.counters["rdnumber_ns"] = ours / n;
  st.counters["strtod_ns"] = theirs / n;
  st.counters["ratio"] = ours > 0 ? theirs / ours : 0;
  st.counters["target"] = 0.5;
}
BENCHMARK(ReadNumbers);

}  // namespace
}  // namespace vendrika
