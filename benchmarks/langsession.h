// A headless session of the shipped language for the benchmarks that time
// programs: lines typed into it, a procedure run and timed, a value read.
#pragma once

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "runtime/outline.h"

namespace vendrika::bench {

using clk = std::chrono::steady_clock;

struct Session {
  tHeadless h;
  bool ok = false;
  explicit Session(int32_t words) {
    // The description is built next to the benchmarks' folder.
    std::string why, pak = kPakName;
    std::error_code ec;
    auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / kPakName;
    if (!ec && std::filesystem::exists(built, ec)) pak = built.string();
    if (!langload(&why, pak.c_str())) return;
    outhooks.windowtext = outhooks.consoletext = [](const char*, int32_t) {};
    outhooks.windownewline = outhooks.consolenewline = [] {};
    ok = headlesscreate(h, words, 65536, words);
  }
  ~Session() {
    if (h.ok) headlessfree(h);
    outhooks = tOutHooks{};
    langfree();
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& t : text) {
      h.work.msgno = 0;
      headlesstype(t);
    }
  }
  float real(const char* name) {
    int32_t e = findsymbol(namecodeof(name, int32_t(std::char_traits<char>::length(name)), nullptr), kClsVariable);
    return e > 0 ? std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3))) : -1.0f;
  }
  // Types the line and times it, in nanoseconds.
  double time(const std::string& line) {
    auto t0 = clk::now();
    lines({line});
    return std::chrono::duration<double, std::nano>(clk::now() - t0).count();
  }
  // Runs the two procedures, each from t = 0, once a benchmark iteration;
  // their times in nanoseconds. First both must leave the same total t (and
  // `want` when it is not 0); else the run is marked skipped and false.
  bool race(benchmark::State& st, const char* ours, const char* ref, float want, double* tours, double* tref) {
    lines({"t = 0", ours});
    float a = real("t");
    lines({"t = 0", ref});
    float b = real("t");
    if (a != b || a <= 0 || (want != 0 && a != want)) {
      st.SkipWithError("the two sides do not give the same total");
      return false;
    }
    *tours = *tref = 0;
    for (auto _ : st) {
      lines({"t = 0"});
      *tours += time(ours);
      lines({"t = 0"});
      *tref += time(ref);
    }
    return true;
  }
};

}  // namespace vendrika::bench
