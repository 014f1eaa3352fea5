// A printed WRITE TABLE of a 300 x 60 variable with a total row and column,
// against a plain loop summing the same cells. Ours: a headless session
// runs "write table v total", which writes every page of the table (row
// labels, column headings, each cell and each total formatted into the
// output line, the lines sent to an output hook that drops them).
// Reference: a C++ loop over the variable's 18000 values that sums each row
// and each column and the grand total. Both must give the same totals
// (checked once, outside the timing: the reference's first column total and
// its first and last row totals must stand in the printed table, written
// with thousands separators as the default number format has them). No
// target: formatting and paging are measured against the bare arithmetic.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "benchmarks/langsession.h"
#include "benchmarks/ratio.h"

namespace vendrika {
namespace {

constexpr int kRows = 300, kCols = 60;
std::string printed;

std::string withcommas(int64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

double reference(const float* v, std::vector<double>& rows, std::vector<double>& cols) {
  double total = 0;
  rows.assign(kRows, 0);
  cols.assign(kCols, 0);
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      double x = v[c * kRows + r];
      rows[size_t(r)] += x;
      cols[size_t(c)] += x;
      total += x;
    }
  return total;
}

void PrintedTable(benchmark::State& st) {
  bench::Session s(1 << 16);
  if (!s.ok) {
    st.SkipWithError("no session");
    return;
  }
  s.lines({"sets", "r " + std::to_string(kRows), "c " + std::to_string(kCols), "end", "variables",
           "v (r, c) = (1, 18000)", "end", "select pfn 1600", "select heading=off"});
  // Wide enough cells that no total overflows its field.
  const std::string stmt = "write table v total widths (8, 14)";
  int32_t e = findsymbol(namecodeof("v", 1, nullptr), kClsVariable);
  if (e <= 0) {
    st.SkipWithError("no variable");
    return;
  }
  const float* v = reinterpret_cast<const float*>(s.h.work.dataarea.word(s.h.work.dictionary.at(e + 3)));
  std::vector<double> rows, cols;
  reference(v, rows, cols);
  printed.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { printed.append(t, size_t(n)); };
  s.lines({stmt});
  outhooks.windowtext = [](const char*, int32_t) {};
  for (double t : {cols[0], rows[0], rows[kRows - 1]}) {
    std::string cell(1, ' ');
    cell += withcommas(int64_t(t));
    cell += ' ';
    if (s.h.work.msgno == 0 && printed.find(cell) != std::string::npos) continue;
    st.SkipWithError("the printed table does not hold the reference's totals");
    return;
  }
  double ours = 0, ref = 0;
  for (auto _ : st) {
    ours += s.time(stmt);
    auto t0 = bench::clk::now();
    double t = reference(v, rows, cols);
    benchmark::DoNotOptimize(t);
    ref += std::chrono::duration<double, std::nano>(bench::clk::now() - t0).count();
  }
  ReportRatio(st, ref, ours, 0);
}
BENCHMARK(PrintedTable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
