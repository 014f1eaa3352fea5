#include "search/scoring.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "search/uspc.h"

namespace vendrika {
namespace {

using vendrika::testing::ScratchDir;
using vendrika::testing::writespec;

// A result database of three documents over six terms in one area, with
// term ids in an order the query parser would never give them, so a query
// is scored right only when its operands are mapped onto these ids:
//   1 delta, 2 "alpha near delta", 3 "beta gamma", 4 alpha, 5 beta, 6 gamma.
// doc 1: alpha; doc 2: alpha x2, "beta gamma", "alpha near delta", beta,
// gamma, delta; doc 3: delta.
struct Corpus {
  MemResultRows db;
  Corpus() {
    const int32_t D = 3, T = 8, Q = 3, U = 5;
    db.dim("area", 1);
    db.dim("term", T);
    db.dim("url", U);
    db.dim("method", 5);
    db.dim("query", Q);
    db.array("count", U, T);
    db.array("termsfound", T, 13);
    for (const char* a : {"finalscore", "urlsdeleted", "avgqone", "avgqtwo", "relevance", "reldocnums"})
      db.array(a, U, 1);
    for (const char* a : {"mebirmethod", "ebirmethod", "booleanmethod", "fuzzymethod", "vsmmethod"}) db.array(a, U, Q);
    db.array("termweight", 1, T);
    db.array("postings", 1, T);
    db.array("doccount", 1, 1);
    db.array("termcount", 1, 1);
    const char* terms[] = {"delta", "alpha near delta", "beta gamma", "alpha", "beta", "gamma"};
    for (int32_t t = 1; t <= 6; ++t) db.settext("termsfound", t, terms[t - 1]);
    db.row("count", 1) = {0, 0, 0, 1, 0, 0, 0, 0};
    db.row("count", 2) = {1, 1, 1, 2, 1, 1, 0, 0};
    db.row("count", 3) = {1, 0, 0, 0, 0, 0, 0, 0};
    db.row("postings", 1) = {2, 1, 1, 2, 1, 1, 0, 0};
    db.row("doccount", 1) = {D};
    db.row("termcount", 1) = {6};
  }
  std::vector<int32_t> scores(const char* array, int32_t d) { return db.row(array, d); }
};

std::string appvalues(int method, int multiple, const std::string& more = "") {
  return "MethodSelection|" + std::to_string(method) + "\nMultipleMethods|" + std::to_string(multiple) + "\n" + more;
}

struct ScoringTest : ::testing::Test {
  ScratchDir dir;
  UserSpec spec = 0;
  void load(int method, int multiple, const std::string& weighted = "", const std::string& more = "") {
    writespec("run.spc", {{"[User Query Strings]", "Alpha\n\"beta gamma\"\nalpha NEAR delta\n"},
                          {"[Application Values]", appvalues(method, multiple, more)},
                          {"[Weighted Terms]", weighted}});
    spec = LoadUserSpecifications("run.spc");
    ASSERT_NE(spec, 0u);
    ASSERT_EQ(CurrentUserSpec(), spec);
  }
  void TearDown() override {
    if (spec) UserSpecDestroy(spec);
  }
};

TEST_F(ScoringTest, EachMethodScoresCapitalsPhrasesAndProximityByTheRunsTermIds) {
  // Every cell weighs the default 50 ("WeightMethod" 0). Single-term
  // queries: MEBIR gives count x 50 against the threshold of 12 (1 -> 4,
  // 2 -> 8), EBIR and fuzzy the weight 50, boolean 100.
  struct Case {
    int method;
    const char* array;
    std::vector<int32_t> doc1, doc2, doc3;
  } cases[] = {
      {1, "mebirmethod", {4, 0, 0}, {8, 4, 4}, {0, 0, 0}},
      {2, "ebirmethod", {50, 0, 0}, {50, 50, 50}, {0, 0, 0}},
      {3, "booleanmethod", {100, 0, 0}, {100, 100, 100}, {0, 0, 0}},
      {5, "fuzzymethod", {50, 0, 0}, {50, 50, 50}, {0, 0, 0}},
      // Vector space: idf log10(3/2) for alpha, log10(3) for the phrase and
      // the proximity term; the best raw score is 100.
      {4, "vsmmethod", {37, 0, 0}, {74, 100, 100}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Corpus corpus;
    load(c.method, 0);
    ASSERT_EQ(ComputeScoresOn(corpus.db), 0) << c.method;
    EXPECT_EQ(corpus.scores(c.array, 1), c.doc1) << c.method;
    EXPECT_EQ(corpus.scores(c.array, 2), c.doc2) << c.method;
    EXPECT_EQ(corpus.scores(c.array, 3), c.doc3) << c.method;
    UserSpecDestroy(spec);
    spec = 0;
  }
}

TEST_F(ScoringTest, FinalScoreAndQueryMeansOverMethodsOneToFour) {
  Corpus corpus;
  load(3, 1);  // methods 1, 2 and 3, each under its own method
  ASSERT_EQ(ComputeScoresOn(corpus.db), 0);
  EXPECT_EQ(corpus.scores("mebirmethod", 1), (std::vector<int32_t>{4, 0, 0}));
  EXPECT_EQ(corpus.scores("ebirmethod", 1), (std::vector<int32_t>{50, 0, 0}));
  // doc 1: (4 + 50 + 100) over 3 methods and 1 query = 51.3; query 1 over 4 methods = 38.5.
  EXPECT_EQ(corpus.db.row("finalscore", 1)[0], 51);
  EXPECT_EQ(corpus.db.row("avgqone", 1)[0], 39);
  EXPECT_EQ(corpus.db.row("avgqtwo", 1)[0], 0);
  // doc 2: (8 + 4 + 4 + 50 x 3 + 100 x 3) / 9 = 51.8; query 2: (4 + 50 + 100) / 4.
  EXPECT_EQ(corpus.db.row("finalscore", 2)[0], 52);
  EXPECT_EQ(corpus.db.row("avgqtwo", 2)[0], 39);
  EXPECT_EQ(corpus.db.row("finalscore", 3)[0], 0);
  // Unweighted runs write the default weight back.
  EXPECT_EQ(corpus.db.row("termweight", 1)[3], 50);
}

TEST_F(ScoringTest, OnlyTheSelectedMethodIsRewrittenAndDeletedDocumentsKeepTheirScores) {
  Corpus corpus;
  corpus.db.row("mebirmethod", 1) = {60, 0, 0};
  corpus.db.row("fuzzymethod", 1) = {99, 99, 99};
  corpus.db.row("urlsdeleted", 2) = {1};
  corpus.db.row("ebirmethod", 2) = {11, 22, 33};
  load(2, 0);
  ASSERT_EQ(ComputeScoresOn(corpus.db), 0);
  EXPECT_EQ(corpus.scores("mebirmethod", 1), (std::vector<int32_t>{60, 0, 0}));
  EXPECT_EQ(corpus.scores("ebirmethod", 1), (std::vector<int32_t>{50, 0, 0}));
  EXPECT_EQ(corpus.scores("ebirmethod", 2), (std::vector<int32_t>{11, 22, 33}));
  // The loaded method-1 score takes part; method 5 does not: (60 + 50) / 2.
  EXPECT_EQ(corpus.db.row("finalscore", 1)[0], 55);
  // A deleted document still gets a final score from what it holds: 66 / 3.
  EXPECT_EQ(corpus.db.row("finalscore", 2)[0], 22);
}

TEST_F(ScoringTest, WeightedTermsFromTheSpecificationOrTheDatabase) {
  Corpus corpus;
  load(2, 0, "ALPHA|80\ngamma|0\nbeta|250\nnowhere|40\n");
  std::vector<int32_t> w;
  int32_t weighted = -1;
  ASSERT_EQ(LoadTermWeights(corpus.db, w, 8, 1, 100, &weighted), 0);
  EXPECT_EQ(weighted, 1);
  // alpha 80, beta 250 -> 50, gamma skipped; the rest the weighted default 50.
  EXPECT_EQ(w, (std::vector<int32_t>{50, 50, 50, 80, 50, 50, 50, 50}));
  UserSpecDestroy(spec);

  load(2, 0, "", "WeightSource|1\nWeightMethod|1\n");
  corpus.db.row("termweight", 1) = {0, 30, 0, 60, -4, 0, 0, 0};
  ASSERT_EQ(LoadTermWeights(corpus.db, w, 8, 1, 100, &weighted), 0);
  EXPECT_EQ(weighted, 0);
  EXPECT_EQ(w, (std::vector<int32_t>{97, 30, 97, 60, 97, 97, 97, 97}));
}

TEST_F(ScoringTest, MissingArraysAndQueriesGiveTheirCodes) {
  struct Case {
    const char* drop;
    int32_t code;
  } cases[] = {{"count", 1012}, {"vsmmethod", 1056}, {"avgqtwo", 1092}, {"termcount", 1037}};
  for (const Case& c : cases) {
    Corpus full;
    // Rebuild without one array: copy the fixture's lookups through a filter.
    struct Without : ResultRows {
      ResultRows& base;
      std::string gone;
      Without(ResultRows& b, std::string g) : base(b), gone(std::move(g)) {}
      uint32_t lookup(const char* n) override { return gone == n ? 20 : base.lookup(n); }
      uint32_t dimension(const char* n, int32_t* s) override { return base.dimension(n, s); }
      bool read(const char* n, int32_t r, std::vector<int32_t>& w) override { return gone != n && base.read(n, r, w); }
      bool write(const char* n, int32_t r, const std::vector<int32_t>& w) override {
        return gone != n && base.write(n, r, w);
      }
    } without(full.db, c.drop);
    load(1, 0);
    EXPECT_EQ(ComputeScoresOn(without), c.code) << c.drop;
    UserSpecDestroy(spec);
    spec = 0;
  }
  Corpus corpus;
  EXPECT_EQ(CurrentUserSpec(), 0u);
  EXPECT_EQ(ComputeScoresOn(corpus.db), 1530);  // no current specification
}

TEST(FeedbackRelevance, CentroidRatioAndZeroSum) {
  struct Case {
    double x, S;
    int32_t r;
  } cases[] = {
      {10, 10, 100}, {15, 10, 50}, {20, 10, 0}, {25, 10, 0}, {5, 10, 50}, {0, 10, 0}, {10, 0, 0}, {1e-40, 1e-40, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FeedbackRelevance(c.x, c.S), c.r) << c.x << " " << c.S;
}

TEST_F(ScoringTest, FeedbackFromMarkedDocuments) {
  Corpus corpus;
  load(2, 0);
  // No marked documents, then only deleted ones.
  EXPECT_EQ(RelevanceFeedbackOn(corpus.db), FB_NORELEVANT);
  corpus.db.row("reldocnums", 1) = {2};
  corpus.db.row("urlsdeleted", 2) = {1};
  EXPECT_EQ(RelevanceFeedbackOn(corpus.db), FB_NORELEVANT);
  corpus.db.row("urlsdeleted", 2) = {0};

  // Document 2 alone is the centroid: it scores 100 against itself; doc 1
  // shares only alpha (idf log10(3/2), count 1 against the centroid's 2).
  corpus.db.row("relevance", 5) = {77};
  ASSERT_EQ(RelevanceFeedbackOn(corpus.db), 0);
  EXPECT_EQ(corpus.db.row("relevance", 2)[0], 100);
  // With a = log10(3/2), b = log10(3) and the weight 97 cancelling:
  // S = 8a (alpha) + a (delta) + 4b = 3.4930; x(1) = 2a = 0.3522, 10.1 %;
  // x(3) = a (delta) = 0.1761, 5.0 %.
  EXPECT_EQ(corpus.db.row("relevance", 1)[0], 10);
  EXPECT_EQ(corpus.db.row("relevance", 3)[0], 5);
  EXPECT_EQ(corpus.db.row("relevance", 5)[0], 0);  // rows beyond the documents are cleared
}

TEST_F(ScoringTest, FeedbackReadsAtMost32MarkedRows) {
  Corpus corpus;
  corpus.db.array("reldocnums", 40, 1);
  for (int32_t i = 1; i <= 40; ++i) corpus.db.row("reldocnums", i) = {2};
  load(2, 0);
  // The url dimension (5) bounds the rows read; a long list does not overrun.
  EXPECT_EQ(RelevanceFeedbackOn(corpus.db), 0);
  EXPECT_EQ(corpus.db.row("relevance", 2)[0], 100);
}

}  // namespace
}  // namespace vendrika
