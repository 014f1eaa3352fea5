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

#include <string>
#include <vector>

#include "benchmarks/langsession.h"
#include "compiler/compstate.h"

namespace vendrika {
namespace {

constexpr int32_t kValues = 1000000;

std::vector<std::string> walk(const char* name) {
  return {std::string("procedure ") + name, "i = 0", "do s", "i = i + 1", "t = t + v(i)", "end", "end"};
}

void SubscriptCheck(benchmark::State& st) {
  bench::Session s(kValues + 200000);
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
  double ours = 0, ref = 0;
  if (!s.race(st, "checked", "unchecked", 0, &ours, &ref)) return;
  double n = double(st.iterations()) * kValues;
  st.counters["checked_ns"] = ours / n;
  st.counters["unchecked_ns"] = ref / n;
  st.counters["ratio"] = ours > 0 ? ref / ours : 0;
  st.counters["target"] = 0.85;
}
BENCHMARK(SubscriptCheck)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
