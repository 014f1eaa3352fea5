// READ of 100000 numbers from a program file against strtod over the same
// bytes. Ours: a headless session runs the file "read x" followed by 10000
// lines of ten numbers each, reading them into the real variable x of
// 100000 elements (fields split, each read by the number reader and stored
// in its element, a line at a time through the statement input). Reference:
// strtod over the same lines into a vector of floats. Both must give the same
// 100000 values (checked once, outside the timing). No target: the
// interpreter's line and element walk is measured against the bare reader.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/ratio.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

constexpr int kValues = 100000, kPerLine = 10;

std::string numbers() {
  std::string text;
  uint32_t x = 12345;
  char buf[32];
  for (int k = 0; k < kValues; ++k) {
    x = x * 1103515245u + 12345u;
    std::snprintf(buf, sizeof buf, "%d.%02d", int(x % 100000) - 50000, int((x >> 8) % 100));
    text += buf;
    text += (k + 1) % kPerLine == 0 ? '\n' : ' ';
  }
  return text;
}

std::vector<float> reference(const std::string& text) {
  std::vector<float> v;
  v.reserve(kValues);
  const char* p = text.c_str();
  for (char* end = nullptr;; p = end) {
    double d = std::strtod(p, &end);
    if (end == p) break;
    v.push_back(float(d));
  }
  return v;
}

using clk = std::chrono::steady_clock;

void ReadValues(benchmark::State& st) {
  std::string why;
  if (!langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) {
    st.SkipWithError(why.c_str());
    return;
  }
  outhooks.windowtext = [](const char*, int32_t) {};
  outhooks.windownewline = [] {};
  outhooks.consoletext = outhooks.windowtext;
  outhooks.consolenewline = outhooks.windownewline;
  tHeadless h;
  if (!headlesscreate(h, 2 * kValues, 16384, 2 * kValues)) {
    st.SkipWithError("no session");
    return;
  }
  installfilehooks();
  h.work.outstream = kOutStdout;
  std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string decl = dir + "/vdk-readvalues-decl.klv", prog = dir + "/vdk-readvalues.klv";
  std::ofstream(decl) << "sets\n  s " << kValues << "\nend\nvariables\n  x (s)\nend\n";
  std::string text = numbers();
  std::ofstream(prog) << "read x\n" << text;
  headlessrunfile(decl);
  int32_t e = findsymbol(namecodeof("x", 1, nullptr), kClsVariable);
  std::vector<float> want = reference(text);
  // Once: both sides read the same values.
  headlessrunfile(prog);
  size_t differ = want.size() == size_t(kValues) ? 0 : 1;
  for (int k = 0; e > 0 && k < kValues && k < int(want.size()); ++k)
    differ += std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3) + k)) != want[size_t(k)];
  if (e <= 0 || differ) {
    st.SkipWithError(("values differ: " + std::to_string(differ)).c_str());
  } else {
    double ours = 1e300, ref = 1e300;
    for (auto _ : st) {
      auto t0 = clk::now();
      headlessrunfile(prog);
      auto t1 = clk::now();
      benchmark::DoNotOptimize(reference(text));
      auto t2 = clk::now();
      ours = std::min(ours, std::chrono::duration<double, std::nano>(t1 - t0).count());
      ref = std::min(ref, std::chrono::duration<double, std::nano>(t2 - t1).count());
    }
    st.counters["read_ns_per_value"] = ours / kValues;
    st.counters["strtod_ns_per_value"] = ref / kValues;
    ReportRatio(st, ref, ours, 0);
  }
  headlessfree(h);
  outhooks = tOutHooks{};
  langfree();
  std::remove(decl.c_str());
  std::remove(prog.c_str());
}
BENCHMARK(ReadValues)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
