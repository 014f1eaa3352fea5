#include <algorithm>
#include <cmath>

#include "search/queryengine.h"
#include "search/settings.h"

namespace vendrika {
namespace {

struct Roots {
  uint8_t r[10001];
  Roots() {
    for (int i = 0; i <= 10000; ++i) r[i] = uint8_t(std::lround(std::sqrt(double(i))));
  }
};

const Roots& roots() {
  static const Roots r;
  return r;
}

int32_t clamp100(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 100)); }

// Rows and areas of the matrix as the evaluator reads them; a term id
// outside the matrix reads as absent.
struct View {
  const QueryEvaluator& e;
  int32_t A() const { return e.matrix->A; }
  bool valid(int32_t t) const { return e.matrix && t >= 1 && t <= e.matrix->R; }
  int32_t count(int32_t t, int32_t a) const { return e.matrix->count(t, a); }
  int32_t weight(int32_t t, int32_t a) const {
    size_t i = size_t(t - 1) * A() + a;
    return e.weights && i < e.weights->size() && i < size_t(e.cells) ? (*e.weights)[i] : 0;
  }

  int32_t presence(int32_t t) const { return valid(t) && e.matrix->any(t) ? 100 : 0; }

  int32_t term(int32_t t) const {
    if (!valid(t)) return 0;
    int64_t s = 0, n = 0;
    for (int32_t a = 0; a < A(); ++a) {
      int64_t c = count(t, a);
      if (!c) continue;
      if (e.method == 1) c = std::min<int64_t>(c, e.threshold);
      int32_t w = weight(t, a);
      s += c * (w ? w : e.defscore);
      n += c;
    }
    if (n == 0) return 0;
    if (e.method == 1) return clamp100((s * 1000 / e.threshold100 + 5) / 10);
    return s == 0 ? e.defscore : clamp100(scoremean(s, n));
  }

  int32_t group(int32_t r) const {
    const auto* rows = e.matrix->rows;
    if (!rows || r < 0 || size_t(r) >= rows->size() || !valid(r + 1)) return 0;
    const GroupRow& g = (*rows)[size_t(r)];
    int64_t s = 0, n = 0;
    for (int32_t a = 0; a < A(); ++a) {
      int64_t c = count(r + 1, a);
      if (!c) continue;
      int64_t ws = 0, wn = 0;
      for (int32_t o : g.operands)
        if (int32_t w = valid(o + 1) ? weight(o + 1, a) : 0) ws += w, ++wn;
      int64_t m = wn ? scoremean(ws, wn) : e.defscore;
      if (e.method == 1) c = std::min<int64_t>(c, e.threshold);
      s += c * m;
      n += c;
    }
    if (n == 0) return 0;
    if (s == 0) return e.defscore;
    if (e.method == 1) return clamp100((s * 1000 / e.threshold100 + 5) / 10);
    return clamp100(scoremean(s, n));
  }

  int32_t operand(int32_t t) const { return t >= 1 && t <= e.matrix->P ? group(t - 1) : term(t); }
  int32_t value(int32_t v, int32_t f) const { return f ? v : e.method == 3 ? presence(v) : operand(v); }

  int32_t absent(int32_t t) const {
    if (!valid(t)) return e.defscore;
    if (e.matrix->any(t)) return 0;
    int64_t s = 0, n = 0;
    for (int32_t a = 0; a < A(); ++a)
      if (int32_t w = weight(t, a)) s += w, ++n;
    return n ? scoremean(s, n) : e.defscore;
  }
};

}  // namespace

uint8_t RootTable(int32_t i) { return roots().r[std::clamp(i, 0, 10000)]; }

QueryEvaluator* QueryEvalCreate() {
  auto* e = new QueryEvaluator();
  int32_t th = 12;
  if (GetThreshold(&th) != 0) th = 12;
  e->threshold = th;
  e->threshold100 = th * 100;
  return e;
}

void QueryEvalSetup(QueryEvaluator* e, const std::vector<int32_t>* weights, int32_t cells, const PosMatrix* m,
                    int32_t method, int32_t weighted) {
  if (!e) return;
  e->weights = weights;
  e->cells = cells;
  e->matrix = m;
  e->method = method;
  // A term without a weight of its own weighs what the scoring run gives
  // it ("WeightMethod": 97 when 1, else 50), so that the ranking's columns
  // and the scoring run's are on one scale, weights or none.
  (void)weighted;
  e->defscore = DefaultTermWeight();
}

