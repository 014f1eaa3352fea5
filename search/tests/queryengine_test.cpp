#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "fixture.h"
#include "search/queryengine.h"
#include "search/termmatrix.h"
#include "search/uspc.h"

using namespace vendrika;
using vendrika::testing::ScratchDir;
using vendrika::testing::writespec;

namespace {

// An engine over U documents, 5 methods, Q queries, one area and level,
// T terms, with the given programs and group rows.
struct Rig {
  QueryEngine* e;
  Rig(std::vector<std::vector<int32_t>> programs, int32_t P = 0, int32_t T = 20, int32_t U = 10) {
    int32_t Q = int32_t(programs.size());
    e = QueryEngineCreateSized(U, 5, Q, 1, 1, T);
    EXPECT_EQ(QueryEngineSetup(e, U, 5, Q, T, std::move(programs), P, T, 1), 0);
    e->termcount = T;
  }
  ~Rig() { QueryEngineFree(e); }
  ScoreTable* t() { return e->table; }
  void weight(int32_t term, int32_t w) { t()->weights[size_t(term - 1)] = w; }
  void hit(int32_t term, int32_t pos, int times = 1) {
    for (int i = 0; i < times; ++i) PosMatrixRecord(e->term, term, pos + i, 0);
  }
  int32_t run(int32_t method, int q = 0) {
    t()->eval->method = method;
    t()->eval->program = &t()->programs[size_t(q)];
    return QueryEvalRun(t()->eval);
  }
};

TEST(Evaluator, WorkedValues) {
  // a = term 1 (weight 60), b = term 2 (weight 80), each seen once.
  Rig r({{1, 2, Q_OR, 0}, {1, 2, Q_AND, 0}, {1, 2, 0}, {3, Q_NOT, 0}, {1, Q_NOT, 0}});
  QueryEngineNextDoc(r.e);
  r.weight(1, 60);
  r.weight(2, 80);
  r.hit(1, 1);
  r.hit(2, 5);
  EXPECT_EQ(r.run(2, 0), 71);
  EXPECT_EQ(r.run(2, 1), 68);
  EXPECT_EQ(r.run(5, 0), 80);
  EXPECT_EQ(r.run(5, 1), 60);
  EXPECT_EQ(r.run(2, 2), 0);  // two values left on the stack
  // NOT of a term that is absent: its mean weight, else the default weight.
  EXPECT_EQ(r.run(2, 3), DefaultTermWeight());
  r.weight(3, 40);
  EXPECT_EQ(r.run(1, 3), 40);
  for (int m : {1, 2, 5}) EXPECT_EQ(r.run(m, 4), 0) << m;  // NOT of a present term
  for (int q = 0; q < 5; ++q) {
    int32_t s = r.run(3, q);
    EXPECT_TRUE(s == 0 || s == 100) << q;
  }
  EXPECT_EQ(r.run(3, 0), 100);
  EXPECT_EQ(r.run(4, 0), 0);
}

// Under MEBIR and EBIR a chain of ORs or of ANDs is one operator over all
// its operands: the order of the operands and the way the chain is nested
// change no score, and two operands keep the two-way values.
TEST(Evaluator, ChainsOfOneOperatorIgnoreTheOrderOfTheirOperands) {
  const int32_t weights[] = {30, 55, 70, 90, 100};
  std::vector<int32_t> terms = {1, 2, 3, 4, 5};
  std::vector<std::vector<int32_t>> programs;
  for (int32_t op : {Q_OR, Q_AND}) {
    std::vector<int32_t> p = terms;
    do {
      std::vector<int32_t> left = {p[0]}, right = p, grouped = {p[0], p[1], op, p[2], p[3], op, op, p[4], op};
      for (size_t i = 1; i < p.size(); ++i) left.insert(left.end(), {p[i], op});
      right.insert(right.end(), p.size() - 1, op);
      for (auto* prog : {&left, &right, &grouped}) {
        prog->push_back(0);
        programs.push_back(*prog);
      }
    } while (std::next_permutation(p.begin(), p.end()));
  }
  const size_t perop = programs.size() / 2;
  for (int32_t t : terms) programs.push_back({t, 0});
  Rig r(programs);
  QueryEngineNextDoc(r.e);
  for (int32_t t : terms) r.weight(t, weights[t - 1]);
  for (int32_t t = 1; t <= 4; ++t) r.hit(t, t * 3);  // term 5 is absent
  for (int m : {1, 2}) {
    SCOPED_TRACE(m);
    int64_t orsq = 0, andsq = 0;
    for (int32_t t : terms) {
      const int32_t x = r.run(m, int(2 * perop) + t - 1);
      orsq += x * x;
      andsq += (100 - x) * (100 - x);
    }
    const int32_t wantor = RootTable(int32_t((orsq * 10 / 5 + 5) / 10));
    const int32_t wantand = 100 - RootTable(int32_t((andsq * 10 / 5 + 5) / 10));
    for (size_t q = 0; q < perop; ++q) ASSERT_EQ(r.run(m, int(q)), wantor) << q;
    for (size_t q = perop; q < 2 * perop; ++q) ASSERT_EQ(r.run(m, int(q)), wantand) << q;
  }
}

TEST(Evaluator, TwoOperandsAndMixedChainsKeepTheTwoWayValues) {
  // Terms 1 to 3 seen once with the weights below: their values are the
  // weights (method 2).
  Rig r({{1, 2, Q_OR, 0},
         {2, 1, Q_OR, 0},
         {1, 3, Q_AND, 0},
         {1, 2, Q_AND, 3, Q_OR, 0},  // an AND under an OR is an operand of its own
         {1, 2, Q_OR, Q_NOT, 3, Q_OR, 0},
         {4, 5, Q_OR, 0}});
  QueryEngineNextDoc(r.e);
  r.weight(1, 60);
  r.weight(2, 80);
  r.weight(3, 25);
  for (int32_t t = 1; t <= 3; ++t) r.hit(t, t * 4);
  auto or2 = [](int32_t x, int32_t y) { return int32_t(RootTable(((x * x + y * y) * 10 / 2 + 5) / 10)); };
  auto and2 = [](int32_t x, int32_t y) {
    return 100 - RootTable((((100 - x) * (100 - x) + (100 - y) * (100 - y)) * 10 / 2 + 5) / 10);
  };
  EXPECT_EQ(r.run(2, 0), 71);
  EXPECT_EQ(r.run(2, 1), 71);
  EXPECT_EQ(r.run(2, 2), and2(60, 25));
  EXPECT_EQ(r.run(2, 3), or2(and2(60, 80), 25));
  EXPECT_EQ(r.run(2, 4), or2(100 - or2(60, 80), 25));
  EXPECT_EQ(r.run(2, 5), 0);  // neither term present
}

TEST(Evaluator, MethodOneCapsCountsAtTheThreshold) {
  Rig r({{1, 0}});
  QueryEngineNextDoc(r.e);
  r.weight(1, 50);
  r.hit(1, 1, 20);
  EXPECT_EQ(r.e->table->eval->threshold, 12);
  EXPECT_EQ(r.run(1), 50);  // (12 x 50 x 1000 / 1200 + 5) / 10
  EXPECT_EQ(r.run(2), 50);
}

TEST(Evaluator, RootTableAndBoundedOperands) {
  EXPECT_EQ(RootTable(5000), 71);
  EXPECT_EQ(RootTable(1000), 32);
  EXPECT_EQ(RootTable(10000), 100);
  EXPECT_EQ(RootTable(0), 0);
  // Counts in two areas under method 1 would exceed 100; values stay 0..100.
  QueryEngine* e = QueryEngineCreateSized(4, 5, 1, 2, 1, 4);
  ASSERT_EQ(QueryEngineSetup(e, 4, 5, 1, 8, {{1, 2, Q_OR, 0}}, 0, 4, 1), 0);
  QueryEngineNextDoc(e);
  for (int i = 0; i < 30; ++i) {
    PosMatrixRecord(e->term, 1, i + 1, 0);
    PosMatrixRecord(e->term, 1, i + 1, 1);
  }
  e->table->eval->method = 1;
  e->table->eval->program = &e->table->programs[0];
  EXPECT_EQ(QueryEvalRun(e->table->eval), 71);  // Or(100, 0)
  QueryEngineFree(e);
}

TEST(PositionMatrix, ProximityRowsFireAtTheirBoundaries) {
  struct Case {
    int32_t op;
    int32_t bpos;  // a is at 5
    bool fires;
  } cases[] = {
      {Q_NEAR, 14, true},      {Q_NEAR, 16, false},     {Q_NEAR, 15, true},       {Q_NEAR, 1, true},
      {Q_BEFORE, 3, false},    {Q_BEFORE, 6, true},     {Q_BEFORE, 15, true},     {Q_BEFORE, 16, false},
      {Q_BEFORE, 5, false},    {Q_AFTER, 3, true},      {Q_AFTER, 6, false},      {Q_AFTER, -5, true},
      {Q_NOTNEAR, 16, true},   {Q_NOTNEAR, 14, false},  {Q_NOTBEFORE, 3, true},   {Q_NOTBEFORE, 6, false},
      {Q_NOTAFTER, 6, true},   {Q_NOTAFTER, 3, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " b at " + std::to_string(c.bpos));
    Rig r({{1, c.op, 0}}, 1);
    int32_t ids[2] = {3, 4};
    ASSERT_EQ(QueryEngineAddProximity(r.e, 2, c.op, 10, 0, ids), 0);
    QueryEngineNextDoc(r.e);
    if (c.bpos < 1) {
      r.hit(4, 1);  // b first, a later: AFTER holds
      r.hit(3, 1 - c.bpos);
    } else {
      r.hit(3, 5);
      r.hit(4, c.bpos);
    }
    EXPECT_EQ(r.e->term->count(1, 0), c.fires ? 1 : 0);
  }
}

TEST(PositionMatrix, GroupsNeedEveryOperandAndChain) {
  // Row 0: phrase "new york" (ids 3, 4); row 1: the phrase NEAR city (id 5).
  Rig r({{2, Q_NEAR, 0}}, 2);
  int32_t phrase[2] = {3, 4}, prox[2] = {1, 5};
  ASSERT_EQ(QueryEngineAddProximity(r.e, 2, Q_BEFORE, 1, 0, phrase), 0);
  ASSERT_EQ(QueryEngineAddProximity(r.e, 2, Q_NEAR, 10, 0, prox), 0);
  EXPECT_EQ(QueryEngineAddProximity(r.e, 2, Q_NEAR, 10, 0, prox), -1);  // all slots taken
  QueryEngineNextDoc(r.e);
  r.hit(5, 1);
  r.hit(3, 3);
  EXPECT_EQ(r.e->term->count(2, 0), 0);  // york has not occurred
  r.hit(4, 5);                            // not directly after new
  EXPECT_EQ(r.e->term->count(1, 0), 0);
  r.hit(3, 8);
  r.hit(4, 9);  // new york at 8, 9: the phrase, then the proximity term
  EXPECT_EQ(r.e->term->count(1, 0), 1);
  EXPECT_EQ(r.e->term->count(2, 0), 1);
  EXPECT_EQ(r.e->area->count(2, 0), 1);  // the area matrix counts along
  QueryEngineDropDoc(r.e);
  EXPECT_EQ(r.e->area->count(2, 0), 0);
  EXPECT_EQ(r.e->doc, 0);
}

TEST(PositionMatrix, BatchModeReachesTheAreaMatrixOnlyAtFlush) {
  // The phrase "new york" (ids 3, 4) as row 0; term 5 reads no group.
  Rig r({{1, 0}}, 1);
  int32_t phrase[2] = {3, 4};
  ASSERT_EQ(QueryEngineAddProximity(r.e, 2, Q_BEFORE, 1, 0, phrase), 0);
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "kept");
    QueryEngineNextDoc(r.e);
    r.e->term->batch = true;
    r.hit(5, 1, 2);
    PosMatrixCountPlain(r.e->term, 5);
    r.hit(3, 4);
    r.hit(4, 5);  // completes the phrase in batch mode too
    // Term 9 is only counted plain: it is in no list of rows, and above
    // every row that is.
    PosMatrixCountPlain(r.e->term, 9);
    PosMatrixCountPlain(r.e->term, 9);
    EXPECT_EQ(r.e->term->count(5, 0), 3);
    EXPECT_EQ(r.e->term->count(1, 0), 1);
    EXPECT_EQ(r.e->term->count(9, 0), 2);
    EXPECT_EQ(r.e->term->touched.size(), 4u);  // each row once
    if (drop) {
      QueryEngineDropDoc(r.e);  // nothing had reached the area matrix
    } else {
      EXPECT_EQ(r.e->area->count(5, 0), 0);
      PosMatrixFlush(r.e->term);
    }
    EXPECT_FALSE(r.e->term->batch);
    EXPECT_EQ(r.e->area->count(5, 0), 3);
    EXPECT_EQ(r.e->area->count(1, 0), 1);
    EXPECT_EQ(r.e->area->count(9, 0), 2);
  }
  QueryEngineNextDoc(r.e);  // the next page starts from nothing
  for (int32_t t : {1, 3, 4, 5, 9}) EXPECT_EQ(r.e->term->count(t, 0), 0) << t;
}

