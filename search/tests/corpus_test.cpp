// The corpus builder: a write that stops at any stage leaves the old search
// database as it was, and pages go to the files one by one.
#include "search/corpus.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "store/keyfile.h"

namespace vendrika {
namespace {

using vendrika::testing::readrow;
using vendrika::testing::rowtext;
using vendrika::testing::ScratchDir;

std::vector<CorpusPage> pagesnamed(const std::string& word, int n) {
  std::vector<CorpusPage> pages;
  for (int i = 1; i <= n; ++i)
    pages.push_back({"http://" + word + ".test/" + std::to_string(i), word + " " + std::to_string(i),
                     "<title>" + word + "</title><p>" + word + " page " + std::to_string(i) + "</p>", false});
  return pages;
}

// The database holds exactly the pages of one write: its page count, first
// title and first page.
void expectdb(const std::string& word, int n) {
  ASSERT_EQ(SearchDbOpen("corpus"), 0) << word;
  EXPECT_EQ(SearchDbUrlCount(), n);
  tKeyFile* kf = SearchDbPageStore();
  ASSERT_NE(kf, nullptr);
  EXPECT_EQ(keyfilecount(kf), uint32_t(n));
  char buf[128];
  EXPECT_EQ(IfsItemRead(kf, ("http://" + word + ".test/1").c_str(), buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), "<title>" + word + "</title><p>" + word + " page 1</p>");
  SearchDbClose();
  EXPECT_EQ(rowtext(readrow("corpus.dba", "urltitle", 1)), word + " 1");
}

TEST(CorpusWriter, AWriteStoppedAtAnyStageLeavesTheOldDatabase) {
  ScratchDir dir;
  ASSERT_EQ(CorpusWriteSearchDb("corpus", pagesnamed("old", 30)), 0);
  expectdb("old", 30);
  // The process ends without a word at each stage, as under kill -9.
  enum { kOpened, kHalfWritten, kAllWritten, kClosed };
  for (int stage : {kOpened, kHalfWritten, kAllWritten, kClosed}) {
    SCOPED_TRACE(stage);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      CorpusWriter w;
      std::vector<CorpusPage> pages = pagesnamed("new", 200);
      if (!w.open("corpus", 200)) _exit(3);
      if (stage == kOpened) _exit(0);
      for (size_t i = 0; i < pages.size(); ++i) {
        if (stage == kHalfWritten && i == pages.size() / 2) _exit(0);
        if (w.add(pages[i]) != 0) _exit(4);
      }
      if (stage == kAllWritten) _exit(0);
      if (w.close() != 0) _exit(5);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    expectdb("old", 30);
  }
  // The next write clears what the stopped ones left and replaces the old.
  ASSERT_EQ(CorpusWriteSearchDb("corpus", pagesnamed("new", 40)), 0);
  expectdb("new", 40);
  EXPECT_FALSE(std::filesystem::exists("corpus.dba.new"));
  EXPECT_FALSE(std::filesystem::exists("corpus.ifs.new"));
}

TEST(CorpusWriter, PagesItCannotTakeAreRefusedWithTheReason) {
  ScratchDir dir;
  CorpusWriter w;
  ASSERT_TRUE(w.open("corpus", 2));
  std::string why;
  EXPECT_EQ(w.add({"", "t", "x", false}, &why), 1);
  EXPECT_EQ(why, "it has no URL");
  EXPECT_EQ(w.add({"http://a.test/" + std::string(3000, 'a'), "t", "x", false}, &why), 1);
  EXPECT_EQ(why, "its URL is too long for the page store");
  EXPECT_EQ(w.add({"http://a.test/", "A", "x", false}, &why), 0);
  EXPECT_EQ(w.add({"http://a.test/", "A", "y", false}, &why), 1);
  EXPECT_EQ(why, "its URL is stored already");
  EXPECT_EQ(w.add({"http://b.test/", "B", "y", false}, &why), 0);
  EXPECT_EQ(w.add({"http://c.test/", "C", "z", false}, &why), 1);
  EXPECT_EQ(why, "the database is full");
  EXPECT_EQ(w.count(), 2u);
  EXPECT_EQ(w.finish(), 0);
  EXPECT_EQ(w.finish(), -1);  // once
  ASSERT_EQ(SearchDbOpen("corpus"), 0);
  EXPECT_EQ(keyfilecount(SearchDbPageStore()), 2u);
  SearchDbClose();
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A result database whose arrays would pass the first 2^28 words of its
// file cannot be reached by the program: it is not written at all.
TEST(CorpusResultDb, ShapesPastTheUnitsWordsAreRefused) {
  ScratchDir dir;
  struct Case {
    uint32_t U, T;
    bool fits;
  } cases[] = {{100, 1000, true}, {3000, 80000, true}, {3000, 90000, false}, {1000000, 1000, false}};
  for (const Case& c : cases) {
    ResultShape shape;
    shape.U = c.U;
    shape.T = c.T;
    EXPECT_EQ(ResultShapeFits(shape), c.fits) << c.U << " " << c.T;
    EXPECT_EQ(ResultDbWords(shape) <= (uint64_t(1) << 28), c.fits);
    if (!c.fits) {
      EXPECT_EQ(CorpusWriteResultDb("res", shape), -1);
      EXPECT_FALSE(std::filesystem::exists("res.dba"));
    }
  }
  ResultShape small;
  EXPECT_EQ(CorpusWriteResultDb("res", small), 0);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Folders below the depth limit are not read, and say so; the pages above
// them are taken.
TEST(CorpusScan, FoldersPastTheDepthLimitAreReported) {
  ScratchDir dir;
  std::filesystem::create_directories("tree/a/b/c");
  vendrika::testing::writefile("tree/top.html", "<title>Top</title>");
  vendrika::testing::writefile("tree/a/one.htm", "one");
  vendrika::testing::writefile("tree/a/b/two.html", "two");
  vendrika::testing::writefile("tree/a/b/c/three.html", "three");
  CorpusScan scan = CorpusScanFolder("tree", 2);
  std::vector<std::string> names;
  for (const CorpusFile& f : scan.files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a/b/two.html", "a/one.htm", "top.html"}));
  EXPECT_EQ(scan.skipped["folder deeper than 2 levels"], 1u);
  EXPECT_EQ(scan.problems, (std::vector<std::string>{"a/b/c: deeper than 2 levels, not read"}));
  EXPECT_EQ(CorpusScanFolder("tree").files.size(), 4u);
  EXPECT_EQ(CorpusScanFolder("missing").problems, (std::vector<std::string>{"missing: not a folder"}));
}

}  // namespace
}  // namespace vendrika
