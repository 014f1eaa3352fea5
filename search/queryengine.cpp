/*
 * Counts term hits per document, spots proximity groups as their operands turn up, and turns the
 * counts into scores. QueryEngineSetup builds a score table, a matrix for the current document and
 * a parent matrix that gathers counts across documents; proximity rows must be added before hits
 * are recorded, because recording follows their links. For each document, QueryEngineNextDoc
 * clears the document matrix, hits are recorded, a flush hands batched counts to the parent, and
 * QueryEngineRelevance runs the query programs. QueryEngineDropDoc needs the document's counts, so
 * it must precede the next reset. Ids of terms, groups, queries and methods start at 1, vector
 * rows at 0.
 */
#include "search/queryengine.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vendrika {
namespace {

// diff is the second operand's position minus the first's. With d = 3, positions 10 and 12 give 2,
// which holds for NEAR and BEFORE but not AFTER. The negated forms reverse the whole window, so a
// diff of 0 or -2 satisfies NOTBEFORE.
bool pairholds(int32_t op, int32_t diff, int32_t d) {
  switch (op) {
    case Q_NEAR: return std::abs(diff) <= d;
    case Q_BEFORE: return diff >= 1 && diff <= d;
    case Q_AFTER: return diff >= -d && diff <= -1;
    case Q_NOTNEAR: return std::abs(diff) > d;
    case Q_NOTBEFORE: return !(diff >= 1 && diff <= d);
    case Q_NOTAFTER: return !(diff >= -d && diff <= -1);
    default: return true;
  }
}

void record(PosMatrix* m, int32_t t, int32_t p, int32_t a, int depth);

// Groups that hold term t may be complete now; a completed group is
// recorded in turn. The depth bound stops malformed rows that name each
// other.
void groups(PosMatrix* m, int32_t t, int32_t p, int32_t a, int depth) {
  if (!m->link || !m->rows || m->P == 0 || depth > m->P) return;
  // Most words belong to no group: their links are looked at in one run.
  const size_t l0 = size_t(t - 1) * m->P;
  if (l0 >= m->link->size()) return;
  const int32_t* links = m->link->data() + l0;
  const int32_t C = int32_t(std::min<size_t>(size_t(m->P), m->link->size() - l0));
  // Last positions are kept per level, so the matrix's current level is brought into the range of
  // the L columns before it is used as an index.
  const int32_t lv = std::min(m->level, m->L - 1);
  for (int32_t c = 0; c < C; ++c) {
    if (links[c] == 0) continue;
    int32_t r = links[c] - 1;
    if (r < 0 || size_t(r) >= m->rows->size()) continue;
    const GroupRow& g = (*m->rows)[size_t(r)];
    // A group of a higher level than the one the matrix is at cannot complete yet.
    if (g.level > m->level) continue;
    bool holds = true;
    // Only neighbouring operands are compared: with NEAR and d = 3, last positions 10, 12 and 15
    // hold (2 and 3), although the outer two are 5 apart.
    for (size_t i = 0; holds && i + 1 < g.operands.size(); ++i) {
      int32_t o1 = g.operands[i], o2 = g.operands[i + 1];
      if (o1 < 0 || o1 >= m->R || o2 < 0 || o2 >= m->R) {
        holds = false;
        break;
      }
      // A last position of 0 means the operand has not been seen, so real positions have to start
      // at 1. Both operands must be present even for the negated operators.
      int32_t x = m->last[size_t(o1) * m->L + lv], y = m->last[size_t(o2) * m->L + lv];
      holds = x != 0 && y != 0 && pairholds(g.op, y - x, g.d);
    }
    // The group is recorded as row r + 1 at the position of the hit that completed it, so an outer
    // group can measure distances from it like from a word.
    if (holds) record(m, r + 1, p, a, depth + 1);
  }
}

// Drops ids and areas outside the matrix, then lets PosMatrixCount decide: groups are tried only
// when it answers nonzero. Recursion between this and groups is how nested groups complete.
void record(PosMatrix* m, int32_t t, int32_t p, int32_t a, int depth) {
  if (t < 1 || t > m->R || a < 0 || a >= m->A) return;
  if (PosMatrixCount(m, t, p, a)) groups(m, t, p, a, depth);
}

}  // namespace