// A page's plain counts, made in one run over its terms (those out of
// range skipped), reach the parent matrix and the page counts at the hit
// count: for every size of the block of rows held (taken four rows at a
// time, the rest one by one), with and without a parent, and with fewer
// page counts than rows.
TEST(PositionMatrix, PlainCountsReachTheTotalsAndPageCounts) {
  constexpr int32_t R = 12;
  for (int32_t hi = 1; hi <= 11; ++hi)
    for (bool parent : {false, true})
      for (int32_t n : {hi, hi - 1}) {
        SCOPED_TRACE(::testing::Message() << "hi " << hi << (parent ? " parent" : "") << " n " << n);
        PosMatrix* up = PosMatrixCreate(R, 0, R, 1, 1);
        PosMatrix* m = PosMatrixCreate(R, 0, R, 1, 1);
        ASSERT_TRUE(up && m);
        PosMatrixLink(m, nullptr, nullptr, parent ? up : nullptr);
        for (int32_t t = 1; t <= R; ++t) up->counts[size_t(t - 1)] = 100 * t;
        m->batch = true;
        // Every third term from hi down, the odd ones twice; 0 and R + 1
        // are out of range.
        std::vector<int32_t> terms = {0, R + 1};
        std::map<int32_t, int32_t> want;
        for (int32_t t = hi; t >= 1; t -= 3)
          for (int32_t k = 0; k < 1 + t % 2; ++k) {
            terms.push_back(t);
            ++want[t];
          }
        PosMatrixCountPlainRun(m, terms.data(), terms.size(), uint32_t(R));
        EXPECT_EQ(m->plainhi, hi);
        std::vector<int32_t> pages(R, 7);
        PosMatrixFlushHits(m, pages.data(), n);
        for (int32_t t = 1; t <= R; ++t) {
          const int32_t c = want.count(t) ? want[t] : 0;
          EXPECT_EQ(m->count(t, 0), c) << t;
          EXPECT_EQ(pages[size_t(t - 1)], 7 + (c != 0 && t <= n)) << t;
          EXPECT_EQ(up->counts[size_t(t - 1)], 100 * t + (parent ? c : 0)) << t;
        }
        PosMatrixFree(m);
        PosMatrixFree(up);
      }
}

