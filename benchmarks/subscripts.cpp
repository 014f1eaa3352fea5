// What checking computed subscripts costs a program. Both sides are the same
// procedure, compiled from the shipped language and run by the command loop
// of a headless session: a DO loop over a set of 1,000,000 members that adds
// v(i) for a counted i to a total, v a variable of 1,000,000 values. "ours"
// is compiled as every program is, with each computed subscript checked
// against its dimension when it runs; the reference is compiled with that
// check left out. ratio = reference time / our time (1 means the check is
// free); target 0.85, the check being one more operation of the machine
// among the twenty or so that a pass runs. Both sides must leave the same
// total.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

using clk = std::chrono::steady_clock;
constexpr int32_t kValues = 1000000;

struct Session {
  tHeadless h;
  bool ok = false;
  Session() {
    // The description is built next to the benchmarks' folder.
    std::string why, pak = kPakName;
    std::error_code ec;
    auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / kPakName;
    if (!ec && std::filesystem::exists(built, ec)) pak = built.string();
    if (!langload(&why, pak.c_str())) return;
    outhooks.windowtext = outhooks.consoletext = [](const char*, int32_t) {};
    outhooks.windownewline = outhooks.consolenewline = [] {};
    ok = headlesscreate(h, kValues + 200000, 65536, kValues + 200000);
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
  float total() {
    int32_t e = findsymbol(namecodeof("t", 1, nullptr), kClsVariable);
    return e > 0 ? std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3))) : -1.0f;
  }
  // Runs the procedure once; the time in nanoseconds.
  double run(const char* name) {
    lines({"t = 0"});
    auto t0 = clk::now();
    lines({name});
    return std::chrono::duration<double, std::nano>(clk::now() - t0).count();
  }
};

std::vector<std::string> walk(const char* name) {
  return {std::string("procedure ") + name, "i = 0", "do s", "i = i + 1", "t = t + v(i)", "end", "end"};
}

void SubscriptCheck(benchmark::State& st) {
  Session s;
  if (!s.ok) {
    st.SkipWithError("no language description or no memory for the session");
    return;
  }
  s.lines({"sets", "s " + std::to_string(kValues), "end", "variables", "v (s) = (1, 3)", "i integer", "t",
           "end"});
  s.lines(walk("checked"));
  s.h.comp.checkcomputed = 0;
  s.lines(walk("unchecked"));
  s.h.comp.checkcomputed = 1;
  // Both must add the same values (v runs 1 to 3 in a ramp).
  s.run("checked");
  float a = s.total();
  s.run("unchecked");
  float b = s.total();
  if (a != b || a <= 0) {
    st.SkipWithError("the two sides do not give the same total");
    return;
  }
  double ours = 0, ref = 0;
  for (auto _ : st) {
    ours += s.run("checked");
    ref += s.run("unchecked");
  }
  double n = double(st.iterations()) * kValues;
  st.counters["checked_ns"] = ours / n;
  st.counters["unchecked_ns"] = ref / n;
  st.counters["ratio"] = ours > 0 ? ref / ours : 0;
  st.counters["target"] = 0.85;
}
BENCHMARK(SubscriptCheck)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
