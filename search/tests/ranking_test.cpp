#include "search/ranking.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "search/corpus.h"
#include "search/databases.h"
#include "search/scoring.h"
#include "search/searchlog.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {
namespace {

using vendrika::testing::readrow;
using vendrika::testing::rowtext;
using vendrika::testing::ScratchDir;
using vendrika::testing::writespec;

std::vector<std::string> words(const std::string& text, int32_t* links = nullptr) {
  std::vector<std::string> out;
  int32_t n = 0;
  RankWords(text.data(), int32_t(text.size()), links ? links : &n, [&](std::string_view w) {
    out.emplace_back(w);
    return true;
  });
  return out;
}

TEST(RankWords, SplitsPagesIntoWords) {
  using W = std::vector<std::string>;
  struct Case {
    std::string text;
    W words;
  } cases[] = {
      {"Re-run, don't stop.", {"re", "-", "run", ",", "don", "'", "t", "stop", "."}},
      {"3.14e+10 apples", {"apples"}},
      {"1999.", {"."}},
      {"1,000,000 x2 E5", {"x2", "e5"}},
      {"a < b", {"a", "b"}},
      {"<b>Bold</b><!-- note -->text", {"bold", "text"}},
      {"_under snake_case", {"_", "under", "snake_case"}},
      {std::string(60, 'Q') + " end", {std::string(50, 'q'), "end"}},
      // Lowered eight bytes at a time, and byte by byte where a word ends
      // the text.
      {"Zebra_CROSSING_Signs9 x", {"zebra_crossing_signs9", "x"}},
      {"ABCDEFGH", {"abcdefgh"}},
      {"x HelloWorldAgainAndAgain", {"x", "helloworldagainandagain"}},
      {"end " + std::string(55, 'Q'), {"end", std::string(50, 'q')}},
      {"tag <unterminated", {"tag"}},
      {"caf\xc3\xa9 ok", {"caf", "ok"}},
  };
  for (const Case& c : cases) EXPECT_EQ(words(c.text), c.words) << c.text;
}

// A word ends at the first byte that is no letter, digit or '_': every
// byte value, at every place of the first sixteen bytes of a word (read
// eight at a time where the text goes on), and at the end of the text.
// The byte that ends it is a token of its own ('\'', ',', '-', '.'),
// opens a tag ('<', unterminated here, so nothing follows) or is passed
// over.
TEST(RankWords, EveryByteEndsAWordOrNot) {
  for (int c = 0; c < 256; ++c) {
    const bool wordbyte = (c < 128 && std::isalnum(c)) || c == '_';
    const bool single = c == '\'' || c == ',' || c == '-' || c == '.';
    const char lower = char(std::tolower(c));
    for (size_t len = 1; len <= 17; ++len)
      for (const std::string& tail : {"m " + std::string(16, ' '), std::string("m")}) {
        const std::string text = std::string(len, 'K') + char(c) + tail;
        std::vector<std::string> want;
        if (wordbyte) {
          want = {std::string(len, 'k') + lower + "m"};
        } else {
          want = {std::string(len, 'k')};
          if (single) want.push_back(std::string(1, char(c)));
          if (c != '<') want.push_back("m");
        }
        EXPECT_EQ(words(text), want) << "byte " << c << " after " << len << " letters";
      }
  }
}

// Several short words to sixteen bytes, each placed at every offset from
// where the word before it began, with the text going on behind them or
// ending just after them.
TEST(RankWords, SplitsShortWordsThatShareSixteenBytes) {
  using W = std::vector<std::string>;
  struct Case {
    std::string text;
    W words;
  } cases[] = {
      {"ab cd,ef.gh-ij'kl <b>mn</b> op  qr\tst", {"ab", "cd", ",", "ef", ".", "gh", "-", "ij", "'", "kl", "mn", "op", "qr", "st"}},
      {"a1 b_2 c 9d e _f G", {"a1", "b_2", "c", "d", "e", "_", "f", "g"}},
      {"Aaaa BBBB cccc ddddddddddddddd eeee fffffffffffffffffff g", {"aaaa", "bbbb", "cccc", "ddddddddddddddd", "eeee", "fffffffffffffffffff", "g"}},
      {"x\xe9y z<!-- q -->w v<a href=\"http://l.test/\">u</a>", {"x", "y", "z", "w", "v", "u"}},
  };
  for (const Case& c : cases)
    for (size_t lead = 0; lead < 16; ++lead)
      for (const std::string& tail : {std::string(), std::string(40, ' ')}) {
        const std::string text = std::string(lead, ' ') + c.text + tail;
        EXPECT_EQ(words(text), c.words) << "\"" << text << "\"";
      }
}

TEST(RankWords, CountsWebLinksButNotPictures) {
  struct Case {
    const char* html;
    int32_t links;
  } cases[] = {
      {"<a href=\"http://x.test/\">x</a>", 1},
      {"<A HREF=HTTP://x.test/page>x</A>", 1},
      {"<a href=\"http://x.test/pic.GIF\">x</a>", 0},
      {"<a href=\"http://x.test/a.jpeg\">x</a>", 0},
      {"<a href=\"/relative\">x</a>", 0},
      {"<a name=top>x</a>", 0},
      {"<a title=\"t\" href=\"http://a.test/\">1</a> <a href=\"https://b.test/\">2</a>", 2},
      {"<a href=\"http://cut", 1},
  };
  for (const Case& c : cases) {
    int32_t links = 0;
    words(c.html, &links);
    EXPECT_EQ(links, c.links) << c.html;
  }
}

uint32_t hit(const char* file, uint32_t page, uint32_t engine) {
  uint32_t msg, status, v = 99;
  tBank* b = bankopen(file, 1, &msg);
  if (!b) return v;
  if (tArray* a = arrayopen(b->stream, "hits", &status)) {
    if (arrayrw(a, 1, &v, page, engine) != 0) v = 98;
    arrayfree(a);
  }
  bankclose(b);
  return v;
}

struct RankTest : ::testing::Test {
  ScratchDir dir;
  std::vector<CorpusPage> pages = {
      {"http://p.test/1", "One", "<title>One</title>Alpha beta alpha", false},
      {"http://p.test/2", "Two", "gamma <a href=\"http://l.test/a\">a</a> <a href=\"http://l.test/b\">b</a> "
                                 "<a href=\"http://l.test/b\">b</a> <a href=\"http://l.test/i.gif\">i</a>", false},
      {"http://p.test/3", "Three", "alpha and spam", false},
      {"http://p.test/4", "Four", "alpha deleted", true},
      {"http://p.test/5", "Five", "the alpha gamma beta", false},
  };
  void SetUp() override {
    ASSERT_EQ(CorpusWriteSearchDb("pages", pages), 0);
    ResultShape shape;
    shape.U = 10;
    shape.T = 40;
    shape.links = true;
    ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
    ASSERT_EQ(CorpusWriteLinkTemplate(10), 0);
  }
  void spec(int method) {
    writespec("res.spc", {{"[User Query Strings]", "alpha\n"},
                          {"[Exclude List]", "spam|1\n"},
                          {"[Application Values]", "MethodSelection|" + std::to_string(method) + "\n"}});
  }
};

TEST_F(RankTest, ArgumentsAreCheckedFirst) {
  spec(1);
  EXPECT_EQ(RankSearchResults(nullptr, "res"), 1025);
  EXPECT_EQ(RankSearchResults("pages", nullptr), 1025);
  EXPECT_EQ(RankSearchResults("res", "res"), 1066);
  EXPECT_EQ(access("res.ifs", F_OK), -1);  // untouched
  EXPECT_EQ(RankSearchResults("pages", "nospec"), 1026);
  EXPECT_EQ(RankSearchResults("nosuchdb", "res"), 1032);
}

TEST_F(RankTest, KeepsRelevantPagesAndCountsEveryPagesLinks) {
  spec(1);
  ASSERT_EQ(RankSearchResults("pages", "res"), 0);
  const RankStats& s = RankLastRun();
  EXPECT_EQ(s.pages, 5);
  EXPECT_EQ(s.kept, 2);      // pages 1 and 5
  EXPECT_EQ(s.rejected, 2);  // page 2 irrelevant, page 3 excluded; page 4 deleted
  EXPECT_EQ(readrow("res.dba", "doccount", 1)[0], 2u);
  EXPECT_EQ(rowtext(readrow("res.dba", "urlname", 1)), "http://p.test/1");
  EXPECT_EQ(rowtext(readrow("res.dba", "urlname", 2)), "http://p.test/5");
  EXPECT_EQ(rowtext(readrow("res.dba", "urltitle", 2)), "Five");
  EXPECT_GT(readrow("res.dba", "finalscore", 1)[0], 0u);
  // Term 1 is the query's; the kept pages' other words follow in order of
  // first occurrence; "spam" of the excluded page and "gamma" of the
  // irrelevant one came in only with page 5.
  std::vector<std::string> terms;
  for (uint32_t t = 1; t <= readrow("res.dba", "termcount", 1)[0]; ++t)
    terms.push_back(rowtext(readrow("res.dba", "termsfound", t)));
  EXPECT_EQ(terms, (std::vector<std::string>{"alpha", "one", "beta", "the", "gamma"}));
  // Counts by term id: page 1 has alpha twice.
  EXPECT_EQ(readrow("res.dba", "count", 1)[0], 2u);
  // The search program's hits come along: engine 1 found every page.
  EXPECT_EQ(hit("res.dba", 1, 1), 1u);
  EXPECT_EQ(hit("res.dba", 2, 1), 1u);
  EXPECT_EQ(hit("res.dba", 2, 2), 0u);
  EXPECT_EQ(hit("res.dba", 3, 1), 0u);
  // Page 2 was not kept, but its links were counted: b twice, the picture not at all.
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 1)), "http://l.test/a");
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 2)), "http://l.test/b");
  EXPECT_EQ(readrow("VendrikaLink.dba", "urlcount", 2)[0], 2u);
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 3)), "");
  // The run's specification is gone again.
  EXPECT_EQ(CurrentUserSpec(), 0u);

  // A second run into a fresh result database starts from nothing it
  // learnt in the first.
  ResultShape shape;
  shape.U = 10;
  shape.T = 40;
  ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
  writespec("res.spc", {{"[User Query Strings]", "gamma\n"}});
  ASSERT_EQ(RankSearchResults("pages", "res"), 0);
  std::vector<std::string> again;
  for (uint32_t t = 1; t <= readrow("res.dba", "termcount", 1)[0]; ++t)
    again.push_back(rowtext(readrow("res.dba", "termsfound", t)));
  EXPECT_EQ(again, (std::vector<std::string>{"gamma", "a", "b", "i", "the", "alpha", "beta"}));
  EXPECT_EQ(RankLastRun().kept, 2);
}