TEST(ScoreTable, MeansFinalScoreAndBooleanRelevance) {
  Rig r({{1, 0}, {2, 0}});
  ScoreTable* t = r.t();
  t->score(1, 1, 1) = 60;
  t->score(1, 1, 2) = 40;
  EXPECT_EQ(ScoreFinal(t, 1, 2), 50);
  EXPECT_EQ(ScoreFinal(t, 1, 6), 0);
  t->score(1, 2, 1) = 90;
  EXPECT_EQ(ScoreFinal(t, 1, 2), 48);  // (60 + 40 + 90) over 2 methods x 2 queries
  EXPECT_EQ(ScoreQueryMean(t, 1, 1, 2), 75);
  t->mean(1, 1) = 50, t->mean(1, 2) = 61, t->mean(1, 3) = 0;
  EXPECT_EQ(ScoreMeanOfMethods(t, 1, 3), 37);  // 111 / 3 = 37.0
  EXPECT_EQ(ScoreMethodMean(t, 1, 9), 0);

  // Four of five queries hold: boolean mean 80, so method 3 gives 0.
  Rig b({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}});
  QueryEngineNextDoc(b.e);
  b.hit(1, 1);
  QueryEngineSetMethod(b.e, 3);
  EXPECT_EQ(QueryEngineRelevance(b.e), 0);
  EXPECT_EQ(ScoreMethodMean(b.t(), 1, 3), 80);
  QueryEngineSetMethod(b.e, 1);
  EXPECT_GT(QueryEngineRelevance(b.e), 0);
  QueryEngineSetMethod(b.e, 9);  // ignored
  EXPECT_EQ(b.e->method, 1);
}

