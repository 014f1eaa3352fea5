// A ranking run whose result database cannot be written back, and the run
// after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "search/corpus.h"
#include "search/databases.h"
#include "search/ranking.h"
#include "search/searchlog.h"
#include "store/store.h"

namespace vendrika {
namespace {

using vendrika::testing::readfile;
using vendrika::testing::readrow;
using vendrika::testing::ScratchDir;
using vendrika::testing::writefile;
using vendrika::testing::writespec;

// A file medium that refuses every write to the files whose names end in
// g_failname, like a disk that is full: the other files of the run are
// written as usual.
std::string g_failname;
std::vector<uint32_t> g_failing;
bool failingname(const void* name) {
  std::string n = static_cast<const char*>(name);
  return !g_failname.empty() && n.size() >= g_failname.size() &&
         n.compare(n.size() - g_failname.size(), g_failname.size(), g_failname) == 0;
}
uint32_t failcreate(const void* name) {
  uint32_t h = kFileDriver.create(name);
  if (h && failingname(name)) g_failing.push_back(h);
  return h;
}
uint32_t failopen(const void* name, int readonly) {
  uint32_t h = kFileDriver.open(name, readonly);
  if (h && failingname(name)) g_failing.push_back(h);
  return h;
}
bool failing(uint32_t h) { return std::find(g_failing.begin(), g_failing.end(), h) != g_failing.end(); }
int failappend(uint32_t h, const void* b, uint32_t p, uint32_t n) {
  return failing(h) ? 1 : kFileDriver.append(h, b, p, n);
}
int failwrite(uint32_t h, const void* b, uint32_t p, uint32_t n) {
  return failing(h) ? 1 : kFileDriver.write(h, b, p, n);
}
uint32_t failclose(uint32_t h, int* err) {
  g_failing.erase(std::remove(g_failing.begin(), g_failing.end(), h), g_failing.end());
  return kFileDriver.close(h, err);
}
const tLevelOps kFullDisk = {failcreate, failopen, kFileDriver.read, failappend, failwrite, failclose, kFileDriver.extent};

bool logged(const std::string& part) {
  for (const auto& rec : searchlogrecords())
    if (rec.second.find(part) != std::string::npos) return true;
  return false;
}

class RankWriteBack : public ::testing::Test {
 protected:
  ScratchDir dir;
  void SetUp() override {
    std::vector<CorpusPage> pages = {{"http://p.test/1", "One", "alpha beta", false},
                                     {"http://p.test/2", "Two", "gamma", false},
                                     {"http://p.test/3", "Three", "alpha gamma", false}};
    ASSERT_EQ(CorpusWriteSearchDb("pages", pages), 0);
    ASSERT_EQ(CorpusWriteResultDb("res", ResultShape{}), 0);
    writespec("res.spc", {{"[User Query Strings]", "alpha\n"}});
    writefile("Vendrika.kzb", std::string(5000, 'k'));
    searchlogclear();
  }
  void TearDown() override {
    RankDbSetMedium(nullptr);
    g_failname.clear();
    g_failing.clear();
  }
};

TEST_F(RankWriteBack, AFailedWriteBackIsReportedAndTheNextRunMakesTheDatabaseAfresh) {
  // The result database cannot be written: the run fails with 1002 and
  // says why; its page store fails with 1003.
  struct {
    const char* file;
    int32_t code;
    const char* says;
  } cases[] = {{"res.dba", 1002, "result database could not be written back"},
               {"res.ifs", 1003, "result page store could not be written back"}};
  for (const auto& c : cases) {
    g_failname = c.file;
    RankDbSetMedium(&kFullDisk);
    EXPECT_EQ(RankSearchResults("pages", "res"), c.code) << c.file;
    RankDbSetMedium(nullptr);
    g_failname.clear();
    EXPECT_TRUE(logged(c.says)) << c.file;
  }

  // What such a disk leaves behind: a result database cut short. The next
  // run makes it afresh and ranks into it; the program's own files stay.
  std::filesystem::resize_file("res.dba", 100);
  searchlogclear();
  ASSERT_EQ(RankSearchResults("pages", "res"), 0);
  EXPECT_TRUE(logged("res.dba could not be read and was made afresh"));
  EXPECT_EQ(RankLastRun().kept, 2);
  EXPECT_EQ(readrow("res.dba", "doccount", 1), (std::vector<uint32_t>{2}));
  EXPECT_EQ(readfile("Vendrika.kzb"), std::string(5000, 'k'));

  // A missing result database is not made up: the user names the wrong one.
  EXPECT_EQ(RankSearchResults("pages", "absent"), 1026);
  writespec("absent.spc", {{"[User Query Strings]", "alpha\n"}});
  EXPECT_EQ(RankSearchResults("pages", "absent"), 1002);
  EXPECT_NE(access("absent.dba", F_OK), 0);
}

}  // namespace
}  // namespace vendrika
