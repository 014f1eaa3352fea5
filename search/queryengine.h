// The query engine of a ranking or scoring run: the term position matrix
// of the current document (counts per term and area, last positions, and
// the proximity and phrase groups they complete), the area matrix summed
// over the run, the score table of per-document, per-method, per-query
// scores, the relevance evaluator and the vector-space method.
//
// Everything is flat 32-bit integer arrays indexed arithmetically.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "search/query.h"

namespace vendrika {

// Averages rounded to one tenth with integer arithmetic.
inline int32_t scoremean(int64_t s, int64_t n) { return n == 0 ? 0 : int32_t((s * 10 / n + 5) / 10); }

struct GroupRow {
  int32_t d = 0, op = 0, level = 0, k = 0;
  std::vector<int32_t> operands;  // operand rows (term id - 1)
};

struct PosMatrix {
  int32_t T = 0, P = 0, R = 0, A = 0, L = 0;
  std::vector<GroupRow>* rows = nullptr;  // borrowed from the score table
  std::vector<int32_t> counts;            // R x A
  std::vector<int32_t> last;              // R x L
  const std::vector<int32_t>* link = nullptr;  // (T + P) x P, borrowed
  int32_t level = 0;
  PosMatrix* parent = nullptr;
  // Rows recorded since the last reset: a page touches few of them, so
  // only those are cleared. Counts change only through PosMatrixRecord,
  // unless the owner clears them itself.
  std::vector<int32_t> touched;
  std::vector<uint8_t> marked;  // R
  // Plain counts (PosMatrixCountPlain) are not listed in touched: a page
  // counts hundreds of rows, which are cheaper cleared and summed as a
  // block. Rows from this one up hold no plain count.
  int32_t plainhi = 0;
  // Per row, nonzero when some group reads the row (borrowed; none: every
  // row's links and last positions are kept up).
  const std::vector<uint8_t>* linked = nullptr;
  // Set: counts reach the parent at PosMatrixFlush instead of one by one.
  bool batch = false;

  int32_t count(int32_t t, int32_t a) const { return counts[size_t(t - 1) * A + a]; }
  bool any(int32_t t) const;  // nonzero count in some area
};

PosMatrix* PosMatrixCreate(int32_t T, int32_t P, int32_t R, int32_t A, int32_t L);
void PosMatrixLink(PosMatrix* m, const std::vector<int32_t>* link, std::vector<GroupRow>* rows, PosMatrix* parent);
void PosMatrixRecord(PosMatrix* m, int32_t t, int32_t position, int32_t area);

// The cell part of PosMatrixRecord for a term t (1 to R) and an area a
// (0 to A - 1) known to be in range: counts the term at position p and,
// when a group reads it, keeps the position as its last. Answers whether
// the term may complete a group, which PosMatrixGroups then looks at.
inline bool PosMatrixCount(PosMatrix* m, int32_t t, int32_t p, int32_t a) {
  const size_t r = size_t(t - 1);
  const size_t ci = r * size_t(m->A) + size_t(a);
  // With one area a row's count says whether the row was recorded.
  if (m->A == 1 ? m->counts[ci] == 0 : !m->marked[r]) {
    m->marked[r] = 1;
    m->touched.push_back(int32_t(r));
  }
  ++m->counts[ci];
  if (m->parent && !m->batch && ci < m->parent->counts.size()) ++m->parent->counts[ci];
  if (m->linked && (r >= m->linked->size() || !(*m->linked)[r])) return false;
  int32_t* last = m->last.data() + r * size_t(m->L);
  if (m->L == 1 || m->level == 0) {
    last[0] = p;
  } else {
    for (int32_t s = 0, n = std::min(m->level + 1, m->L); s < n; ++s) last[s] = p;
  }
  return m->P != 0;
}
// PosMatrixCount for a matrix of one area in batch mode and a term t
// (1 to R) that no group reads; the row gets no mark.
inline void PosMatrixCountPlain(PosMatrix* m, int32_t t) {
  ++m->counts[size_t(t - 1)];
  m->plainhi = std::max(m->plainhi, t);
}
// PosMatrixCountPlain for each term t of ts[0, n) with t - 1 below lim;
// the other entries are skipped. The highest row is kept in a register
// over the run rather than in the matrix at every term.
inline void PosMatrixCountPlainRun(PosMatrix* m, const int32_t* ts, size_t n, uint32_t lim) {
  int32_t* const c = m->counts.data();
  int32_t hi = m->plainhi;
  for (size_t j = 0; j < n; ++j) {
    const int32_t t = ts[j];
    if (uint32_t(t) - 1 < lim) {
      ++c[t - 1];
      hi = std::max(hi, t);
    }
  }
  m->plainhi = hi;
}
// The rows below this may hold counts since the last reset (every row, for
// a matrix that counted plain terms, is then handled as one block).
int32_t PosMatrixRowsHeld(const PosMatrix* m);
// Records the groups that term t, just counted, completes.
void PosMatrixGroups(PosMatrix* m, int32_t t, int32_t p, int32_t a);
void PosMatrixReset(PosMatrix* m);
// Adds the counts recorded since the last reset to the parent and ends
// batch mode.
void PosMatrixFlush(PosMatrix* m);
// PosMatrixFlush for a matrix of one area that also adds 1 to pagecounts
// [r] for every row r below n that holds a count: one pass over the rows.
void PosMatrixFlushHits(PosMatrix* m, int32_t* pagecounts, int32_t n);
void PosMatrixSubtract(PosMatrix* m);
void PosMatrixFree(PosMatrix* m);

struct QueryEvaluator {
  std::vector<int32_t> stack;  // flag, value pairs; at most 128 words
  const std::vector<int32_t>* program = nullptr;
  int32_t cells = 0;
  const std::vector<int32_t>* weights = nullptr;
  int32_t method = 1;
  const PosMatrix* matrix = nullptr;
  int32_t threshold = 12, threshold100 = 1200;
  int32_t defscore = 97;
};

QueryEvaluator* QueryEvalCreate();
// The weight of a term without one of its own, in the ranking and the
// scoring run alike: 97 with "WeightMethod" 1, else 50.
int32_t DefaultTermWeight();
void QueryEvalSetup(QueryEvaluator* e, const std::vector<int32_t>* weights, int32_t cells, const PosMatrix* m,
                    int32_t method, int32_t weighted);
int32_t QueryEvalRun(QueryEvaluator* e);
void QueryEvalFree(QueryEvaluator* e);
// R[i] = round(sqrt(i)), i = 0..10000.
uint8_t RootTable(int32_t i);

struct ScoreTable {
  int32_t D = 0;
  PosMatrix* matrix = nullptr;  // the term matrix, borrowed
  int32_t M = 0;
  std::vector<int32_t> methods;
  int32_t Q = 0;
  std::vector<std::vector<int32_t>> programs;  // empty: no program
  std::vector<int32_t> scores;                 // D x M x Q
  std::vector<int32_t> means;                  // D x M
  int32_t cells = 0;
  std::vector<int32_t> weights;  // A x T
  int32_t P = 0;
  std::vector<GroupRow> rows;  // the used group rows
  std::vector<int32_t> link;
  std::vector<uint8_t> linked;  // T + P: 1 for a row some group reads
  int32_t T = 0;
  QueryEvaluator* eval = nullptr;