TEST(ScoreTable, CountHitsCountsDocumentsPerTerm) {
  Rig r({{1, 0}}, 0, 4);
  for (int d = 0; d < 3; ++d) {
    QueryEngineNextDoc(r.e);
    r.hit(1, 1, 3);
    if (d == 0) r.hit(2, 4);
    QueryEngineCountHits(r.e);
  }
  EXPECT_EQ(r.e->pagecounts[0], 3);
  EXPECT_EQ(r.e->pagecounts[1], 1);
  EXPECT_EQ(r.e->area->count(1, 0), 9);
}

TEST(VectorSpace, IdfPercentagesAndCuts) {
  ScratchDir dir;
  // Term 1 in two of four documents, term 2 in all four (idf of 4/3).
  std::vector<std::vector<int32_t>> rows = {{2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}};
  CountRows counts = [&](int32_t d, std::vector<int32_t>& row) {
    row = rows[size_t(d - 1)];
    return true;
  };
  struct Case {
    const char* k;
    std::vector<int32_t> scores, means;
  } cases[] = {
      {"0", {100, 21, 71, 7}, {100, 21, 71, 0}},
      {"2", {100, 33, 100, 7}, {159, 33, 112, 0}},
  };
  for (auto& c : cases) {
    writespec("v.spc", {{"[Application Values]", std::string("StandardDeviationVSM|") + c.k + "\n"}});
    ASSERT_NE(LoadUserSpecifications("v.spc"), 0u);
    Rig r({{1, 2, Q_OR, 0}}, 0, 3, 4);
    r.t()->score(4, 4, 1) = 7;  // a document without any term keeps its cell
    ScoreVsm(r.t(), 4, {2, 4, 0}, counts);
    for (int d = 1; d <= 4; ++d) {
      EXPECT_EQ(r.t()->score(d, 4, 1), c.scores[size_t(d - 1)]) << c.k << " doc " << d;
      EXPECT_EQ(ScoreMethodMean(r.t(), d, 4), c.means[size_t(d - 1)]) << c.k << " doc " << d;
    }
    UserSpecDestroy(CurrentUserSpec());
  }
}

