// The query engine scoring synthetic documents: 10 queries of 5 to 10 terms
// (AND, OR, NOT and one phrase group) evaluated under methods 1 to 3 for each
// of 100000 documents recorded word by word into the position matrix. The
// reference is a plain loop doing the least work the same scoring needs:
// counting the words per term and, for each query and method, combining the
// per-term values. Counters: documents per second of each and the ratio
// (reference time / engine time, higher is better; no target: the
// reference is a lower bound of the work, not the same scoring, so there is
// no equal result to check).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "benchmarks/ratio.h"
#include "search/queryengine.h"

namespace vendrika {
namespace {

constexpr int32_t kTerms = 200, kDocs = 100000, kWords = 40, kQueries = 10;
using clk = std::chrono::steady_clock;

struct Corpus {
  std::vector<int32_t> words;  // kDocs x kWords term ids
  std::vector<std::vector<int32_t>> programs;
  Corpus() {
    uint32_t x = 2024;
    auto rnd = [&](uint32_t n) {
      x = x * 1103515245u + 12345u;
      return (x >> 8) % n;
    };
    words.resize(size_t(kDocs) * kWords);
    // Term 1 is a phrase group over terms 2 and 3; documents draw from a skewed
    // vocabulary so that queries hit often.
    for (auto& w : words) w = 2 + int32_t(rnd(60) < 40 ? rnd(30) : rnd(kTerms - 2));
    for (int q = 0; q < kQueries; ++q) {
      int n = 5 + q % 6;
      std::vector<int32_t> p;
      for (int i = 0; i < n; ++i) {
        p.push_back(i == 0 && q % 3 == 0 ? 1 : 2 + int32_t(rnd(40)));
        if (i > 0) p.push_back(i % 3 == 0 ? Q_AND : Q_OR);
        if (i == 2 && q % 2) p.insert(p.end() - 1, Q_NOT);
      }
      p.push_back(0);
      programs.push_back(p);
    }
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

double runengine(const Corpus& c) {
  QueryEngine* e = QueryEngineCreateSized(kDocs, 5, kQueries, 1, 1, kTerms);
  QueryEngineSetup(e, kDocs, 5, kQueries, kTerms, c.programs, 1, kTerms, 1);
  int32_t phrase[2] = {2, 3};
  QueryEngineAddProximity(e, 2, Q_BEFORE, 1, 0, phrase);
  e->termcount = kTerms;
  auto t0 = clk::now();
  int64_t sum = 0;
  for (int32_t d = 0; d < kDocs; ++d) {
    QueryEngineNextDoc(e);
    const int32_t* w = &c.words[size_t(d) * kWords];
    for (int32_t i = 0; i < kWords; ++i) PosMatrixRecord(e->term, w[i], i + 1, 0);
    sum += QueryEngineRelevance(e);
    QueryEngineCountHits(e);
  }
  double s = std::chrono::duration<double>(clk::now() - t0).count();
  benchmark::DoNotOptimize(sum);
  QueryEngineFree(e);
  return s;
}

// The least work: per document, counts per term; per query and method, a
// stack walk combining per-term values with the same integer operations.
double runreference(const Corpus& c) {
  std::vector<int32_t> counts(kTerms + 1, 0), stack(64);
  auto t0 = clk::now();
  int64_t sum = 0;
  for (int32_t d = 0; d < kDocs; ++d) {
    std::fill(counts.begin(), counts.end(), 0);
    const int32_t* w = &c.words[size_t(d) * kWords];
    for (int32_t i = 0; i < kWords; ++i) ++counts[size_t(w[i])];
    int32_t total = 0;
    for (int m = 1; m <= 3; ++m)
      for (const auto& p : c.programs) {
        int top = 0;
        for (int32_t t : p) {
          if (t == 0) break;
          if (t > 0) {
            int32_t n = counts[size_t(t)];
            stack[size_t(top++)] = n ? (m == 3 ? 100 : 97) : 0;
          } else if (t == Q_NOT) {
            stack[size_t(top - 1)] = 100 - stack[size_t(top - 1)];
          } else {
            int32_t b = stack[size_t(--top)], a = stack[size_t(top - 1)];
            stack[size_t(top - 1)] = t == Q_OR ? std::max(a, b) : std::min(a, b);
          }
        }
        total += top == 1 ? stack[0] : 0;
      }
    sum += total / (3 * kQueries);
  }
  double s = std::chrono::duration<double>(clk::now() - t0).count();
  benchmark::DoNotOptimize(sum);
  return s;
}

void QueryEngineScoring(benchmark::State& st) {
  const Corpus& c = corpus();
  double eng = 0, ref = 0;
  for (auto _ : st) {
    eng += runengine(c);
    ref += runreference(c);
  }
  double n = double(st.iterations()) * kDocs;
  st.counters["engine_docs_per_s"] = n / eng;
  st.counters["reference_docs_per_s"] = n / ref;
  ReportRatio(st, ref, eng, 0);
}
BENCHMARK(QueryEngineScoring)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vendrika