bool PosMatrix::any(int32_t t) const {
  if (t < 1 || t > R) return false;
  for (int32_t a = 0; a < A; ++a)
    if (counts[size_t(t - 1) * A + a]) return true;
  return false;
}

// Answers null for bad sizes or when memory runs out. R may be 0, but at least one area and one
// level are needed. The caller releases the result with PosMatrixFree.
PosMatrix* PosMatrixCreate(int32_t T, int32_t P, int32_t R, int32_t A, int32_t L) {
  if (T < 0 || P < 0 || R < 0 || A < 1 || L < 1) return nullptr;
  auto* m = new (std::nothrow) PosMatrix();
  if (!m) return nullptr;
  m->T = T, m->P = P, m->R = R, m->A = A, m->L = L;
  try {
    m->counts.assign(size_t(R) * A, 0);
    m->last.assign(size_t(R) * L, 0);
    m->marked.assign(size_t(R), 0);
    m->touched.reserve(size_t(R));
  } catch (const std::bad_alloc&) {
    delete m;
    return nullptr;
  }
  return m;
}

// Keeps bare pointers and copies nothing, so link, rows and parent must stay alive while the
// matrix is used.
void PosMatrixLink(PosMatrix* m, const std::vector<int32_t>* link, std::vector<GroupRow>* rows, PosMatrix* parent) {
  if (!m) return;
  m->link = link;
  m->rows = rows;
  m->parent = parent;
}

void PosMatrixRecord(PosMatrix* m, int32_t t, int32_t position, int32_t area) {
  if (m) record(m, t, position, area, 0);
}

void PosMatrixGroups(PosMatrix* m, int32_t t, int32_t p, int32_t a) { groups(m, t, p, a, 0); }

// Clears only rows that were touched or counted plainly, so the cost follows the hits and not the
// matrix size. Batched counts must be flushed first, or they are wiped before reaching the parent.
void PosMatrixReset(PosMatrix* m) {
  if (!m) return;
  if (m->plainhi) {
    // Plain counts are only made with one area.
    std::fill_n(m->counts.begin(), std::min<size_t>(size_t(m->plainhi), m->counts.size()), 0);
    m->plainhi = 0;
  }
  if (m->A == 1 && m->L == 1) {
    // A row counted by PosMatrixCountPlain has no mark and no last position.
    for (int32_t r : m->touched) {
      m->counts[size_t(r)] = 0;
      if (m->marked[size_t(r)]) {
        m->marked[size_t(r)] = 0;
        m->last[size_t(r)] = 0;
      }
    }
    m->touched.clear();
    return;
  }
  for (int32_t r : m->touched) {
    std::fill_n(m->counts.begin() + ptrdiff_t(r) * m->A, m->A, 0);
    std::fill_n(m->last.begin() + ptrdiff_t(r) * m->L, m->L, 0);
    m->marked[size_t(r)] = 0;
  }
  m->touched.clear();
}

namespace {

// Adds (sign 1) or takes away (-1) the counts of the rows recorded since
// the last reset to or from the parent; other rows hold nothing.
void toparent(PosMatrix* m, int32_t sign) {
  const size_t n = std::min(m->counts.size(), m->parent->counts.size());
  // Plain counts are not listed in touched, so the whole range of held rows is walked; with one
  // area, a row number is also its cell number.
  if (m->plainhi) {
    const int32_t* c = m->counts.data();
    int32_t* to = m->parent->counts.data();
    for (size_t i = 0, e = std::min(n, size_t(PosMatrixRowsHeld(m))); i < e; ++i) to[i] += sign * c[i];
    return;
  }
  for (int32_t r : m->touched)
    for (size_t i = size_t(r) * size_t(m->A), e = std::min(n, i + size_t(m->A)); i < e; ++i)
      m->parent->counts[i] += sign * m->counts[i];
}

}  // namespace