// Words that share their first 8 letters, or their first 50, which is
// all of them the ranking keeps.
TEST_F(RankTest, LongWordsAreTermsOfTheirOwnUpToTheirCut) {
  const std::string fifty(50, 'x');
  std::vector<CorpusPage> longpages = {
      {"http://p.test/l", "Long",
       "alpha informational information Informationally informational " + fifty + "a " + fifty + "b", false}};
  ASSERT_EQ(CorpusWriteSearchDb("long", longpages), 0);
  spec(1);
  ASSERT_EQ(RankSearchResults("long", "res"), 0);
  std::vector<std::string> terms;
  for (uint32_t t = 1; t <= readrow("res.dba", "termcount", 1)[0]; ++t)
    terms.push_back(rowtext(readrow("res.dba", "termsfound", t)));
  EXPECT_EQ(terms, (std::vector<std::string>{"alpha", "informational", "information", "informationally", fifty}));
  std::vector<uint32_t> counts = readrow("res.dba", "count", 1);
  ASSERT_GE(counts.size(), 5u);
  EXPECT_EQ(std::vector<uint32_t>(counts.begin(), counts.begin() + 5), (std::vector<uint32_t>{1, 2, 1, 1, 2}));
}

// A run reads the search database's rows (titles, deleted marks) and
// writes the short rows of its kept pages a run of rows at a time: with
// more pages than a run holds, and pages not kept between the kept ones,
// every kept page's rows still hold its own values.
TEST_F(RankTest, EveryKeptPageHoldsItsOwnRowsAcrossBatches) {
  std::vector<CorpusPage> many;
  std::vector<int> kept;  // page numbers, in the order they are kept
  for (int i = 1; i <= 700; ++i) {
    std::string html = i % 7 == 0 ? "beta only" : "alpha w" + std::to_string(i);
    for (int k = 0; k < i % 3; ++k) html += " <a href=\"http://l.test/" + std::to_string(k) + "\">l</a>";
    const bool deleted = i % 11 == 0;
    many.push_back({"http://m.test/" + std::to_string(i), "T" + std::to_string(i), html, deleted});
    if (i % 7 != 0 && !deleted) kept.push_back(i);
  }
  ASSERT_EQ(CorpusWriteSearchDb("many", many), 0);
  ResultShape shape;
  shape.U = 701;
  shape.T = 1000;
  ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
  spec(1);
  ASSERT_EQ(RankSearchResults("many", "res"), 0);
  ASSERT_EQ(RankLastRun().kept, int32_t(kept.size()));
  for (size_t d = 1; d <= kept.size(); ++d) {
    const int i = kept[d - 1];
    SCOPED_TRACE("page " + std::to_string(i) + " kept as " + std::to_string(d));
    EXPECT_EQ(rowtext(readrow("res.dba", "urlname", uint32_t(d))), "http://m.test/" + std::to_string(i));
    EXPECT_EQ(rowtext(readrow("res.dba", "urltitle", uint32_t(d))), "T" + std::to_string(i));
    EXPECT_EQ(readrow("res.dba", "links", uint32_t(d))[0], uint32_t(i % 3));
    EXPECT_GT(readrow("res.dba", "finalscore", uint32_t(d))[0], 0u);
    EXPECT_GT(readrow("res.dba", "mebirmethod", uint32_t(d))[0], 0u);
  }
  // Nothing was written past the last kept page.
  EXPECT_EQ(rowtext(readrow("res.dba", "urlname", uint32_t(kept.size() + 1))), "");
  EXPECT_EQ(readrow("res.dba", "finalscore", uint32_t(kept.size() + 1))[0], 0u);
}

