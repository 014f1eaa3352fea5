/*
 * Builds small search, result and link databases in a scratch directory and checks how the
 * database layer opens, fills and closes them. Each helper closes its database before the code
 * under test opens it by name. A ranking run goes from a loaded specification through RankDbOpen
 * to RankDbFinish, and the tests read the result rows back from disk after that. The open
 * databases, the rank session and the current specification are shared by the whole process, so
 * the fixture releases them after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "search/queryengine.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/store.h"

using namespace vendrika;
using vendrika::testing::readfile;
using vendrika::testing::readrow;
using vendrika::testing::rowtext;
using vendrika::testing::ScratchDir;
using vendrika::testing::writefile;
using vendrika::testing::writespec;

namespace {

// A search database of U pages (page n titled "title n"; page 2 deleted).
void makesearchdb(const char* name, uint32_t U, uint32_t titlewords = 17) {
  uint32_t msg;
  tBank* b = bankcreate((std::string(name) + ".dba").c_str(), &msg);
  ASSERT_NE(b, nullptr);
  for (auto [dim, size] : std::vector<std::pair<const char*, uint32_t>>{
           {"url", U}, {"method", 5}, {"area", 1}, {"query", 5}, {"engines", 2}, {"term", 50}})
    ASSERT_TRUE(BankAddDimension(b, dim, size));
  ASSERT_TRUE(BankAddArray(b, "urlsdeleted", {U}));
  ASSERT_TRUE(BankAddArray(b, "urltitle", {titlewords, U}));
  uint32_t status;
  tArray* del = arrayopen(b->stream, "urlsdeleted", &status);
  uint32_t one = 1;
  // The 0 makes this call write. Rows count from 1, so row 2 is the mark of page 2 and the other
  // pages keep 0.
  arrayrwrow(del, 0, &one, 2);
  arrayfree(del);
  ASSERT_EQ(bankclose(b), 0);
  // Uncompressed pages, so keys may be long.
  tStore* st = storecreate((std::string(name) + ".ifs").c_str(), sharedlevel(), kStoreDirty | kStoreLastLevel);
  tKeyFile* pages = indexcreate(st, 1, 8);
  // Index 2 is created empty and closed at once; the pages go into index 1, keyed by URL.
  keyfileclose(indexcreate(st, 2, 0));
  for (uint32_t n = 1; n <= U; ++n) {
    std::string url = "http://example.org/" + std::to_string(n), text = "<p>page " + std::to_string(n);
    ASSERT_EQ(IfsItemAdd(pages, url.c_str(), text.data(), uint32_t(text.size())), 0);
  }
  keyfileclose(pages);
  ASSERT_EQ(storeclose(st), 0);
}

// The defaults describe a template that RankDbOpen accepts without collecting links. A test
// changes one member to add or leave out the part it is about.
struct ResultShape {
  bool links = false;
  bool engine = true;
  bool termcount = true;
};

// The template of a result database a ranking run needs.
void makeresultdb(const char* name, ResultShape shape = {}) {
  const uint32_t U = 20, M = 5, Q = 5, A = 1, L = 1, T = 40, E = 2;
  uint32_t msg;
  tBank* b = bankcreate((std::string(name) + ".dba").c_str(), &msg);
  ASSERT_NE(b, nullptr);
  for (auto [dim, size] : std::vector<std::pair<const char*, uint32_t>>{
           {"url", U}, {"method", M}, {"query", Q}, {"area", A}, {"level", L}, {"term", T}})
    ASSERT_TRUE(BankAddDimension(b, dim, size));
  // "engines" and "engine" are one name: six characters count.
  if (shape.engine) {
    ASSERT_TRUE(BankAddDimension(b, "engines", E));
  }
  // The last size numbers the rows and those before it give a row's shape: urltitle {17, U} is 17
  // four-byte words, 68 bytes, for each of U pages.
  std::vector<std::pair<const char*, std::vector<uint32_t>>> arrays = {
      {"urlname", {64, U}},     {"urltitle", {17, U}},    {"annotation", {51, U}},  {"hits", {1, U, E}},
      {"termsfound", {13, T}},  {"count", {A, T, U}},     {"finalscore", {U}},      {"mebirmethod", {Q, U}},
      {"ebirmethod", {Q, U}},   {"booleanmethod", {Q, U}}, {"fuzzymethod", {Q, U}}, {"vsmmethod", {Q, U}},
      {"totalcount", {A, T, 1}}, {"links", {U}},          {"termweight", {A, T, 1}}, {"postings", {T, 1}},
      {"doccount", {1, 1}}};
  if (shape.termcount) arrays.push_back({"termcount", {1, 1}});
  if (shape.links) arrays.push_back({"linksdbflag", {1}});
  for (auto& [n, sizes] : arrays) ASSERT_TRUE(BankAddArray(b, n, sizes)) << n;
  ASSERT_EQ(bankclose(b), 0);
}

// RankDbOpen starts VendrikaLink.dba from this template when the result database has linksdbflag.
// The capacity is the number of distinct URLs it can hold.
void makelinktemplate(uint32_t capacity) {
  uint32_t msg;
  tBank* b = bankcreate("VendrikaLink.idb", &msg);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(BankAddDimension(b, "url", capacity));
  ASSERT_TRUE(BankAddArray(b, "urlname", {64, capacity}));
  ASSERT_TRUE(BankAddArray(b, "urlcount", {capacity}));
  ASSERT_EQ(bankclose(b), 0);
}

class RankDbTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Runs even when an ASSERT ended the test early, so an open session can't reach the next test.
  // Some tests load no specification, hence the check before destroying one.
  void TearDown() override {
    RankDbClose();
    SearchDbClose();
    if (CurrentUserSpec()) UserSpecDestroy(CurrentUserSpec());
  }
  // Returns the handle of the query strings only. The specification stays loaded as the current
  // one, which keeps the handle usable until TearDown destroys it.
  uint32_t spec(const std::string& queries) {
    writespec("r.spc", {{"[User Query Strings]", queries}});
    UserSpec s = LoadUserSpecifications("r.spc");
    EXPECT_NE(s, 0u);
    return UserSpecGetUserQueryStrings(s);
  }
};

TEST_F(RankDbTest, SearchDatabaseOpens) {
  makesearchdb("pages", 3);
  ASSERT_EQ(SearchDbOpen("pages.old"), 0);  // the extension is replaced
  EXPECT_EQ(SearchDbUrlCount(), 3);
  EXPECT_EQ(SearchDbEngineCount(), 2);
  EXPECT_EQ(SearchDbUrlsDeleted(2), 1);
  EXPECT_EQ(SearchDbUrlsDeleted(1), 0);
  EXPECT_EQ(SearchDbUrlsDeleted(0), -1);
  EXPECT_EQ(SearchDbUrlsDeleted(4), -1);
  // "<p>page 2" is 9 bytes; the size passed to IfsItemAdd counts no terminator.
  EXPECT_EQ(IfsItemSize(SearchDbPageStore(), "http://example.org/2"), 9);
  EXPECT_EQ(SearchDbClose(), 0);
  // Closing with nothing open also succeeds, and TearDown does just that after this test.
  EXPECT_EQ(SearchDbClose(), 0);
  EXPECT_EQ(SearchDbOpen("missing"), -1);
  EXPECT_EQ(SearchDbOpen(nullptr), -1);
  // Title rows wider than the reader's 68 bytes are refused, and so are
  // URLs longer than 1023 characters.
  makesearchdb("wide", 2, 18);
  // 18 words make rows of 72 bytes, one word over the limit.
  EXPECT_EQ(SearchDbOpen("wide"), -1);
  makesearchdb("longurl", 2);
  tStore* st = storeopen("longurl.ifs", sharedlevel(), 0);
  tKeyFile* pages = indexopen(st, 1);
  // 19 characters of prefix and 1010 of filler give 1029, past the limit of 1023.
  std::string url = "http://example.org/" + std::string(1010, 'u');
  ASSERT_EQ(IfsItemAdd(pages, url.c_str(), "x", 1), 0);
  keyfileclose(pages);
  ASSERT_EQ(storeclose(st), 0);
  EXPECT_EQ(SearchDbOpen("longurl"), -1);
}

TEST_F(RankDbTest, OpenBuildsTheTermMatrixIntoTheResultDatabase) {
  makeresultdb("res");
  uint32_t q = spec("alpha NEAR beta\n");
  // Starts at 0 so that the 1 expected below must come from RankDbOpen; the specification selects
  // no method.
  int32_t method = 0;
  ASSERT_EQ(RankDbOpen("res", q, 0, &method), 0);
  EXPECT_EQ(method, 1);
  RankSession& r = CurrentRankSession();
  ASSERT_NE(r.engine, nullptr);
  EXPECT_EQ(r.engine->U, 20);
  EXPECT_EQ(r.enginecapacity, 2);
  EXPECT_EQ(r.bytethreshold, 0);  // absent: 0 lies in range
  // One document is begun without any words, which is enough for a doccount of 1.
  QueryEngineNextDoc(r.engine);
  QueryEngineCountHits(r.engine);
  ASSERT_EQ(RankDbFinish(), 0);
  EXPECT_EQ(r.engine, nullptr);
  // The whole query is a term of its own, ahead of its single words: it takes row 1 and "beta" row
  // 3, the last of three.
  EXPECT_EQ(rowtext(readrow("res.dba", "termsfound", 1)), "alpha near beta");
  EXPECT_EQ(rowtext(readrow("res.dba", "termsfound", 3)), "beta");
  EXPECT_EQ(readrow("res.dba", "termcount", 1), (std::vector<uint32_t>{3}));
  EXPECT_EQ(readrow("res.dba", "doccount", 1), (std::vector<uint32_t>{1}));
  // No linksdbflag: the link database is left alone.
  EXPECT_EQ(access("VendrikaLink.dba", F_OK), -1);
  EXPECT_EQ(access("VendrikaLink.err", F_OK), -1);
}

TEST_F(RankDbTest, OpenFailuresReleaseEverything) {
  uint32_t q = spec("cats\n");
  EXPECT_EQ(RankDbOpen("none", q, 0, nullptr), 1002);
  makeresultdb("noterm", {.termcount = false});
  EXPECT_EQ(RankDbOpen("noterm", q, 0, nullptr), 1037);
  makeresultdb("noengine", {.engine = false});
  EXPECT_EQ(RankDbOpen("noengine", q, 0, nullptr), 20);
  // A failed open must leave no chain behind, or the next open would start on top of it.
  EXPECT_EQ(CurrentRankSession().chain, nullptr);
}

TEST_F(RankDbTest, LinkDatabaseRoundTrip) {
  makeresultdb("res", {.links = true});
  makelinktemplate(3);
  uint32_t q = spec("cats\n");
  ASSERT_EQ(RankDbOpen("res", q, 0, nullptr), 0);
  ASSERT_TRUE(LinkCollecting());
  // Repeats of a URL share one row and raise its count: 3 calls here and 2 below give the 5 read
  // back.
  for (int i = 0; i < 3; ++i) LinkDbAddUrl("http://a.example/", 1000);
  for (int i = 0; i < 2; ++i) LinkDbAddUrl("http://a.example/", 1000);
  LinkDbAddUrl("http://b.example/", 1000);
  LinkDbAddUrl("http://c.example/", 1000);
  LinkDbAddUrl("http://d.example/", 1000);  // beyond the capacity of 3
  ASSERT_EQ(RankDbFinish(), 0);
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 1)), "http://a.example/");
  EXPECT_EQ(readrow("VendrikaLink.dba", "urlcount", 1), (std::vector<uint32_t>{5}));
  EXPECT_EQ(rowtext(readrow("VendrikaLink.dba", "urlname", 3)), "http://c.example/");
  // The fourth URL finds no free row and is dropped; it neither replaces the third nor adds to its
  // count.
  EXPECT_EQ(readrow("VendrikaLink.dba", "urlcount", 3), (std::vector<uint32_t>{1}));
  // Without the template the run goes on; the failure is written down.
  unlink("VendrikaLink.idb");
  // VendrikaLink.dba of the first run still exists, yet collecting stays off: a run needs the
  // template, not an earlier result. This session is left for TearDown to close.
  ASSERT_EQ(RankDbOpen("res", q, 0, nullptr), 0);
  EXPECT_FALSE(LinkCollecting());
  EXPECT_EQ(readfile("VendrikaLink.err"), "VendrikaLink.idb file not found or copy failed.\n");
}

}  // namespace
