// Plain questions through the program: vendrika started headless in a
// fresh run folder runs its entry procedure with its own specification
// (the shipped demo.spc, its questions replaced) over a generated search
// database of 2000 pages, making its own result database for it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "gui/tests/e2e/runfolder.h"
#include "search/corpus.h"

namespace vendrika {
namespace {

namespace fs = std::filesystem;
using vendrika::testing::readfile;
using vendrika::testing::ScratchDir;
using vendrika::testing::writefile;

// Words made of letters only: filler words start with 'f', question words
// with 'q', so that the two never meet.
std::string word(char lead, uint32_t n) {
  std::string w(1, lead);
  for (int i = 0; i < 3; ++i, n /= 26) w += char('a' + n % 26);
  return w;
}

constexpr int kPages = 2000, kQuestions = 20, kFiller = 5000;

struct Corpus {
  std::vector<CorpusPage> pages;
  std::vector<std::vector<std::string>> questions;
  std::vector<std::string> exact;  // the URL of the page holding exactly question q's words
};

// Every page holds 40 filler words (the corpus holds far more distinct
// words than a term index of 1000). Question q has 3 to 6 words; 30 pages
// hold some of them but never all (among them pages holding only its last
// word, several times), and one page holds exactly its words, in another
// order.
Corpus makecorpus() {
  Corpus c;
  std::mt19937 rng(2024);
  for (int q = 0; q < kQuestions; ++q) {
    std::vector<std::string> words;
    const int n = 3 + q % 4;
    for (int i = 0; i < n; ++i) words.push_back(word('q', uint32_t(q * 10 + i)));
    c.questions.push_back(words);
  }
  for (int p = 1; p <= kPages; ++p) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += word('f', rng() % kFiller) + (i % 9 == 8 ? ". " : " ");
    c.pages.push_back({"http://questions.test/" + std::to_string(p), "Page " + std::to_string(p), body, false});
  }
  for (int q = 0; q < kQuestions; ++q) {
    const std::vector<std::string>& words = c.questions[size_t(q)];
    for (int k = 0; k < 30; ++k) {
      CorpusPage& page = c.pages[rng() % kPages];
      if (k < 5) {
        page.html += " " + words.back() + " " + words.back();
        continue;
      }
      const size_t some = 1 + rng() % (words.size() - 1);
      for (size_t i = 0; i < some; ++i) page.html += " " + words[(i + size_t(k)) % words.size()];
    }
  }
  for (int q = 0; q < kQuestions; ++q) {
    const int p = 100 * q + 50;  // no two questions share their page
    std::string text;
    for (auto it = c.questions[size_t(q)].rbegin(); it != c.questions[size_t(q)].rend(); ++it) text += *it + " ";
    c.pages[size_t(p - 1)].html = "<html><head><title>Answer</title></head><body><p>" + text + "</p></body></html>";
    c.exact.push_back(c.pages[size_t(p - 1)].url);
  }
  return c;
}

TEST(QuestionsEndToEnd, TwoThousandPagesTwentyPlainQuestions) {
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ScratchDir dir;
  const fs::path run = fs::path(dir.path()) / "run";
  ASSERT_TRUE(e2e::MakeRunFolder(run));
  // Without the search program the search database beside the program
  // stands in: the generated one.
  fs::remove(run / "harvlin");
  const Corpus c = makecorpus();
  fs::current_path(run);
  ASSERT_EQ(CorpusWriteSearchDb("demo", c.pages), 0);
  const std::string shipped = readfile(std::string(VENDRIKA_SOURCE_DIR) + "/data/demo.spc");
  const size_t from = shipped.find("[User Query Strings]\n"), to = shipped.find("END\n", from);
  ASSERT_NE(from, std::string::npos);
  for (int q = 0; q < kQuestions; ++q) {
    SCOPED_TRACE(q);
    const std::vector<std::string>& words = c.questions[size_t(q)];
    std::string question = "Which page speaks of";
    for (size_t i = 0; i < words.size(); ++i) question += (i ? (i + 1 == words.size() ? " and " : ", ") : " ") + words[i];
    question += "?";
    std::string spec = shipped;
    spec.replace(from, to - from, "[User Query Strings]\n" + question + "\n");
    writefile((run / "demo.spc").string(), spec);
    const std::string cmd = "cd '" + run.string() +
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u BROWSER VENDRIKA_BACKEND=headless "
                            "XDG_RUNTIME_DIR='" + dir.path() + "' XDG_CONFIG_HOME='" + dir.path() +
                            "' PATH=/nonexistent ./vendrika > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readfile("err.txt");
    // The hits close the output, then where the page went.
    const std::string out = readfile("out.txt");
    EXPECT_EQ(out.rfind("Best pages", 0), 0u) << out;
    EXPECT_TRUE(out.ends_with("\nThe results page was written to results.htm.\n")) << out;
    const std::string html = readfile("results.htm");
    // Every page was ranked: kept, or not relevant; none dropped or failed,
    // and none ranked on part of its words.
    const std::string ranked = "<P>Ranked 2000 pages: ";
    const size_t at = html.find(ranked);
    ASSERT_NE(at, std::string::npos) << html;
    const int kept = std::atoi(html.c_str() + at + ranked.size());
    EXPECT_GT(kept, 1);
    EXPECT_NE(html.find(std::to_string(kept) + " kept, " + std::to_string(kPages - kept) +
                            " not relevant or excluded, 0 dropped, 0 failed.\n",
                        at),
              std::string::npos)
        << html.substr(at);
    // The question is answered, its page first.
    const std::string first = "<DT><A HREF=\"";
    const size_t hit = html.find(first);
    ASSERT_NE(hit, std::string::npos) << html;
    EXPECT_EQ(html.substr(hit + first.size(), c.exact[size_t(q)].size() + 1), c.exact[size_t(q)] + "\"");
  }
}

}  // namespace
}  // namespace vendrika