int32_t DefaultTermWeight() {
  int32_t method = 0;
  if (GetWeightMethod(&method) != 0) method = 0;
  return method == 1 ? 97 : 50;
}

void QueryEvalFree(QueryEvaluator* e) { delete e; }

int32_t QueryEvalRun(QueryEvaluator* e) {
  if (!e || !e->program || !e->matrix) return 0;
  View v{*e};
  auto& st = e->stack;
  st.clear();
  // Under MEBIR and EBIR a chain of ORs (or of ANDs) is one operator over
  // all its operands: beside each computed value the stack keeps, when an
  // OR or AND made it, that operator and the sum of squares and number of
  // its operands, so that an OR over an OR takes the inner one's operands
  // as its own. Two operands give the two-way operator's value.
  struct Chain {
    int32_t op = 0;  // Q_OR, Q_AND, or 0: no chain
    int64_t squares = 0, n = 0;
  };
  Chain chains[64];
  auto chainat = [&]() -> Chain& { return chains[std::min<size_t>(st.size() / 2, 63)]; };
  auto push = [&](int32_t f, int32_t x, Chain c = {}) {
    if (st.size() + 2 > 128) return;
    chainat() = c;
    st.insert(st.end(), {f, x});
  };
  auto pop = [&](int32_t& f, int32_t& x, Chain* c = nullptr) {
    if (st.size() < 2) {
      f = x = 0;
      if (c) *c = {};
      return;
    }
    x = st.back();
    st.pop_back();
    f = st.back();
    st.pop_back();
    if (c) *c = chainat();
  };
  const int32_t m = e->method;
  for (int32_t w : *e->program) {
    if (w == 0) break;
    if (w > 0) {
      push(0, w);
      continue;
    }
    int32_t fa, a, fb, b;
    switch (w) {
      case Q_NOT: {
        pop(fa, a);
        int32_t r;
        if (m == 4) r = 0;
        else if (m == 3) r = v.value(a, fa) ? 0 : 100;
        else r = fa ? 100 - std::clamp(a, 0, 100) : v.absent(a);
        push(1, r);
        break;
      }
      case Q_OR:
      case Q_AND: {
        Chain cb, ca;
        pop(fb, b, &cb);
        pop(fa, a, &ca);
        // Values are kept in 0..100, so the root table's index stays in range.
        int32_t x = std::clamp(v.value(a, fa), 0, 100), y = std::clamp(v.value(b, fb), 0, 100);
        int32_t r = 0;
        if (m == 1 || m == 2) {
          // The p-norm (p = 2) over every operand of the chain: OR the root
          // mean square of the values, AND 100 less that of their distances
          // from 100.
          Chain c{w, 0, 0};
          auto take = [&](const Chain& k, int32_t value) {
            if (k.op == w) {
              c.squares += k.squares;
              c.n += k.n;
            } else {
              const int64_t d = w == Q_OR ? value : 100 - value;
              c.squares += d * d;
              c.n += 1;
            }
          };
          take(fa ? ca : Chain{}, x);
          take(fb ? cb : Chain{}, y);
          const int32_t root = RootTable(int32_t((c.squares * 10 / c.n + 5) / 10));
          r = w == Q_OR ? root : 100 - root;
          push(1, r, c);
          break;
        } else if (m == 3) {
          r = w == Q_OR ? (x || y ? 100 : 0) : (x && y ? 100 : 0);
        } else if (m == 5) {
          r = w == Q_OR ? std::max(x, y) : std::min(x, y);
        }
        push(1, r);
        break;
      }
      default:
        if (isproximity(w)) {
          pop(fa, a);
          int kind = Q_NEAR - w;  // 0..5
          int32_t r = 0;
          if (m != 4) {
            if (v.valid(a) && e->matrix->any(a)) {
              r = m == 3 ? 100 : v.operand(a);
            } else if (kind >= 3) {
              int32_t g = v.operand(a);
              r = m == 3 ? (g > 0 ? 100 : 0) : 100 - g;
            }
          }
          push(1, r);
        }
        break;
    }
  }
  if (st.size() != 2) return 0;
  int32_t f, x;
  pop(f, x);
  if (f) return x;
  return m == 3 ? v.presence(x) : v.operand(x);
}

}  // namespace vendrika
