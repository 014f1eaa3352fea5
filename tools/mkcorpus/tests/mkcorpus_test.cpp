/*
 * Runs the built mkcorpus program as a child process in a temporary folder and checks its exit
 * status, its messages and the databases it leaves. A helper starts the program with both output
 * streams sent to one file, and the tests then open the results through the search and store
 * libraries. The search database is shared state of the process: SearchDbOpen must succeed before
 * titleof or the page store is used, and the fixture closes it after each test.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <zlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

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

// Gives the exit status, or -1 when the program could not be started or did not exit normally.
// With out set, it also hands back everything the program printed.
int mkcorpus(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<std::string> all = {std::string(VENDRIKA_BINARY_DIR) + "/tools/mkcorpus/mkcorpus"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, so that vector must not change until the child has
  // been started.
  for (std::string& a : all) argv.push_back(a.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  // What it says goes to a file, read back for the caller.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "mkcorpus.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error becomes a copy of descriptor 1, so both streams share one file position and
  // neither overwrites the other. It must come after the open, which sets up descriptor 1.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  // Waiting comes before reading: the output file is complete only once the child has ended.
  waitpid(pid, &status, 0);
  if (out) {
    std::ifstream f("mkcorpus.out");
    *out = std::string(std::istreambuf_iterator<char>(f), {});
  }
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
    // The database is closed while its files still exist, before the folder is removed.
    SearchDbClose();
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

// The title of page n, read from row n of the "urltitle" array. "?" means the array did not open,
// which keeps that case apart from an empty title.
std::string titleof(uint32_t n) {
  uint32_t status = 0;
  tArray* a = arrayopen(SearchDbSet(), "urltitle", &status);
  if (!a) return "?";
  std::vector<uint32_t> row(ArrayRowWords(a));
  arrayrwrow(a, 1, row.data(), n);
  arrayfree(a);
  // The row comes as 32-bit words, four characters each. The text stops at the first NUL, or fills
  // the whole row when there is none.
  std::string s(reinterpret_cast<const char*>(row.data()), row.size() * 4);
  return s.substr(0, s.find('\0'));
}

TEST_F(MkcorpusTest, PagesBecomeASearchDatabase) {
  // The second page is written first and its tags are in capitals, so the test shows that order
  // comes from the names and that tag case does not matter.
  std::ofstream("pages/b.html") << "<HTML><TITLE>Second</TITLE>two</HTML>";
  std::ofstream("pages/a.htm") << "<title>First page</title>one";
  std::ofstream("pages/notes.txt") << "not a page";
  // Only a.htm is listed, which leaves b.html to the URL made from its name.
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
  // The three numbers of the command line become the sizes of the dimensions: 50 URLs, 300 terms,
  // 4 queries.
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
  // Numbers must lie between 1 and 1000000 and be digits to the end, so "0" here and "x" below are
  // usage errors, not write errors.
  EXPECT_EQ(mkcorpus({"--links", "0"}), 2);
  EXPECT_EQ(mkcorpus({"--result", "r", "5", "x", "1"}), 2);
  EXPECT_EQ(mkcorpus({"pages", "empty"}), 1);  // no pages in the folder
  EXPECT_FALSE(fs::exists("empty.dba"));
  std::string said;
  EXPECT_EQ(mkcorpus({"--help"}, &said), 0);
  EXPECT_NE(said.find("usage: mkcorpus PAGES_DIR NAME"), std::string::npos);
  // A shape whose arrays pass the first 2^28 words of the file cannot be
  // reached by the program: refused before anything is written.
  EXPECT_EQ(mkcorpus({"--result", "huge", "3000", "90000", "1"}, &said), 1);
  EXPECT_NE(said.find("268435456"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists("huge.dba"));
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// marks the test as failed but does not stop the caller.
void gzipfile(const std::string& path, const std::string& text) {
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, text.data(), unsigned(text.size())), int(text.size()));
  // Closing writes out the rest of the compressed data, so it has to succeed before the page is
  // read.
  ASSERT_EQ(gzclose(gz), Z_OK);
}

// A documentation tree: nested folders, a compressed page, a name with a
// blank, a damaged compressed page, files that are no pages and links.
TEST_F(MkcorpusTest, AFolderTreeIsReadWhole) {
  fs::create_directories("pages/guide/deep/er");
  fs::create_directories("outside");
  std::ofstream("pages/index.html") << "<title>Index</title>top";
  std::ofstream("pages/guide/My Page.html") << "<TITLE\n>Spaced</TITLE>blank in the name";
  gzipfile("pages/guide/deep/packed.html.gz", "<title lang=en>Packed</title>compressed text");
  std::ofstream("pages/guide/deep/er/caf\xC3\xA9 #1.htm") << "<p>no title</p>";
  std::ofstream("pages/guide/deep/broken.html.gz") << "this is no gzip data";
  std::ofstream("pages/guide/changelog.txt") << "not a page";
  std::ofstream("outside/secret.html") << "<title>Secret</title>outside";
  // The targets are absolute because a relative one would be looked up from the link's own folder.
  fs::create_symlink(fs::absolute("outside/secret.html"), "pages/guide/secret.html");
  // This link stays inside the tree, so it counts as a page of its own with the title of
  // index.html.
  fs::create_symlink(fs::absolute("pages/index.html"), "pages/guide/again.html");
  fs::create_directory_symlink(fs::absolute("outside"), "pages/guide/out");
  std::string said;
  EXPECT_EQ(mkcorpus({"pages", "corpus"}, &said), 1) << said;  // the damaged page is an error
  EXPECT_NE(said.find("guide/deep/broken.html.gz: not gzip-compressed, not taken"), std::string::npos) << said;
  // Taken are index, My Page, packed, the untitled page and again.html. Skipped are the damaged
  // page, changelog.txt, the link to secret.html and the link to the folder.
  EXPECT_NE(said.find("5 pages taken, 4 files skipped"), std::string::npos) << said;
  EXPECT_NE(said.find("1 link out of the tree, not followed"), std::string::npos) << said;
  EXPECT_NE(said.find("1 link to a folder, not followed"), std::string::npos) << said;
  EXPECT_NE(said.find("1 not an HTML page"), std::string::npos) << said;
  EXPECT_NE(said.find("1 could not be read"), std::string::npos) << said;
  EXPECT_NE(said.find("guide/secret.html: a link out of the tree"), std::string::npos) << said;
  ASSERT_EQ(SearchDbOpen("corpus"), 0);
  tKeyFile* kf = SearchDbPageStore();
  ASSERT_NE(kf, nullptr);
  ASSERT_EQ(keyfilecount(kf), 5u);
  std::vector<std::string> urls, titles;
  for (uint32_t n = 1; n <= 5; ++n) {
    uint32_t len = 0;
    const uint8_t* k = keyfileget(kf, n, &len);
    urls.emplace_back(reinterpret_cast<const char*>(k), len);
    titles.push_back(titleof(n));
  }
  // Keys are in byte order, so the capital M sorts before "again". In URLs the blank becomes %20,
  // the two UTF-8 bytes of the accented letter %C3%A9, and "#" %23, which would otherwise start a
  // fragment.
  EXPECT_EQ(urls, (std::vector<std::string>{"http://corpus.test/guide/My%20Page.html",
                                            "http://corpus.test/guide/again.html",
                                            "http://corpus.test/guide/deep/er/caf%C3%A9%20%231.htm",
                                            "http://corpus.test/guide/deep/packed.html.gz",
                                            "http://corpus.test/index.html"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Spaced", "Index", "", "Packed", "Index"}));
  char buf[64];
  // The URL keeps its .gz ending, but the stored text is the decompressed page.
  ASSERT_EQ(IfsItemRead(kf, "http://corpus.test/guide/deep/packed.html.gz", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "<title lang=en>Packed</title>compressed text");
}

}  // namespace
}  // namespace vendrika
