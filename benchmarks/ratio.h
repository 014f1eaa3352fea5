// What every comparison benchmark reports: the counters `ratio` (reference
// time / our time, higher is better) and `target` (the least acceptable
// ratio, 0 when there is none), and a label saying whether the target is met.
// ./bench ends with a table of them.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace vendrika {

inline void ReportRatio(benchmark::State& st, double reference, double ours, double target,
                        const std::string& note = "") {
  double ratio = ours > 0 ? reference / ours : 0;
  st.counters["ratio"] = ratio;
  st.counters["target"] = target;
  std::string label = target == 0 ? "no target" : ratio >= target ? "target met" : "target NOT met";
  st.SetLabel(note.empty() ? label : label + ", " + note);
}

}  // namespace vendrika
