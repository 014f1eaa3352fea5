// fmtnumber and rdnumber against the C library (snprintf and strtod) on the
// same values in the same run. The counters give the time per value of each
// and their ratio (ours / the library's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/format.h"

namespace vendrika {
namespace {

std::vector<double> values() {
  std::vector<double> v;
  uint32_t x = 12345;
  for (int i = 0; i < 1000; ++i) {
    x = x * 1103515245u + 12345u;
    double m = double(x % 1000000) / 100.0;  // 0 .. 10000 with two decimals
    int scale = int(x >> 24) % 7 - 3;        // spread over magnitudes
    double s = 1;
    for (int k = 0; k < (scale < 0 ? -scale : scale); ++k) s *= 10;
    v.push_back((i % 3 == 0 ? -1 : 1) * (scale < 0 ? m / s : m * s));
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
  char buf[FMTNUMMAX];
  double ours = 0, ref = 0;
  for (auto _ : st) {
    auto t0 = clk::now();
    for (double x : v) benchmark::DoNotOptimize(fmtnumber(buf, x));
    auto t1 = clk::now();
    for (double x : v) benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.2f", x));
    auto t2 = clk::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    ref += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  fmtsetcurrent(nullptr);
  double n = double(st.iterations()) * double(v.size());
  st.counters["fmtnumber_ns"] = ours / n;
  st.counters["snprintf_ns"] = ref / n;
  st.counters["ratio"] = ref > 0 ? ours / ref : 0;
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
  double ours = 0, ref = 0;
  for (auto _ : st) {
    auto t0 = clk::now();
    for (auto& t : texts) benchmark::DoNotOptimize(rdnumber(t.c_str(), int(t.size())));
    auto t1 = clk::now();
    for (auto& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
    auto t2 = clk::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    ref += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  fmtsetcurrent(nullptr);
  double n = double(st.iterations()) * double(texts.size());
  st.counters["rdnumber_ns"] = ours / n;
  st.counters["strtod_ns"] = ref / n;
  st.counters["ratio"] = ref > 0 ? ours / ref : 0;
}
BENCHMARK(ReadNumbers);

}  // namespace
}  // namespace vendrika
