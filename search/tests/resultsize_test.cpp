#include "search/resultsize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "search/databases.h"
#include "search/ranking.h"
#include "search/resultspage.h"
#include "search/scoring.h"
#include "search/searchlog.h"
#include "search/uspc.h"
#include "store/databank.h"

namespace vendrika {
namespace {

using vendrika::testing::readfile;
using vendrika::testing::readrow;
using vendrika::testing::rowtext;
using vendrika::testing::ScratchDir;
using vendrika::testing::writefile;
using vendrika::testing::writespec;

uint32_t dimension(const char* file, const char* name) {
  uint32_t msg = 0, status = 0;
  tBank* b = bankopen(file, 1, &msg);
  if (!b) return 0;
  const uint32_t n = DimensionSize(b->stream, name, &status);
  bankclose(b);
  return status ? 0 : n;
}

// Page n holds "alpha" and two words of its own, so that the pages hold
// more distinct words than the 1000 terms of the old fixed result database.
std::vector<CorpusPage> manypages(int count) {
  std::vector<CorpusPage> pages;
  for (int n = 1; n <= count; ++n) {
    std::string own;
    for (int v = n; v > 0; v /= 26) own += char('a' + v % 26);
    pages.push_back({"http://many.test/" + std::to_string(n), "Page " + std::to_string(n),
                     "alpha x" + own + " y" + own + (n % 2 ? " beta" : ""), false});
  }
  return pages;
}

// The application's path: the result database made for the search, then
// the ranking. Every one of the 1400 pages is kept, on all its words.
TEST(ResultDbPrepare, ARunKeepsEveryPageOfTheSearch) {
  ScratchDir dir;
  ASSERT_EQ(CorpusWriteSearchDb("many", manypages(1400)), 0);
  writespec("res.spc", {{"[User Query Strings]", "alpha\nbeta\n"}});
  ASSERT_EQ(ResultDbPrepare("many", "res"), 0);
  EXPECT_EQ(dimension("res.dba", "url"), 1400u);
  EXPECT_GT(dimension("res.dba", "term"), 2802u);  // alpha, beta and two words a page
  EXPECT_EQ(dimension("res.dba", "query"), 5u);
  ASSERT_EQ(RankSearchResults("many", "res"), 0);
  const RankStats& s = RankLastRun();
  EXPECT_EQ(s.pages, 1400);
  EXPECT_EQ(s.kept, 1400);
  EXPECT_EQ(s.dropped + s.failed + s.partial, 0);
  EXPECT_EQ(readrow("res.dba", "doccount", 1)[0], 1400u);
  EXPECT_EQ(readrow("res.dba", "termcount", 1)[0], 2802u);
  EXPECT_EQ(rowtext(readrow("res.dba", "urlname", 1400)), "http://many.test/1400");
}

// A result database too small for the search loses pages: the run says
// how many and why, and gives 1068.
TEST(ResultDbPrepare, ATooSmallResultDatabaseFailsTheRunWithItsCounts) {
  ScratchDir dir;
  ASSERT_EQ(CorpusWriteSearchDb("many", manypages(30)), 0);
  writespec("res.spc", {{"[User Query Strings]", "alpha\n"}});
  ResultShape shape;
  shape.U = 20;
  ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
  EXPECT_EQ(RankSearchResults("many", "res"), kRankPagesLost);
  EXPECT_EQ(RankCount("kept"), 20);
  EXPECT_EQ(RankCount("dropped"), 10);
  EXPECT_EQ(RankCount("failed"), 0);
  EXPECT_NE(RankReportFor("res").find("10 dropped (10 for want of a URL row in the result database)"),
            std::string::npos)
      << RankReportFor("res");
  EXPECT_EQ(RankReportFor("other"), "");
  // Made for the search, it keeps them all.
  ASSERT_EQ(ResultDbPrepare("many", "res"), 0);
  EXPECT_EQ(RankSearchResults("many", "res"), 0);
  EXPECT_EQ(RankCount("kept"), 30);
}

TEST(ResultDbPrepare, FailuresGiveCodes) {
  ScratchDir dir;
  EXPECT_EQ(ResultDbPrepare("many", "res"), 1026);  // no res.spc
  writespec("res.spc", {{"[User Query Strings]", "alpha\n"}});
  EXPECT_EQ(ResultDbPrepare("nosuch", "res"), 1032);
  EXPECT_EQ(ResultDbPrepare(nullptr, "res"), 1025);
}

// Pages holding more words than the cell budget leaves room for: the term
// rows are cut to it, and the cut is logged.
TEST(ResultDbPrepare, TheTermRowsKeepToTheCellBudget) {
  ScratchDir dir;
  std::vector<CorpusPage> pages;
  for (int n = 0; n < 3000; ++n) {
    std::string text = "alpha";
    for (int k = 0; k < 5; ++k) {
      text += " w";
      for (int v = n * 5 + k + 1; v > 0; v /= 26) text += char('a' + v % 26);
    }
    pages.push_back({"http://cells.test/" + std::to_string(n), "", text, false});
  }
  ASSERT_EQ(CorpusWriteSearchDb("many", pages), 0);
  writespec("res.spc", {{"[User Query Strings]", "alpha\n"}});
  searchlogclear();
  ResultShape shape;
  ASSERT_EQ(ResultDbShape("many", "res", &shape), 0);
  EXPECT_EQ(shape.U, 3000u);
  EXPECT_EQ(shape.T, uint32_t(kResultCellsMax / 3000));
  ASSERT_EQ(searchlogrecords().size(), 1u);
  EXPECT_NE(searchlogrecords()[0].second.find("fewer than the"), std::string::npos);
}

// The shipped default specification answers a plain question: its words
// are joined by OR, punctuation and all.
TEST(PlainQuestions, TheDefaultSpecificationAnswersThem) {
  ScratchDir dir;
  std::vector<CorpusPage> pages = {
      {"http://q.test/1", "Heat", "how heat flows through a wall", false},
      {"http://q.test/2", "Walls", "walls of brick/stone and heat", false},
      {"http://q.test/3", "Other", "nothing to see here", false}};
  ASSERT_EQ(CorpusWriteSearchDb("pages", pages), 0);
  std::string spec = readfile(std::string(VENDRIKA_SOURCE_DIR) + "/data/demo.spc");
  const size_t from = spec.find("[User Query Strings]\n"), to = spec.find("END\n", from);
  ASSERT_NE(from, std::string::npos);
  spec.replace(from, to - from, "[User Query Strings]\nHow does heat flow through brick/stone walls(today)?\n");
  writefile("res.spc", spec);
  writefile("engine.une", "");
  ASSERT_EQ(ResultDbPrepare("pages", "res"), 0);
  ASSERT_EQ(RankSearchResults("pages", "res"), 0);
  EXPECT_EQ(RankLastRun().kept, 2);
  EXPECT_EQ(RankLastRun().rejected, 1);
  // Through scoring to the results page: the best pages, best first.
  UserSpec u = LoadUserSpecifications("res.spc");
  ASSERT_NE(u, 0u);
  // DatabaseName of the shipped specification names the search database;
  // the program points it at the result database, as here.
  ASSERT_EQ(SetSpecStringValue(UserSpecGetApplicationStrings(u), "DatabaseName", "res.dba"), 0);
  ASSERT_EQ(ComputeScores(), 0);
  UserSpecDestroy(u);
  const uint32_t index = ResultsPageBegin("results.htm", "res");
  ASSERT_NE(index, 0u);
  EXPECT_EQ(ResultsAddBest("res", index, 1), 1);
  EXPECT_EQ(ResultsPageEnd(index, ""), 0);
  const std::string html = readfile("results.htm");
  EXPECT_NE(html.find("<DT><A HREF=\"http://q.test/2\">Walls</A>"), std::string::npos) << html;
  EXPECT_EQ(html.find("http://q.test/1\""), std::string::npos);
  EXPECT_NE(html.find("<P>Ranked 3 pages: 2 kept, 1 not relevant or excluded, 0 dropped, 0 failed.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vendrika
