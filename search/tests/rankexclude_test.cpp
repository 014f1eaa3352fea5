// Pages holding a word of the exclude list under the vector space method:
// kept and scored, indexed up to that word (the other methods leave them out).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "search/corpus.h"
#include "search/ranking.h"

namespace vendrika {
namespace {

using vendrika::testing::readrow;
using vendrika::testing::rowtext;
using vendrika::testing::ScratchDir;
using vendrika::testing::writespec;

TEST(RankExclude, TheVectorSpaceMethodKeepsAPageUpToItsExcludedWord) {
  ScratchDir dir;
  std::vector<CorpusPage> pages = {{"http://p.test/1", "One", "alpha beta spam zeta alpha", false},
                                   {"http://p.test/2", "Two", "gamma alpha", false}};
  ASSERT_EQ(CorpusWriteSearchDb("pages", pages), 0);
  for (int method : {1, 2, 3, 4, 5}) {
    ResultShape shape;
    shape.U = 10;
    shape.T = 40;
    ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
    writespec("res.spc", {{"[User Query Strings]", "alpha\n"},
                          {"[Exclude List]", "spam|1\n"},
                          {"[Application Values]", "MethodSelection|" + std::to_string(method) + "\n"}});
    ASSERT_EQ(RankSearchResults("pages", "res"), 0) << method;
    std::vector<std::string> urls, terms;
    for (uint32_t d = 1; d <= readrow("res.dba", "doccount", 1)[0]; ++d)
      urls.push_back(rowtext(readrow("res.dba", "urlname", d)));
    for (uint32_t t = 1; t <= readrow("res.dba", "termcount", 1)[0]; ++t)
      terms.push_back(rowtext(readrow("res.dba", "termsfound", t)));
    if (method != 4) {
      EXPECT_EQ(urls, (std::vector<std::string>{"http://p.test/2"})) << method;
      continue;
    }
    // Kept, with its words before "spam" only, and scored for the query.
    EXPECT_EQ(urls, (std::vector<std::string>{"http://p.test/1", "http://p.test/2"}));
    EXPECT_EQ(terms, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_GT(readrow("res.dba", "vsmmethod", 1)[0], 0u);
    EXPECT_GT(readrow("res.dba", "finalscore", 1)[0], 0u);
  }
}

}  // namespace
}  // namespace vendrika
