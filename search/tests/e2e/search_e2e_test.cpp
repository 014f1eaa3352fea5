/*
 * Has the mkcorpus program build a search database from 1000 generated pages, then runs three
 * queries in this process through the harness and compares the ranked hits and the results page
 * with where the query words were put. The steps share state through files named relative to the
 * working folder: a search writes res.spc, res.dba and results.htm, and the row readers open the
 * databases again from disk. The feedback step has to follow the alpha search directly, while
 * res.dba still holds that run's documents.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "harness.h"

extern char** environ;

namespace vendrika {
namespace {

using vendrika::testing::ScratchDir;

// Starts args[0], taken as a path without a PATH search, and waits for it to end. Answers its exit
// code, or -1 when it cannot be started or a signal ends it; args must not be empty.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 1000 pages of filler words; a few pages carry the words the queries look for:
//   alpha: page 7 ten times, page 13 six times, every hundredth page once;
//   "bravo charlie": page 21 as a phrase, page 22 holds both words apart;
//   delta NEAR echo: page 33 side by side, page 34 thirty words apart.
std::string pagetext(int n) {
  std::string body;
  // The seed depends on the page number alone, so every run generates the same text; the unsigned
  // arithmetic may wrap.
  unsigned seed = unsigned(n) * 2654435761u;
  auto filler = [&](int count) {
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      body += "w" + std::to_string((seed >> 16) % 500) + (i % 12 == 11 ? ".\n" : " ");
    }
  };
  filler(60);
  auto repeat = [&](const std::string& w, int times) {
    for (int i = 0; i < times; ++i) body += w + " ";
  };
  if (n == 7) repeat("alpha", 10);
  // Page 13 is expected among the hits for "alpha", so matching has to ignore case.
  if (n == 13) repeat("Alpha", 6);
  // Pages 100 to 1000 make ten; with 7 and 13 they are the twelve hits the first case expects.
  if (n % 100 == 0) repeat("alpha", 1);
  if (n == 21) repeat("bravo charlie", 2);
  if (n == 22) body += "bravo w1 w2 w3 charlie ";
  if (n == 33) repeat("delta echo", 3);
  if (n == 34) {
    body += "delta ";
    // This also puts two full stops between the words, after fillers 12 and 24.
    filler(30);
    body += "echo ";
  }
  filler(60);
  return "<html><head><title>Page " + std::to_string(n) + "</title></head><body><p>" + body +
         " <a href=\"http://links.test/" + std::to_string(n % 10) + "\">next</a></p></body></html>\n";
}

// Answers row n of the link names as 32-bit words, or an empty vector when the bank, the array or
// the row cannot be read.
std::vector<uint32_t> linkrow(uint32_t n) {
  uint32_t msg = 0, status = 0;
  std::vector<uint32_t> out;
  tBank* b = bankopen("VendrikaLink.dba", 1, &msg);
  if (!b) return out;
  if (tArray* a = arrayopen(b->stream, "urlname", &status)) {
    out.resize(ArrayRowWords(a));
    if (arrayrwrow(a, 1, out.data(), n) != 0) out.clear();
    arrayfree(a);
  }
  bankclose(b);
  return out;
}

// Reads row n, or stores the words at write there and answers them; empty means failure. The flag
// 1 opens and transfers for reading, 0 for writing.
std::vector<uint32_t> resultrow(const char* array, uint32_t n, const uint32_t* write = nullptr) {
  uint32_t msg = 0, status = 0;
  std::vector<uint32_t> out;
  tBank* b = bankopen("res.dba", write ? 0 : 1, &msg);
  if (!b) return out;
  if (tArray* a = arrayopen(b->stream, array, &status)) {
    out.resize(ArrayRowWords(a));
    // The length comes from the array, so write must point to a whole row of words.
    if (write) std::copy(write, write + out.size(), out.begin());
    if (arrayrwrow(a, write ? 0 : 1, out.data(), n) != 0) out.clear();
    arrayfree(a);
  }
  bankclose(b);
  return out;
}

// The user marks the first document of the run as relevant: it is then
// fully relevant to itself, and the others score against it.
void feedbackondocument1() {
  const uint32_t one = 1;
  ASSERT_FALSE(resultrow("reldocnums", 1, &one).empty());
  // Feedback runs while the specification is loaded, just as the harness does for scoring.
  UserSpec u = LoadUserSpecifications("res.spc");
  ASSERT_NE(u, 0u);
  EXPECT_EQ(RelevanceFeedback(), 0);
  UserSpecDestroy(u);
  EXPECT_EQ(resultrow("relevance", 1)[0], 100u);
  uint32_t others = 0;
  for (uint32_t d = 2; d <= 12; ++d) others += resultrow("relevance", d)[0] < 100 ? 1 : 0;
  EXPECT_GT(others, 0u);
}

TEST(SearchEndToEnd, ThousandPagesThreeQueries) {
  ScratchDir dir;
  std::filesystem::create_directory("pages");
  std::ofstream urls("pages/urls.txt");
  for (int n = 1; n <= 1000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "p%04d.htm", n);
    std::ofstream(std::string("pages/") + name) << pagetext(n);
    urls << name << " http://pages.test/" << n << "\n";
  }
  // mkcorpus is a separate process, so the list must be flushed to disk before it starts.
  urls.close();
  ASSERT_EQ(run({std::string(VENDRIKA_BINARY_DIR) + "/tools/mkcorpus/mkcorpus", "pages", "corpus"}), 0);
  ASSERT_EQ(run({std::string(VENDRIKA_BINARY_DIR) + "/tools/mkcorpus/mkcorpus", "--links", "20"}), 0);

  struct Case {
    const char* query;
    std::vector<std::string> top;  // the best hits in order
    size_t hits;
  } cases[] = {
      {"alpha", {"http://pages.test/7", "http://pages.test/13"}, 12},
      {"\"bravo charlie\"", {"http://pages.test/21"}, 1},
      {"delta NEAR echo", {"http://pages.test/33"}, 1},
  };
  for (const Case& c : cases) {
    e2e::Search s;
    s.queries = {c.query};
    s.shape.U = 1001;
    s.shape.T = 2000;
    s.shape.links = true;
    int32_t rc = -1;
    std::vector<e2e::Hit> hits = e2e::RunSearch("corpus", s, &rc);
    ASSERT_EQ(rc, 0) << c.query;
    // Stops here on a wrong count, since the lines below index into hits.
    ASSERT_EQ(hits.size(), c.hits) << c.query;
    for (size_t i = 0; i < c.top.size(); ++i) EXPECT_EQ(hits[i].url, c.top[i]) << c.query;
    EXPECT_GT(hits[0].score, 0);
    std::string page = vendrika::testing::readfile("results.htm");
    size_t at = page.find("<DT><A HREF=\"" + c.top[0] + "\">");
    EXPECT_NE(at, std::string::npos) << c.query;
    EXPECT_LT(at, page.find("<DT>", at + 1)) << c.query;
    EXPECT_NE(page.find("Summary:</FONT> <I>"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 19), "<P></BODY>\n</HTML>\n");
    if (std::string(c.query) == "alpha") feedbackondocument1();
  }
  // The pages' links went to the link database of the last run.
  EXPECT_EQ(e2e::rowtext(linkrow(1)), "http://links.test/1");
}

}  // namespace
}  // namespace vendrika
