#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "search/databases.h"
#include "search/pagestore.h"
#include "store/array.h"
#include "store/databank.h"

extern char** environ;

namespace vendrika {
namespace {

namespace fs = std::filesystem;

int mkcorpus(const std::vector<std::string>& args) {
  std::vector<std::string> all = {std::string(VENDRIKA_BINARY_DIR) + "/tools/mkcorpus/mkcorpus"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct MkcorpusTest : ::testing::Test {
  fs::path old = fs::current_path();
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/vkmkcorpusXXXXXX";
    dir = mkdtemp(tmpl);
    fs::current_path(dir);
    fs::create_directory("pages");
  }
  void TearDown() override {
    SearchDbClose();
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

std::string titleof(uint32_t n) {
  uint32_t status = 0;
  tArray* a = arrayopen(SearchDbSet(), "urltitle", &status);
  if (!a) return "?";
  std::vector<uint32_t> row(ArrayRowWords(a));
  arrayrwrow(a, 1, row.data(), n);
  arrayfree(a);
  std::string s(reinterpret_cast<const char*>(row.data()), row.size() * 4);
  return s.substr(0, s.find('\0'));
}

TEST_F(MkcorpusTest, PagesBecomeASearchDatabase) {
  std::ofstream("pages/b.html") << "<HTML><TITLE>Second</TITLE>two</HTML>";
  std::ofstream("pages/a.htm") << "<title>First page</title>one";
  std::ofstream("pages/notes.txt") << "not a page";
  std::ofstream("pages/urls.txt") << "a.htm http://first.test/\n";
  ASSERT_EQ(mkcorpus({"pages", "corpus"}), 0);
  ASSERT_EQ(SearchDbOpen("corpus"), 0);
  EXPECT_EQ(SearchDbUrlCount(), 2);
  tKeyFile* kf = SearchDbPageStore();
  ASSERT_NE(kf, nullptr);
  // Pages in file-name order; URLs from urls.txt, else made from the name.
  auto url = [&](uint32_t n) {
    uint32_t len = 0;
    const uint8_t* k = keyfileget(kf, n, &len);
    return k ? std::string(reinterpret_cast<const char*>(k), len) : std::string("?");
  };
  EXPECT_EQ(url(1), "http://first.test/");
  EXPECT_EQ(url(2), "http://corpus.test/b.html");
  char buf[64];
  ASSERT_EQ(IfsItemRead(kf, "http://first.test/", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "<title>First page</title>one");
  EXPECT_EQ(titleof(1), "First page");
  EXPECT_EQ(titleof(2), "Second");
  EXPECT_EQ(SearchDbUrlsDeleted(1), 0);
}

TEST_F(MkcorpusTest, TemplatesAndUsageErrors) {
  ASSERT_EQ(mkcorpus({"--result", "res", "50", "300", "4"}), 0);
  ASSERT_EQ(mkcorpus({"--links", "25"}), 0);
  uint32_t msg = 0, status = 0;
  tBank* b = bankopen("res.dba", 1, &msg);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(DimensionSize(b->stream, "url", &status), 50u);
  EXPECT_EQ(DimensionSize(b->stream, "term", &status), 300u);
  EXPECT_EQ(DimensionSize(b->stream, "query", &status), 4u);
  for (const char* a : {"count", "termsfound", "finalscore", "avgqone", "reldocnums", "linksdbflag"}) {
    tArray* arr = arrayopen(b->stream, a, &status);
    EXPECT_NE(arr, nullptr) << a;
    arrayfree(arr);
  }
  bankclose(b);
  b = bankopen("VendrikaLink.idb", 1, &msg);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(DimensionSize(b->stream, "url", &status), 25u);
  bankclose(b);

  EXPECT_EQ(mkcorpus({}), 2);
  EXPECT_EQ(mkcorpus({"--links", "0"}), 2);
  EXPECT_EQ(mkcorpus({"--result", "r", "5", "x", "1"}), 2);
  EXPECT_EQ(mkcorpus({"pages", "empty"}), 1);  // no pages in the folder
  EXPECT_FALSE(fs::exists("empty.dba"));
}

}  // namespace
}  // namespace vendrika
