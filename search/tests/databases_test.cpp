/*
 * Checks the link collector, its error file and the term index against small literal values. The
 * collector calls take no handle and share one list, so the first test runs between
 * LinkCollectStart and LinkCollectStop and its steps build on each other: entry numbers and counts
 * carry over.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "search/databases.h"
#include "store/keyfile.h"
#include "store/store.h"

using namespace vendrika;
using vendrika::testing::readfile;
using vendrika::testing::ScratchDir;

namespace {

TEST(LinkDatabase, LinksAreCountedCutAndCapped) {
  // Room for three links: a, b and c below fill it, so d finds none left.
  ASSERT_EQ(LinkCollectStart(3), 0);
  // The same link three times on one page and twice on another.
  for (int i = 0; i < 3; ++i) LinkDbAddUrl("http://a.example/", 1000);
  // The quote ends the link, so this text falls on entry 1 as well: 3 + 2 = 5.
  for (int i = 0; i < 2; ++i) LinkDbAddUrl("http://a.example/\" class=x", 1000);
  std::string text;
  uint32_t count = 0;
  ASSERT_TRUE(LinkGet(1, text, count));
  EXPECT_EQ(text, "http://a.example/");
  EXPECT_EQ(count, 5u);
  // A link of 300 characters keeps its first 254; a limit cuts shorter.
  std::string longurl = "http://b.example/" + std::string(283, 'p');
  LinkDbAddUrl(longurl.c_str(), 1000);
  ASSERT_TRUE(LinkGet(2, text, count));
  EXPECT_EQ(text, longurl.substr(0, 254));
  LinkDbAddUrl("http://c.example/page", 16);
  ASSERT_TRUE(LinkGet(3, text, count));
  EXPECT_EQ(text, "http://c.example");
  // At capacity new links are dropped and kept ones still count up.
  LinkDbAddUrl("http://d.example/", 1000);
  EXPECT_EQ(LinkCount(), 3);
  EXPECT_FALSE(LinkGet(4, text, count));
  LinkDbAddUrl("http://a.example/", 1000);
  LinkGet(1, text, count);
  EXPECT_EQ(count, 6u);
  LinkCollectStop();
  EXPECT_FALSE(LinkCollecting());
  LinkDbAddUrl("http://a.example/", 1000);  // not collecting: nothing happens
}

TEST(LinkDatabase, ErrorLines) {
  ScratchDir dir;
  struct Case {
    int32_t code;
    const char* line;
  } cases[] = {{1070, "VendrikaLink.idb file not found or copy failed.\n"},
               {1072, "VendrikaLink UrlName array not found.\n"},
               {1999, "VendrikaLink error default case - unknown error.\n"}};
  for (auto& c : cases) {
    // The file must then hold this one line alone, so each call replaces the text of the call
    // before.
    EXPECT_EQ(LinkDbWriteError(c.code), c.code);
    EXPECT_EQ(readfile("VendrikaLink.err"), c.line);
  }
}

TEST(Databases, FileNamesAndTermIndex) {
  EXPECT_EQ(DbFileName("dir/results.old", "dba"), "dir/results.dba");
  EXPECT_EQ(DbFileName("results", "ifs"), "results.ifs");
  tStore* st = storecreate(nullptr, sharedlevel(), kStoreDirty);
  tKeyFile* kf = keyfilecreate(st, 1, 0, 0);
  StoreTermIndex idx(kf);
  EXPECT_EQ(idx.put("alpha near beta"), 1u);
  EXPECT_EQ(idx.put("alpha"), 2u);
  // A key put again answers the number it already has, and no third key appears.
  EXPECT_EQ(idx.put("alpha near beta"), 1u);
  EXPECT_EQ(idx.find("alpha"), 2u);
  // Only whole keys match, although "beta" ends key 1; 0 stands for no key, as numbers start at 1.
  EXPECT_EQ(idx.find("beta"), 0u);
  EXPECT_EQ(idx.key(1), "alpha near beta");
  EXPECT_EQ(idx.key(3), "");
  EXPECT_EQ(idx.put(""), 0u);
  keyfileclose(kf);
  storeclose(st);
}

}  // namespace
