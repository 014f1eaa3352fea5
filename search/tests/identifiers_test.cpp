// Identifiers such as target_link_libraries are words of pages and of
// queries alike, so every method finds the page that holds one.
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

TEST(Identifiers, FoundUnderEveryMethod) {
  ScratchDir dir;
  std::vector<CorpusPage> pages = {
      {"http://p.test/plain", "Plain", "<p>target link libraries, each on its own</p>", false},
      {"http://p.test/cmake", "CMake", "<p>Call target_link_libraries(app PRIVATE m) once.</p>", false},
  };
  ASSERT_EQ(CorpusWriteSearchDb("pages", pages), 0);
  for (const char* query : {"target_link_libraries", "\"target_link_libraries\"", "target_link_libraries AND once"})
    for (int method = 1; method <= 5; ++method) {
      SCOPED_TRACE(std::string(query) + " method " + std::to_string(method));
      ResultShape shape;
      shape.U = 10;
      shape.T = 100;
      ASSERT_EQ(CorpusWriteResultDb("res", shape), 0);
      writespec("res.spc", {{"[User Query Strings]", std::string(query) + "\n"},
                            {"[Application Values]", "MethodSelection|" + std::to_string(method) + "\n"}});
      ASSERT_EQ(RankSearchResults("pages", "res"), 0);
      EXPECT_EQ(rowtext(readrow("res.dba", "termsfound", 1)), "target_link_libraries");
      // The vector space method keeps every page; the others only the hit.
      const int32_t kept = RankLastRun().kept;
      EXPECT_EQ(kept, method == 4 ? 2 : 1);
      for (int32_t row = 1; row <= kept; ++row) {
        const bool hit = rowtext(readrow("res.dba", "urlname", uint32_t(row))) == "http://p.test/cmake";
        EXPECT_EQ(readrow("res.dba", "count", uint32_t(row)).at(0), hit ? 1u : 0u) << row;
      }
    }
}

}  // namespace
}  // namespace vendrika
