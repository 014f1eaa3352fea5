// Relevance method 4: the dot product of each query's terms with the
// document's counts, weighted by idf and term weights, as percentages of the
// best raw score or of a standard-deviation cut.
#include <algorithm>
#include <cmath>

#include "search/queryengine.h"
#include "search/settings.h"

namespace vendrika {
namespace {

// Scores and cuts must exceed this to count as positive, which also keeps a zero cut from being
// used as a divisor.
constexpr double kZero = 1e-35;

// Working state of one scoring call, filled in order: buildpostings sets postings and highest,
// computeidf sizes idf from highest, and rank reads both. Term ids count from 1; raw holds the
// score of document d and query q at (d - 1) * Q + q - 1.
struct VsmContext {
  int32_t method = 4;
  int32_t highest = 0;
  std::vector<double> idf;
  ScoreTable* table = nullptr;
  std::vector<std::vector<int32_t>> postings;
  std::vector<double> raw;  // Q x D
};

void buildpostings(VsmContext& c) {
  ScoreTable* t = c.table;
  c.postings.assign(size_t(t->Q), {});
  for (int32_t q = 0; q < t->Q; ++q)
    for (int32_t w : t->programs[size_t(q)]) {
      // A zero word ends a program, positive words are term ids and negative ones are passed over.
      // A repeated id stays repeated, so it adds to the score each time.
      if (w == 0) break;
      if (w > 0) {
        c.postings[size_t(q)].push_back(w);
        c.highest = std::max(c.highest, w);
      }
    }
}

void computeidf(VsmContext& c, int32_t D, const std::vector<int32_t>& pagecounts) {
  c.idf.assign(size_t(c.highest) + 1, 0.0);
  for (const auto& p : c.postings)
    for (int32_t t : p) {
      if (c.idf[size_t(t)] > 0) continue;
      int32_t df = size_t(t - 1) < pagecounts.size() ? pagecounts[size_t(t - 1)] : 0;
      // A term found in every document would get log10(1) = 0 and add nothing, so one document is
      // taken off: with D = 100, df 100 becomes 99 and idf is about 0.004, while df 10 gives 1.
      if (df == D) df = D - 1;
      c.idf[size_t(t)] = df < 1 ? 0.0 : std::log10(double(D) / double(df));
    }
}

void rank(VsmContext& c, int32_t D, const CountRows& counts, int32_t k, const DeletedRows& deleted) {
  ScoreTable* t = c.table;
  const int32_t Q = t->Q, A = t->matrix ? t->matrix->A : std::max<int32_t>(1, t->T ? t->cells / t->T : 1);
  auto weight = [&](int32_t id) {
    size_t i = size_t(id - 1) * A;
    return i < t->weights.size() ? t->weights[i] : 0;
  };
  bool weighted = false;
  for (const auto& p : c.postings)
    for (int32_t id : p) weighted = weighted || weight(id) != 0;
  // Stands in for a term whose own weight is not positive; it is lower once a query term carries a
  // weight.
  const double fallback = weighted ? 50 : 97;

  c.raw.assign(size_t(Q) * D, 0.0);
  std::vector<bool> skip(size_t(D) + 1, false);
  double total = 0, max = 0;
  std::vector<int32_t> row;
  for (int32_t d = 1; d <= D; ++d) {
    if (deleted && deleted(d) == 1) {
      skip[size_t(d)] = true;
      continue;
    }
    // A document without counts keeps raw scores of 0 and gets a mean of 0 below, whereas a
    // deleted one is skipped there and its table cells stay untouched.
    if (!counts(d, row)) continue;
    for (int32_t q = 1; q <= Q; ++q) {
      double s = 0;
      for (int32_t id : c.postings[size_t(q - 1)]) {
        size_t ci = size_t(id - 1) * A;
        double cnt = ci < row.size() ? row[ci] : 0;
        int32_t w = weight(id);
        s += cnt * c.idf[size_t(id)] * (w > 0 ? double(w) : fallback);
      }
      c.raw[size_t(d - 1) * Q + q - 1] = s;
      total += s;
      max = std::max(max, s);
    }
  }
  double cut = max;
  if (k > 0) {
    double mean = total / D, v = 0;
    for (double s : c.raw)
      if (s > kZero) v += (s - mean) * (s - mean);
    cut = k * std::sqrt(v / (double(Q) * D));
  }
  if (c.method > t->M) return;
  // A cut of 0 gives no percentage; such documents score 0.
  const bool nocut = !(cut > kZero);
  for (int32_t d = 1; d <= D; ++d) {
    if (skip[size_t(d)]) continue;
    double sum = 0;
    int32_t n = 0;
    for (int32_t q = 1; q <= Q; ++q) {
      double s = c.raw[size_t(d - 1) * Q + q - 1];
      if (!(s > kZero)) continue;
      // Adding 5 to tenths of a percent before dividing by 10 rounds to the nearest whole: s = 2
      // with cut = 3 gives 666, then 671 / 10, stored as 67. Scores above a deviation cut are held
      // at 100.
      t->score(d, c.method, q) = nocut ? 0 : int32_t((std::trunc(std::min(s, cut) / cut * 100 * 10) + 5) / 10);
      if (!nocut) sum += s / cut * 100;
      ++n;
    }
    t->mean(d, c.method) = sum > kZero ? int32_t((int64_t(std::trunc(sum * 10 / n)) + 5) / 10) : 0;
  }
}

}  // namespace

void ScoreVsm(ScoreTable* t, int32_t D, const std::vector<int32_t>& pagecounts, const CountRows& counts,
              const DeletedRows& deleted) {
  if (!t || D < 1 || !counts || D > t->D) return;
  VsmContext c;
  c.table = t;
  c.method = 4;
  buildpostings(c);
  computeidf(c, D, pagecounts);
  int32_t k = 0;
  // When the setting cannot be read, k = 0 makes the best raw score the 100 percent mark.
  if (GetStandardDeviationVSM(&k) != 0) k = 0;
  rank(c, D, counts, k, deleted);
}

}  // namespace vendrika