// The scan of a page ends at an excluded word: links behind it are not
// counted, those before it are, whichever page comes next.
TEST_F(RankTest, LinksBehindAnExcludedWordAreNotCounted) {
  std::vector<CorpusPage> linkpages = {
      {"http://p.test/x", "X", "<a href=\"http://l.test/before\">b</a> spam <a href=\"http://l.test/after\">a</a>",
       false},
      {"http://p.test/y", "Y", "alpha <a href=\"http://l.test/next\">n</a>", false}};
  ASSERT_EQ(CorpusWriteSearchDb("links", linkpages), 0);
  spec(1);
  ASSERT_EQ(RankSearchResults("links", "res"), 0);
  EXPECT_EQ(RankLastRun().kept, 1);
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 1)), "http://l.test/before");
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 2)), "http://l.test/next");
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 3)), "");
  EXPECT_EQ(readrow("res.dba", "links", 1)[0], 1u);
}

TEST_F(RankTest, CapacitiesDecideSinglePagesAndTheRunGoesOn) {
  spec(3);  // boolean: every page holding alpha is relevant
  struct Case {
    uint32_t U, T;
    int32_t rc, kept, dropped, partial, last;
  } cases[] = {
      {2, 40, 0, 2, 0, 0, 51},               // rows 1 and 2 take the two relevant pages, exactly
      {1, 40, kRankPagesLost, 1, 3, 0, -6},  // pages 2, 3 and 5 find no free row (4 is deleted)
      // Page 1 brings "one" and "beta" and fills the term index: page 5 is
      // still ranked, on the words the index holds.
      {10, 3, 0, 2, 0, 1, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "U " << c.U << " T " << c.T);
    ResultShape shape;
    shape.U = c.U;
    shape.T = c.T;
    ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
    searchlogclear();
    EXPECT_EQ(RankSearchResults("pages", "res"), c.rc);
    const RankStats& s = RankLastRun();
    EXPECT_EQ(s.pages, 5);
    EXPECT_EQ(s.kept, c.kept);
    EXPECT_EQ(s.dropped, c.dropped);
    EXPECT_EQ(s.norow, c.dropped);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(s.deleted, 1);
    EXPECT_EQ(s.partial, c.partial);
    EXPECT_EQ(s.last, c.last);
    EXPECT_EQ(RankCount("dropped"), c.dropped);
    EXPECT_EQ(RankCount("norow"), c.dropped);
    EXPECT_EQ(RankCount("deleted"), 1);
    EXPECT_EQ(RankCount("kept"), c.kept);
    EXPECT_EQ(RankCount("nonsense"), -1);
    // The counts reach the search log, and each lost page is named there.
    const auto& log = searchlogrecords();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().second, RankReport(s));
    EXPECT_NE(log.back().second.find(std::to_string(c.kept) + " kept"), std::string::npos) << log.back().second;
    EXPECT_NE(log.back().second.find(std::to_string(c.dropped) + " dropped"), std::string::npos);
    if (c.dropped) {
      EXPECT_EQ(log.back().first, "ERROR");
      EXPECT_NE(log.back().second.find("for want of a URL row"), std::string::npos);
      EXPECT_EQ(log.size(), size_t(c.dropped) + 1);
      EXPECT_NE(log.front().second.find("http://p.test/2"), std::string::npos) << log.front().second;
    }
    if (c.partial) {
      EXPECT_NE(log.back().second.find("The term index is full at 3 terms"), std::string::npos);
    }
  }
}