// Answers one more than the highest row in use: plainhi 3 with touched rows 1 and 7 gives 8.
int32_t PosMatrixRowsHeld(const PosMatrix* m) {
  int32_t hi = m->plainhi;
  for (int32_t r : m->touched) hi = std::max(hi, r + 1);
  return hi;
}

// The batch flag is cleared whether or not there is a parent, so a second flush adds nothing.
void PosMatrixFlush(PosMatrix* m) {
  if (!m) return;
  const bool batch = m->batch;
  m->batch = false;
  if (batch && m->parent) toparent(m, 1);
}

namespace {

// to[r] += c[r] (to given) and hits[r] += c[r] != 0 for r < n: the three
// rows never overlap, which the compiler cannot know, so the loop is
// spelled four rows at a time.
void addhits(int32_t* __restrict to, int32_t* __restrict hits, const int32_t* __restrict c, int32_t n) {
  int32_t r = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  for (; r + 4 <= n; r += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + r));
    // A zero cell compares to -1: adding its compare and one adds c != 0.
    const __m128i none = _mm_cmpeq_epi32(v, zero);
    auto* h = reinterpret_cast<__m128i*>(hits + r);
    // The mask is -1 where a cell is nonzero and 0 elsewhere, so subtracting it adds one per
    // nonzero cell: cells 0, 2, 0, 5 raise hits 1, 1, 1, 1 to 1, 2, 1, 2.
    _mm_storeu_si128(h, _mm_sub_epi32(_mm_loadu_si128(h), _mm_andnot_si128(none, _mm_set1_epi32(-1))));
    if (to) {
      auto* t = reinterpret_cast<__m128i*>(to + r);
      _mm_storeu_si128(t, _mm_add_epi32(_mm_loadu_si128(t), v));
    }
  }
#endif
  for (; r < n; ++r) {
    if (to) to[r] += c[r];
    hits[r] += c[r] != 0;
  }
}

}  // namespace

// Does the work of PosMatrixFlush and in the same pass raises pagecounts by one for each row with
// hits, however many. Cells are indexed by row number, which fits a matrix with one area.
void PosMatrixFlushHits(PosMatrix* m, int32_t* pagecounts, int32_t n) {
  if (!m) return;
  const bool add = m->batch && m->parent;
  m->batch = false;
  const int32_t* c = m->counts.data();
  int32_t* to = add ? m->parent->counts.data() : nullptr;
  const int32_t cells = int32_t(std::min(m->counts.size(), add ? m->parent->counts.size() : m->counts.size()));
  auto row = [&](int32_t r) {
    if (to && r < cells) to[r] += c[r];
    if (r < n) pagecounts[r] += c[r] != 0;
  };
  if (m->plainhi) {
    const int32_t hi = PosMatrixRowsHeld(m);
    // Rows within all three bounds go through the fast loop; the rest go one by one, since a row
    // past n may still belong to the parent, and one past cells may still belong to pagecounts.
    const int32_t both = std::min({hi, cells, n});
    addhits(to, pagecounts, c, both);
    for (int32_t r = both; r < hi; ++r) row(r);
    return;
  }
  for (int32_t r : m->touched) row(r);
}

// Takes the current document back out of the parent. It reads the matrix's own counts, so it must
// run before PosMatrixReset.
void PosMatrixSubtract(PosMatrix* m) {
  if (!m) return;
  if (m->batch) {
    m->batch = false;  // nothing reached the parent yet
    return;
  }
  if (m->parent) toparent(m, -1);
}

void PosMatrixFree(PosMatrix* m) { delete m; }

ScoreTable* ScoreTableNew() { return new (std::nothrow) ScoreTable(); }