TEST(VectorSpace, DeletedDocumentsAndAZeroCut) {
  std::vector<std::vector<int32_t>> rows = {{2, 0}, {1, 0}};
  CountRows counts = [&](int32_t d, std::vector<int32_t>& row) {
    row = rows[size_t(d - 1)];
    return true;
  };
  Rig r({{1, 0}}, 0, 2, 2);
  r.t()->score(1, 4, 1) = 33;
  r.t()->mean(1, 4) = 33;
  ScoreVsm(r.t(), 2, {1, 0}, counts, [](int32_t d) { return d == 1 ? 1 : 0; });
  EXPECT_EQ(r.t()->score(1, 4, 1), 33);
  EXPECT_EQ(r.t()->mean(1, 4), 33);
  EXPECT_EQ(r.t()->score(2, 4, 1), 100);

  // One document under a standard-deviation cut: every score equals the
  // mean, the cut is 0, and the document scores 0 instead of dividing by it.
  ScratchDir dir;
  writespec("z.spc", {{"[Application Values]", "StandardDeviationVSM|1\n"}});
  ASSERT_NE(LoadUserSpecifications("z.spc"), 0u);
  Rig z({{1, 0}}, 0, 2, 2);
  ScoreVsm(z.t(), 1, {1, 0}, [](int32_t, std::vector<int32_t>& row) {
    row = {3, 0};
    return true;
  });
  EXPECT_EQ(z.t()->score(1, 4, 1), 0);
  EXPECT_EQ(z.t()->mean(1, 4), 0);
  UserSpecDestroy(CurrentUserSpec());
}

class TermMatrixTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  MemTermIndex index;
  std::map<uint32_t, std::string> found;
  QueryEngine* e = nullptr;
  TermsFoundWriter tf = [this](uint32_t id, const std::string& text) { found[id] = text; };
  void TearDown() override {
    QueryEngineFree(e);
    if (CurrentUserSpec()) UserSpecDestroy(CurrentUserSpec());
  }
  int build(const std::string& queries, const std::string& values = "", const std::string& weights = "",
            int32_t M = 5) {
    writespec("t.spc", {{"[User Query Strings]", queries}, {"[Application Values]", values},
                        {"[Weighted Terms]", weights}});
    EXPECT_NE(LoadUserSpecifications("t.spc"), 0u);
    e = QueryEngineCreateSized(50, M, 5, 1, 1, 40);
    int32_t method = 0;
    return BuildTermMatrix(e, &index, tf, UserSpecGetUserQueryStrings(CurrentUserSpec()), &method);
  }
  std::vector<int32_t> program(int q) { return e->table->programs[size_t(q)]; }
};

TEST_F(TermMatrixTest, ProximityTermComesFirst) {
  ASSERT_EQ(build("alpha NEAR beta\n"), 0);
  EXPECT_EQ(index.key(1), "alpha near beta");
  EXPECT_EQ(index.key(2), "alpha");
  EXPECT_EQ(index.key(3), "beta");
  EXPECT_EQ(found[1], "alpha near beta");
  EXPECT_EQ(program(0), (std::vector<int32_t>{1, Q_NEAR, 0}));
  ASSERT_EQ(e->table->rows.size(), 1u);
  const GroupRow& g = e->table->rows[0];
  EXPECT_EQ(g.op, Q_NEAR);
  EXPECT_EQ(g.d, 10);
  EXPECT_EQ(g.operands, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(e->termcount, 3);
}

TEST_F(TermMatrixTest, SameExpressionInTwoQueriesSharesItsId) {
  ASSERT_EQ(build("cats BEFORE dogs\nmice\ncats BEFORE dogs\n", "BeforeDistance|4\n"), 0);
  EXPECT_EQ(program(0), (std::vector<int32_t>{1, Q_BEFORE, 0}));
  EXPECT_EQ(program(2), (std::vector<int32_t>{1, Q_BEFORE, 0}));
  EXPECT_EQ(program(1), (std::vector<int32_t>{int32_t(index.find("mice")), 0}));
  EXPECT_EQ(e->table->rows[0].d, 4);
}

TEST_F(TermMatrixTest, PhraseGetsABeforeRowOfDistanceOne) {
  ASSERT_EQ(build("\"New York\" AND city*\n"), 0);
  EXPECT_EQ(index.key(1), "new york");
  ASSERT_EQ(e->table->rows.size(), 1u);
  const GroupRow& g = e->table->rows[0];
  EXPECT_EQ(g.op, Q_BEFORE);
  EXPECT_EQ(g.d, 1);
  EXPECT_EQ(g.operands, (std::vector<int32_t>{int32_t(index.find("new")) - 1, int32_t(index.find("york")) - 1}));
  // The phrase's words follow the query's own words.
  EXPECT_EQ(index.key(2), "city*");
  // The truncated word became a pattern of the automaton.
  uint32_t v;
  int32_t err;
  dfascan("cityscape", e->work.table.data(), e->work.states, v, err);
  EXPECT_EQ(v & ~kTruncMatch, 2u);
}

TEST_F(TermMatrixTest, WeightsAndTheDefaultScore) {
  ASSERT_EQ(build("apples OR pears\n", "", "apples|0\npears|150\nplums|70\n"), 0);
  auto w = [&](const char* t) { return e->table->weights[size_t(index.find(t)) - 1]; };
  EXPECT_EQ(w("apples"), 50);
  EXPECT_EQ(w("pears"), 50);
  EXPECT_EQ(w("plums"), 70);  // weighted-only terms come last
  EXPECT_EQ(index.find("plums"), 3u);
  EXPECT_EQ(e->weighted, 1);
  // Explicit weights exist, so unweighted terms score 50, not 97.
  EXPECT_EQ(e->table->eval->defscore, 50);
  EXPECT_EQ(e->termcount, 3);
}

// Weights or none, a term without its own weighs what the scoring run
// gives it: 50, or 97 with "WeightMethod" 1.
TEST_F(TermMatrixTest, TheDefaultWeightFollowsWeightMethod) {
  ASSERT_EQ(build("apples\n", "", "apples|0\n"), 0);
  EXPECT_EQ(e->weighted, 0);
  EXPECT_EQ(e->table->eval->defscore, 50);
  QueryEngineFree(e);
  ASSERT_EQ(build("apples\n", "WeightMethod|1\n", "apples|0\n"), 0);
  EXPECT_EQ(e->table->eval->defscore, 97);
  QueryEngineFree(e);
  ASSERT_EQ(build("apples\n", "WeightMethod|1\n", "apples|60\n"), 0);
  EXPECT_EQ(e->weighted, 1);
  EXPECT_EQ(e->table->eval->defscore, 97);
}

TEST_F(TermMatrixTest, QueryFormatOneJoinsWordsByOr) {
  ASSERT_EQ(build("red apples, green pears\n", "QueryFormat|1\n"), 0);
  EXPECT_EQ(program(0), (std::vector<int32_t>{1, 2, Q_OR, 3, Q_OR, 4, Q_OR, 0}));
  EXPECT_EQ(index.key(3), "green");
}

TEST_F(TermMatrixTest, DimensionsAndErrorsGiveCodes) {
  EXPECT_EQ(build("a1\nb1\nc1\nd1\ne1\nf1\n"), TM_QUERYDIM);
  QueryEngineFree(e);
  e = nullptr;
  UserSpecDestroy(CurrentUserSpec());
  EXPECT_EQ(build("a1\n", "", "", 4), TM_METHODDIM);
  QueryEngineFree(e);
  e = nullptr;
  UserSpecDestroy(CurrentUserSpec());
  EXPECT_EQ(build("cats dogs\n"), QE_TWOOPERANDS);
  UserSpecDestroy(CurrentUserSpec());
  QueryEngineFree(e);
  e = nullptr;
  // 41 distinct words for a term dimension of 40.
  std::string many = "w0";
  for (int i = 1; i <= 40; ++i) many += " OR w" + std::to_string(i);
  EXPECT_EQ(build(many + "\n"), TM_TERMINDEX);
  EXPECT_EQ(BuildTermMatrix(nullptr, &index, tf, 1, nullptr), TM_NOENGINE);
  UserSpecDestroy(CurrentUserSpec());
  QueryEngineFree(e);
  e = nullptr;
  EXPECT_EQ(build("cats\n", "RelevanceFeedback|1\n"), TM_DBOPEN);  // no database named
}

}  // namespace