TEST_F(RankTest, APageGoesOnPastTheWordThatFillsTheTermIndex) {
  // alpha is term 1 and page 1 brings beta as term 2. On page 2 delta gets
  // id 4 = T and fills the index; the words behind it still count. Page 3
  // is ranked on alpha, its new word left out of the index.
  std::vector<CorpusPage> three = {{"http://p.test/1", "One", "alpha beta", false},
                                   {"http://p.test/2", "Two", "beta alpha gamma delta beta beta alpha", false},
                                   {"http://p.test/3", "Three", "epsilon alpha epsilon", false}};
  ASSERT_EQ(CorpusWriteSearchDb("three", three), 0);
  ResultShape shape;
  shape.U = 10;
  shape.T = 4;
  ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
  for (int method : {1, 4}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
    spec(method);
    ASSERT_EQ(RankSearchResults("three", "res"), 0);
    EXPECT_EQ(RankLastRun().kept, 3);
    EXPECT_EQ(RankLastRun().partial, 1);
    EXPECT_EQ(RankLastRun().unindexed, 2);
    EXPECT_EQ(readrow("res.dba", "termcount", 1)[0], 4u);
    EXPECT_EQ(readrow("res.dba", "count", 2), (std::vector<uint32_t>{2, 3, 1, 1}));  // alpha beta gamma delta
    EXPECT_EQ(readrow("res.dba", "count", 3), (std::vector<uint32_t>{1, 0, 0, 0}));
  }
}

