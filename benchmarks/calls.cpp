// What a procedure call costs now that each activation keeps its own
// parameters and locals. Both sides make 400,000 activations of one
// procedure (three parameters, a local), two a pass of a DO loop, compiled
// from the shipped language: "ours" makes them as two plain calls (the
// procedure is not active, so nothing is saved: the common call), the
// reference as one call that enters the procedure again from within (the
// re-entry saves the parameters and locals and gives them back). ratio =
// reference time / our time: how much dearer the recursive pair is than
// the plain pair; target 0 (no bound: it is a measure). Both must leave the
// same total.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchmarks/langsession.h"

namespace vendrika {
namespace {

constexpr int32_t kCalls = 200000;

void ProcedureCalls(benchmark::State& st) {
  bench::Session s(kCalls + 100000);
  if (!s.ok) {
    st.SkipWithError("no language description or no memory for the session");
    return;
  }
  s.lines({"sets", "s " + std::to_string(kCalls), "end", "variables", "t", "one", "z", "end",
           // Adds 1 to b; with d above 0 it calls itself once more.
           "procedure step (a, b, d)", "local", "c", "end", "c = a + 1", "b = b + c - 1",
           "if d > 0", "d = 0", "call step (a, b, d)", "end", "end",
           // Two activations a pass: two plain calls, or one call that
           // enters the procedure again.
           "procedure plain", "do s", "z = 0", "call step (one, t, z)", "z = 0", "call step (one, t, z)", "end", "end",
           "procedure nested", "do s", "z = 1", "call step (one, t, z)", "end", "end", "one = 1"});
  double ours = 0, ref = 0;
  if (!s.race(st, "plain", "nested", 2.0f * kCalls, &ours, &ref)) return;
  double n = double(st.iterations()) * 2.0 * kCalls;
  st.counters["plain_ns"] = ours / n;
  st.counters["reentered_ns"] = ref / n;
  st.counters["ratio"] = ours > 0 ? ref / ours : 0;
  st.counters["target"] = 0;
}
BENCHMARK(ProcedureCalls)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
