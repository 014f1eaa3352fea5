// The result database's store: the application's choice, and the same
// ranking whichever store holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "search/corpus.h"
#include "runtime/arena.h"
#include "search/ranking.h"
#include "store/store.h"

namespace vendrika {
namespace {

using namespace testing;

// Whether the store file holds its pages plain: opened, it is a store of
// the file level itself, not of the compressing level above it.
bool plainfile(const char* file) {
  tStore* st = storeopen(file, sharedlevel(), kStoreReadOnly);
  if (!st) return false;
  bool plain = st->level == rtaddr(sharedlevel());
  storeclose(st);
  return plain;
}

// What a ranking wrote into res.dba: its document and term counts, terms,
// urls and the count rows of the kept pages.
std::vector<std::string> ranked(int32_t storeflags, bool* plain) {
  std::vector<CorpusPage> pages = {
      {"http://p.test/1", "One", "alpha beta alpha <a href=\"http://l.test/a\">a</a>", false},
      {"http://p.test/2", "Two", "gamma delta", false},
      {"http://p.test/3", "Three", "the alpha gamma beta", false},
  };
  EXPECT_EQ(CorpusWriteSearchDb("pages", pages), 0);
  EXPECT_EQ(CorpusWriteLinkTemplate(10), 0);
  ResultShape shape;
  shape.U = 10;
  shape.T = 40;
  shape.storeflags = storeflags;
  EXPECT_EQ(CorpusWriteResultDb("res", shape), 0);
  *plain = plainfile("res.dba");
  writespec("res.spc", {{"[User Query Strings]", "alpha\n"}});
  EXPECT_EQ(RankSearchResults("pages", "res"), 0);
  std::vector<std::string> out;
  uint32_t docs = readrow("res.dba", "doccount", 1).at(0), terms = readrow("res.dba", "termcount", 1).at(0);
  out.push_back(std::to_string(docs) + " documents, " + std::to_string(terms) + " terms");
  for (uint32_t t = 1; t <= terms; ++t) out.push_back(rowtext(readrow("res.dba", "termsfound", t)));
  for (uint32_t d = 1; d <= docs; ++d) {
    out.push_back(rowtext(readrow("res.dba", "urlname", d)));
    std::string counts;
    for (uint32_t c : readrow("res.dba", "count", d)) counts += std::to_string(c) + " ";
    out.push_back(counts);
  }
  return out;
}

TEST(ResultStore, TheApplicationsChoiceIsCompressedAndAPlainFileRanksTheSame) {
  std::vector<std::string> expect;
  struct Case {
    int32_t flags;
    bool plain;
  } cases[] = {{-1, false}, {0, false}, {int32_t(kStoreLastLevel), true}};
  for (const Case& c : cases) {
    ScratchDir dir;
    bool plain = !c.plain;
    std::vector<std::string> got = ranked(c.flags, &plain);
    EXPECT_EQ(plain, c.plain) << c.flags;
    ASSERT_GT(got.size(), 3u);
    if (expect.empty()) expect = got;
    EXPECT_EQ(got, expect) << c.flags;
  }
  EXPECT_EQ(expect[0], "2 documents, 5 terms");
}

}  // namespace
}  // namespace vendrika