// The scoring run re-evaluates the selected method with the weights the
// ranking used: the column it rewrites keeps the ranking's values, so the
// final score averages columns of one scale.
TEST_F(RankTest, TheScoringRunKeepsTheRankingsScale) {
  if (FILE* e = std::fopen("engine.une", "ab")) std::fclose(e);
  for (int method : {1, 2}) {
    for (const char* weights : {"", "beta|80\n"}) {
      SCOPED_TRACE(::testing::Message() << method << " " << weights);
      writespec("res.spc", {{"[User Query Strings]", "alpha OR beta OR gamma\n"},
                            {"[Weighted Terms]", weights},
                            {"[Application Values]", "MethodSelection|" + std::to_string(method) + "\n"},
                            {"[Application Strings]", "DatabaseName|res.dba\n"}});
      ResultShape shape;
      shape.U = 10;
      shape.T = 40;
      ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
      ASSERT_EQ(RankSearchResults("pages", "res"), 0);
      const char* column = method == 1 ? "mebirmethod" : "ebirmethod";
      std::vector<std::vector<uint32_t>> before;
      for (uint32_t d = 1; d <= 3; ++d) before.push_back(readrow("res.dba", column, d));
      ASSERT_GT(before[0][0], 0u);
      UserSpec u = LoadUserSpecifications("res.spc");
      ASSERT_NE(u, 0u);
      EXPECT_EQ(ComputeScores(), 0);
      UserSpecDestroy(u);
      for (uint32_t d = 1; d <= 3; ++d) EXPECT_EQ(readrow("res.dba", column, d), before[d - 1]) << d;
    }
  }
}