  int32_t& score(int32_t d, int32_t m, int32_t q) { return scores[(size_t(d - 1) * M + m - 1) * Q + q - 1]; }
  int32_t& mean(int32_t d, int32_t m) { return means[size_t(d - 1) * M + m - 1]; }
  bool holds(int32_t d, int32_t m) const { return d >= 1 && d <= D && m >= 1 && m <= M; }
};

ScoreTable* ScoreTableNew();
int ScoreTableInit(ScoreTable* t, int32_t D, int32_t M, int32_t Q, int32_t cells, int32_t P, int32_t T);
void ScoreTableBind(ScoreTable* t, PosMatrix* matrix, std::vector<int32_t> methods,
                    std::vector<std::vector<int32_t>> programs, std::vector<int32_t> weights);
int ProximityRowAdd(ScoreTable* t, int32_t d, int32_t op, int32_t level, int32_t k, const int32_t* ids);
int ScoreTableEvaluator(ScoreTable* t, int32_t method, int32_t weighted);
void ScoreDocument(ScoreTable* t, int32_t d);
void ScoreCurrentMethod(ScoreTable* t, int32_t d);
int32_t ScoreMethodMean(ScoreTable* t, int32_t d, int32_t m);
int32_t ScoreMeanOfMethods(ScoreTable* t, int32_t d, int32_t m);
int32_t ScoreQueryMean(ScoreTable* t, int32_t d, int32_t q, int32_t m);
int32_t ScoreFinal(ScoreTable* t, int32_t d, int32_t m);
void ScoreTableFree(ScoreTable* t);

// Row d (1-based) of the result database's count array: A words per term
// id, T ids. False when the row cannot be read.
using CountRows = std::function<bool(int32_t d, std::vector<int32_t>& row)>;
// Row d of urlsdeleted.
using DeletedRows = std::function<int32_t(int32_t d)>;
void ScoreVsm(ScoreTable* t, int32_t D, const std::vector<int32_t>& pagecounts, const CountRows& counts,
              const DeletedRows& deleted = nullptr);

// Query engine codes.
enum : int32_t {
  QG_NOENGINE = 1320,
  QG_NOTABLE = 1321,
  QG_INIT = 1322,
  QG_AREA = 1323,
  QG_TERM = 1324,
  QG_EVAL = 1325,
  QG_SETUPNOENGINE = 1326,
  QG_SCORETABLE = 1327,
  QG_METHODS = 1328,
  QG_WEIGHTS = 1329,
};

struct QueryEngine {
  int32_t U = 0, M = 0, Q = 0, A = 0, L = 0, T = 0;
  int32_t termcount = 0;
  int32_t doc = 0;
  int32_t method = 1;
  ScoreTable* table = nullptr;
  PosMatrix* term = nullptr;
  uint32_t stream = 0;  // the result database's data bank stream
  TruncWork work;
  PosMatrix* area = nullptr;
  std::vector<int32_t> pagecounts;  // A x T
  int32_t weighted = 0;
};

struct tRecStream;
// The engine over the data bank of a result database (its dimensions url,
// method, query, area, level and term), or none when one is missing.
QueryEngine* QueryEngineCreate(tRecStream* s);
// The engine over a result database with those dimension sizes.
QueryEngine* QueryEngineCreateSized(int32_t U, int32_t M, int32_t Q, int32_t A, int32_t L, int32_t T);
int QueryEngineSetup(QueryEngine* e, int32_t U, int32_t M, int32_t Q, int32_t cells,
                     std::vector<std::vector<int32_t>> programs, int32_t P, int32_t T, int32_t method);
int QueryEngineAddProximity(QueryEngine* e, int32_t k, int32_t op, int32_t d, int32_t level, const int32_t* ids);
void QueryEngineNextDoc(QueryEngine* e);
int32_t QueryEngineRelevance(QueryEngine* e);
void QueryEngineDropDoc(QueryEngine* e);
void QueryEngineCountHits(QueryEngine* e);
int QueryEngineScoreVsm(QueryEngine* e, int32_t n, const CountRows& counts);
void QueryEngineSetMethod(QueryEngine* e, int32_t m);
void QueryEngineFree(QueryEngine* e);

}  // namespace vendrika