int ScoreTableInit(ScoreTable* t, int32_t D, int32_t M, int32_t Q, int32_t cells, int32_t P, int32_t T) {
  if (!t || D < 0 || M < 1 || Q < 0 || cells < 0 || P < 0 || T < 0) return -1;
  t->D = D, t->M = M, t->Q = Q, t->cells = cells, t->P = P, t->T = T;
  try {
    t->scores.assign(size_t(D) * M * Q, 0);
    t->means.assign(size_t(D) * M, 0);
    // One row per term or group and one column per group; a cell holds the group's number, or 0
    // for no link.
    t->link.assign(P > 0 ? size_t(T + P) * P : 0, 0);
    t->linked.assign(P > 0 ? size_t(T + P) : 0, 0);
    t->rows.clear();
    t->rows.reserve(size_t(P));
    t->programs.resize(size_t(Q));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

void ScoreTableBind(ScoreTable* t, PosMatrix* matrix, std::vector<int32_t> methods,
                    std::vector<std::vector<int32_t>> programs, std::vector<int32_t> weights) {
  if (!t) return;
  t->matrix = matrix;
  t->methods = std::move(methods);
  // Brings the list to exactly Q programs; missing ones become empty, and scoring skips those.
  programs.resize(size_t(t->Q));
  t->programs = std::move(programs);
  t->weights = std::move(weights);
}

// Adds one group, failing once P rows exist. The new row's index r fixes its id as r + 1, so the
// order of calls decides the ids by which later groups name it.
int ProximityRowAdd(ScoreTable* t, int32_t d, int32_t op, int32_t level, int32_t k, const int32_t* ids) {
  if (!t || t->rows.size() >= size_t(t->P) || k < 0 || (k > 0 && !ids)) return -1;
  int32_t r = int32_t(t->rows.size());
  GroupRow g;
  g.d = d, g.op = op, g.level = level, g.k = k;
  // Ids become 0-based rows; an id of 0 turns into -1, which gets no link and keeps groups from
  // completing any pair that contains it.
  for (int32_t i = 0; i < k; ++i) g.operands.push_back(ids[i] - 1);
  for (int32_t o : g.operands)
    if (o >= 0 && o < t->T + t->P) {
      t->linked[size_t(o)] = 1;
      // With P = 4, operand id 6 in group row 2 sets cell 5 * 4 + 2 to 3; groups finds it when
      // term 6 is recorded. A group is not linked to itself, which would make it trigger its own
      // recording.
      if (o != r && op != 0) t->link[size_t(o) * t->P + r] = r + 1;
    }
  t->rows.push_back(std::move(g));
  return 0;
}

// Creates the evaluator once and reuses it on later calls. It is handed the table's current
// matrix, so that must be set beforehand.
int ScoreTableEvaluator(ScoreTable* t, int32_t method, int32_t weighted) {
  if (!t) return -1;
  if (!t->eval && !(t->eval = QueryEvalCreate())) return -1;
  QueryEvalSetup(t->eval, &t->weights, t->cells, t->matrix, method, weighted);
  return 0;
}

namespace {

int32_t runquery(ScoreTable* t, int32_t q) {
  t->eval->program = &t->programs[size_t(q - 1)];
  return QueryEvalRun(t->eval);
}

}  // namespace

// Scores document d with methods 1 to 3, as far as the table has them, switching the evaluator's
// method for each pass. Empty programs count neither in the sum nor in the number averaged.
void ScoreDocument(ScoreTable* t, int32_t d) {
  if (!t || !t->eval) return;
  int32_t saved = t->eval->method;
  for (int32_t m = 1; m <= 3 && m <= t->M; ++m) {
    if (!t->holds(d, m)) return;
    t->eval->method = m;
    int64_t sum = 0, n = 0;
    for (int32_t q = 1; q <= t->Q; ++q) {
      if (t->programs[size_t(q - 1)].empty()) continue;
      int32_t s = runquery(t, q);
      t->score(d, m, q) = s;
      sum += s;
      ++n;
    }
    t->mean(d, m) = scoremean(sum, n);
  }
  t->eval->method = saved;
}

// Fills the scores for the evaluator's current method only and leaves the stored mean as it was,
// so ScoreMethodMean does not reflect this call.
void ScoreCurrentMethod(ScoreTable* t, int32_t d) {
  if (!t || !t->eval || !t->holds(d, t->eval->method)) return;
  for (int32_t q = 1; q <= t->Q; ++q)
    if (!t->programs[size_t(q - 1)].empty()) t->score(d, t->eval->method, q) = runquery(t, q);
}

int32_t ScoreMethodMean(ScoreTable* t, int32_t d, int32_t m) {
  return t && t->holds(d, m) ? t->mean(d, m) : 0;
}

// A method the table does not hold adds 0 but still counts in the divisor: means of 90 and 60 with
// a third method absent pass 150 and 3 to scoremean.
int32_t ScoreMeanOfMethods(ScoreTable* t, int32_t d, int32_t m) {
  if (!t || m < 1) return 0;
  int64_t s = 0;
  for (int32_t i = 1; i <= m; ++i) s += ScoreMethodMean(t, d, i);
  return scoremean(s, m);
}

int32_t ScoreQueryMean(ScoreTable* t, int32_t d, int32_t q, int32_t m) {
  if (!t || m < 1 || q < 1 || q > t->Q) return 0;
  int64_t s = 0;
  for (int32_t i = 1; i <= m; ++i)
    if (t->holds(d, i)) s += t->score(d, i, q);
  return scoremean(s, m);
}

// Averages only over methods and queries that scored at all. With scores 80, 0, 40 for method 1
// and 60, 0, 0 for method 2, the sum 180 is divided over 2 methods times 2 queries, so the query
// without a hit does not pull the result down.
int32_t ScoreFinal(ScoreTable* t, int32_t d, int32_t m) {
  if (!t || m < 1 || m > 5) return 0;
  int64_t s = 0;
  int32_t nm = 0;
  std::vector<bool> qhit(size_t(t->Q), false);
  for (int32_t i = 1; i <= m; ++i) {
    if (!t->holds(d, i)) continue;
    bool any = false;
    for (int32_t q = 1; q <= t->Q; ++q)
      if (int32_t v = t->score(d, i, q)) {
        s += v;
        any = true;
        qhit[size_t(q - 1)] = true;
      }
    nm += any;
  }
  int64_t nq = std::count(qhit.begin(), qhit.end(), true);
  return nm * nq == 0 ? 0 : scoremean(s, nm * nq);
}

void ScoreTableFree(ScoreTable* t) {
  if (!t) return;
  QueryEvalFree(t->eval);
  delete t;
}

QueryEngine* QueryEngineCreateSized(int32_t U, int32_t M, int32_t Q, int32_t A, int32_t L, int32_t T) {
  if (U < 1 || M < 1 || Q < 1 || A < 1 || L < 1 || T < 1) return nullptr;
  auto* e = new (std::nothrow) QueryEngine();
  if (!e) return nullptr;
  e->U = U, e->M = M, e->Q = Q, e->A = A, e->L = L, e->T = T;
  e->pagecounts.assign(size_t(A) * T, 0);
  e->work.patterns = std::make_unique<KeyTable>(4);
  return e;
}

// Can be called again: the previous table and matrices are freed first. On an error code, whatever
// was already built stays with the engine, to be freed by the next setup or by QueryEngineFree.
int QueryEngineSetup(QueryEngine* e, int32_t U, int32_t M, int32_t Q, int32_t cells,
                     std::vector<std::vector<int32_t>> programs, int32_t P, int32_t T, int32_t method) {
  if (!e) return QG_SETUPNOENGINE;
  ScoreTableFree(e->table);
  PosMatrixFree(e->term);
  PosMatrixFree(e->area);
  e->term = e->area = nullptr;
  if (!(e->table = ScoreTableNew())) return QG_SCORETABLE;
  std::vector<int32_t> methods(size_t(std::max(M, 1)), 0);
  methods[0] = method;
  QueryEngineSetMethod(e, method);
  std::vector<int32_t> weights(size_t(std::max(cells, 0)), 0);
  if (ScoreTableInit(e->table, U, M, Q, cells, P, T) != 0) return QG_INIT;
  ScoreTableBind(e->table, nullptr, std::move(methods), std::move(programs), std::move(weights));
  if (!(e->area = PosMatrixCreate(T, P, T + P, e->A, e->L))) return QG_AREA;
  PosMatrixLink(e->area, &e->table->link, &e->table->rows, nullptr);
  e->area->linked = &e->table->linked;
  if (!(e->term = PosMatrixCreate(T, P, T + P, e->A, e->L))) return QG_TERM;
  // Naming the area matrix as parent is what lets flushing and subtracting move a document's
  // counts in and out of the running totals.
  PosMatrixLink(e->term, &e->table->link, &e->table->rows, e->area);
  e->term->linked = &e->table->linked;
  // The table was bound with no matrix because none existed yet; it has to be set before the
  // evaluator is prepared below.
  e->table->matrix = e->term;
  if (ScoreTableEvaluator(e->table, e->method, e->weighted) != 0) return QG_EVAL;
  return 0;
}

int QueryEngineAddProximity(QueryEngine* e, int32_t k, int32_t op, int32_t d, int32_t level, const int32_t* ids) {
  if (!e || !e->table) return -1;
  // The argument order differs from this function's own, and since these are all int32_t, the
  // compiler would not notice a swap.
  return ProximityRowAdd(e->table, d, op, level, k, ids);
}

void QueryEngineNextDoc(QueryEngine* e) {
  if (!e) return;
  ++e->doc;
  PosMatrixReset(e->term);
}

int32_t QueryEngineRelevance(QueryEngine* e) {
  if (!e || !e->table || e->doc < 1) return 0;
  int32_t d = e->doc;
  ScoreDocument(e->table, d);
  // Under method 3 a document counts only with a method 3 mean of exactly 100; anything less makes
  // it irrelevant, whatever the other methods say.
  if (e->method == 3 && ScoreMethodMean(e->table, d, 3) != 100) return 0;
  return ScoreMeanOfMethods(e->table, d, 3);
}

void QueryEngineDropDoc(QueryEngine* e) {
  if (!e) return;
  PosMatrixSubtract(e->term);
  // Giving the number back lets the next document reuse it and overwrite the dropped one's scores.
  --e->doc;
}

// Adds one per area in which a term occurs, not one per occurrence: a term with 5 hits in one area
// and 1 in another adds 2.
void QueryEngineCountHits(QueryEngine* e) {
  if (!e || !e->term) return;
  for (int32_t t = 1; t <= e->termcount && t <= e->term->R && t <= e->T; ++t)
    for (int32_t a = 0; a < e->A; ++a)
      if (e->term->count(t, a)) ++e->pagecounts[size_t(t - 1)];
}

int QueryEngineScoreVsm(QueryEngine* e, int32_t n, const CountRows& counts) {
  if (!e) return QG_NOENGINE;
  if (!e->table) return QG_NOTABLE;
  ScoreVsm(e->table, n, e->pagecounts, counts);
  return 0;
}

// Values outside 1 to 5 are ignored and the old method stays. This changes the engine's field
// only; the evaluator receives its method in ScoreTableEvaluator.
void QueryEngineSetMethod(QueryEngine* e, int32_t m) {
  if (e && m >= 1 && m <= 5) e->method = m;
}

void QueryEngineFree(QueryEngine* e) {
  if (!e) return;
  ScoreTableFree(e->table);
  PosMatrixFree(e->term);
  PosMatrixFree(e->area);
  delete e;
}

}  // namespace vendrika