// A search program that kept fewer pages than it found (its MaxPages) says
// so in the search database; the ranking reports it.
TEST_F(RankTest, APageLimitThatCutTheSearchIsReported) {
  ASSERT_EQ(CorpusWriteSearchDb("cut", pages, 2, 12), 0);
  writespec("res.spc", {{"[User Query Strings]", "alpha\n"}, {"[Limit Values]", "MaxPages|5\n"}});
  ASSERT_EQ(RankSearchResults("cut", "res"), 0);
  EXPECT_EQ(RankLastRun().found, 12);
  EXPECT_EQ(RankLastRun().maxpages, 5);
  EXPECT_NE(RankReport(RankLastRun()).find("The search kept 5 of the 12 pages it found (MaxPages 5)."),
            std::string::npos)
      << RankReport(RankLastRun());
  // A search that kept every page it found says nothing of a limit.
  ASSERT_EQ(RankSearchResults("pages", "res"), 0);
  EXPECT_EQ(RankLastRun().found, 0);
  EXPECT_EQ(RankReport(RankLastRun()).find("MaxPages"), std::string::npos);
}

TEST_F(RankTest, StopWordsKeepTheirPosition) {
  tStore* st = storecreate("lexicon.ifs", sharedlevel(), kStoreDirty);
  ASSERT_NE(st, nullptr);
  tKeyFile* kf = indexcreate(st, 1, 0);
  ASSERT_NE(keyfileput(kf, "the", 3, nullptr), 0u);
  keyfileclose(kf);
  ASSERT_EQ(storeclose(st), 0);
  spec(1);
  ASSERT_EQ(RankSearchResults("pages", "res"), 0);
  std::vector<std::string> terms;
  for (uint32_t t = 1; t <= readrow("res.dba", "termcount", 1)[0]; ++t)
    terms.push_back(rowtext(readrow("res.dba", "termsfound", t)));
  EXPECT_EQ(terms, (std::vector<std::string>{"alpha", "one", "beta", "gamma"}));
}

TEST_F(RankTest, VectorSpaceKeepsEveryPageExcludedOnesIncluded) {
  spec(4);
  ASSERT_EQ(RankSearchResults("pages", "res"), 0);
  EXPECT_EQ(RankLastRun().kept, 4);  // all but the deleted page
  EXPECT_EQ(readrow("res.dba", "doccount", 1)[0], 4u);
  EXPECT_EQ(rowtext(readrow("res.dba", "urlname", 3)), "http://p.test/3");
  // Without a kept relevance, nothing of the search database is copied.
  EXPECT_EQ(hit("res.dba", 1, 1), 0u);
  // The best page of the one query scores 100.
  uint32_t best = 0;
  for (uint32_t d = 1; d <= 4; ++d) best = std::max(best, readrow("res.dba", "vsmmethod", d)[0]);
  EXPECT_EQ(best, 100u);
}

}  // namespace
}  // namespace vendrika
