// The demo search end to end: vendrika started headless in a temporary copy
// of the run folder runs its entry procedure, which searches with the demo
// specification through the search statements, and says where the results
// page went.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/runfolder.h"
#include "search/tests/e2e/harness.h"

namespace fs = std::filesystem;

namespace {

std::string readfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class DemoSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vendrika::e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
    char tmpl[] = "/tmp/vdemoXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    run = dir / "run";
    ASSERT_TRUE(vendrika::e2e::MakeRunFolder(run));
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Starts the program headless in the run folder: no display, no browser
  // to be found along PATH or in the settings, the lock in the test's folder.
  int start() {
    std::string cmd = "cd '" + run.string() +
                      "' && env -u DISPLAY -u WAYLAND_DISPLAY -u BROWSER VENDRIKA_BACKEND=headless XDG_RUNTIME_DIR='" +
                      dir.string() + "' XDG_CONFIG_HOME='" + dir.string() + "' PATH=/nonexistent ./vendrika > '" + (dir / "out.txt").string() + "' 2> '" +
                      (dir / "err.txt").string() + "'";
    int status = std::system(cmd.c_str());
    out = readfile(dir / "out.txt");
    err = readfile(dir / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The documents of the result database, best final score first.
  std::vector<vendrika::e2e::Hit> ranked() { return vendrika::e2e::RankedHits((run / "results").string()); }
  // The hits of the results page in their order: URL and score.
  std::vector<vendrika::e2e::Hit> pagehits() {
    std::vector<vendrika::e2e::Hit> hits;
    std::string html = readfile(run / "results.htm");
    const std::string href = "<DT><A HREF=\"", score = "<DD>Average Score: ";
    for (size_t at = html.find(href); at != std::string::npos; at = html.find(href, at + 1)) {
      size_t from = at + href.size();
      vendrika::e2e::Hit h;
      h.url = html.substr(from, html.find('"', from) - from);
      size_t s = html.find(score, from);
      if (s != std::string::npos) h.score = std::atoi(html.c_str() + s + score.size());
      hits.push_back(h);
    }
    return hits;
  }
  // The page lists the ranked documents that have a final score, best
  // first (ties in document order), at most ten.
  void expectpageorder() {
    std::vector<vendrika::e2e::Hit> want;
    for (const auto& h : ranked())
      if (h.score > 0 && want.size() < 10) want.push_back(h);
    std::vector<vendrika::e2e::Hit> got = pagehits();
    ASSERT_EQ(got.size(), want.size()) << readfile(run / "results.htm");
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].url, want[i].url) << i;
      EXPECT_EQ(got[i].score, want[i].score) << i;
    }
  }

  // The output: the same hits as the page, best final score first, title
  // and score in columns under a header line (equal scores in either
  // order), then the same scores in the same order as a printed table
  // (its title row, a line for each hit as wide as the list), then where
  // the page went.
  void expectclosinglines() {
    const std::string last = "The results page was written to results.htm.\n";
    ASSERT_GE(out.size(), last.size()) << out;
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
    std::vector<std::pair<int32_t, std::string>> want, got;
    for (const auto& h : ranked())
      if (h.score > 0 && want.size() < 10) want.push_back({h.score, (h.title.empty() ? h.url : h.title).substr(0, 44)});
    std::istringstream lines(out.substr(0, out.size() - last.size()));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "Best pages" + std::string(37, ' ') + "Score");
    while (std::getline(lines, line) && !line.empty()) {
      ASSERT_EQ(line.size(), 52u) << line;
      std::string title = line.substr(0, 44);
      title.erase(title.find_last_not_of(' ') + 1);
      got.push_back({std::atoi(line.c_str() + 44), title});
    }
    for (size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i].first, got[i - 1].first) << i;
    if (!got.empty()) {
      while (line.empty() && std::getline(lines, line)) {
      }
      EXPECT_EQ(line, "Final scores of the hits") << out;
      for (size_t k = 0; k < got.size(); ++k) {
        ASSERT_TRUE(std::getline(lines, line)) << out;
        ASSERT_EQ(line.size(), 52u) << line;
        EXPECT_EQ(line.substr(0, line.find(' ')), "HIT(" + std::to_string(k + 1) + ")") << line;
        EXPECT_EQ(std::atoi(line.c_str() + 44), got[k].first) << line;
      }
      EXPECT_FALSE(std::getline(lines, line)) << line;
    }
    auto order = [](auto& v) { std::sort(v.begin(), v.end(), std::greater<>()); };
    order(want);
    order(got);
    EXPECT_EQ(got, want) << out;
  }

  fs::path dir, run;
  std::string out, err;
};

// The demo's best page: the one about bees and wasps holds every word of
// the one-word question "bees"; the other questions' pages each hold only
// some of their question's words.
const char* const kTop = "http://garden.example.org/bees-and-wasps";
// The only error output: no browser can be found to open the results page.
const char* const kNoBrowser = "[Vendrika] The browser could not be started for results.htm.\n";
const int32_t kTopScore = 56;

TEST_F(DemoSearch, SearchesRanksScoresAndWritesTheResultsPage) {
  ASSERT_EQ(start(), 0) << err;
  EXPECT_EQ(err, kNoBrowser);
  // Headless, the program says where the page went.
  expectclosinglines();
  fs::path page = run / "results.htm";
  ASSERT_TRUE(fs::exists(page));
  std::string html = readfile(page);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<HTML>\n<HEAD>\n<META CHARSET=\"UTF-8\">\n<TITLE>Vendrika Results</TITLE>\n", 0), 0u);
  EXPECT_NE(html.find("<DL>\n"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 19), "<P></BODY>\n</HTML>\n");
  // The trailer says what the ranking did with every page.
  EXPECT_NE(html.find("<P>Ranked 7 pages: 6 kept, 1 not relevant or excluded, 0 dropped, 0 failed.\n"),
            std::string::npos)
      << html;
  // The pictures the page names stand beside it, and the stop-word lexicon
  // ships in the run folder.
  for (const char* p : {"Eye.gif", "Vendrika.gif", "QVNRBackground.gif"}) {
    EXPECT_NE(html.find(std::string("\"") + p + "\""), std::string::npos) << p;
    EXPECT_EQ(readfile(page.parent_path() / p).substr(0, 6), "GIF89a") << p;
  }
  EXPECT_TRUE(fs::exists(run / "lexicon.ifs"));

  // The search program ran with the specification and its page limit.
  EXPECT_EQ(readfile(run / "harvlin.args"), "demo.spc\n50\n");
  // The ranking used the program's copy of the specification, which names
  // the result database.
  EXPECT_NE(readfile(run / "results.spc").find("DatabaseName|results.dba"), std::string::npos);
  // The page's first hit is the demo's best page, with its final score;
  // the others follow in order of final score.
  std::vector<vendrika::e2e::Hit> hits = pagehits();
  ASSERT_FALSE(hits.empty()) << html;
  EXPECT_EQ(hits[0].url, kTop);
  EXPECT_EQ(hits[0].score, kTopScore);
  EXPECT_NE(html.find("<DT><A HREF=\"http://garden.example.org/compost-heap\">Building a compost heap</A>\n"),
            std::string::npos);
  expectpageorder();
  for (size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i].score, hits[i - 1].score) << i;
  // The excluded page (casino, lottery) was not ranked.
  for (const auto& h : ranked()) EXPECT_EQ(h.url.find("lucky"), std::string::npos) << h.url;
}

// Without the search program the database the build prepared from the same
// pages stands in, and the search gives the same best page.
TEST_F(DemoSearch, ThePreparedDatabaseStandsInForTheSearchProgram) {
  fs::remove(run / "harvlin");
  ASSERT_EQ(start(), 0) << err;
  EXPECT_EQ(err, kNoBrowser);
  expectclosinglines();
  EXPECT_FALSE(fs::exists(run / "harvlin.args"));
  std::vector<vendrika::e2e::Hit> hits = pagehits();
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].url, kTop);
  EXPECT_EQ(hits[0].score, kTopScore);
  expectpageorder();
}

// A second start ranks again into the same result database.
TEST_F(DemoSearch, RunsAgainOverItsOwnResults) {
  ASSERT_EQ(start(), 0) << err;
  std::vector<vendrika::e2e::Hit> first = ranked();
  ASSERT_EQ(start(), 0) << err;
  EXPECT_EQ(err, kNoBrowser);
  expectclosinglines();
  std::vector<vendrika::e2e::Hit> second = ranked();
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].url, first[i].url);
    EXPECT_EQ(second[i].score, first[i].score);
  }
  // The second page is written afresh, with the same hits once each.
  expectpageorder();
  ASSERT_FALSE(pagehits().empty());
  EXPECT_EQ(pagehits()[0].url, kTop);
}

// The specification's page limit keeps the first pages the search program
// finds; the results page says that it cut the search.
TEST_F(DemoSearch, APageLimitThatCutTheSearchIsShown) {
  std::string spec = readfile(run / "demo.spc");
  const size_t at = spec.find("MaxPages|50");
  ASSERT_NE(at, std::string::npos);
  spec.replace(at, 11, "MaxPages|3");
  std::ofstream(run / "demo.spc", std::ios::binary) << spec;
  ASSERT_EQ(start(), 0) << err;
  expectclosinglines();
  EXPECT_NE(readfile(run / "results.htm").find("<P>Ranked 3 pages: 2 kept, 1 not relevant or excluded, 0 dropped, "
                                               "0 failed. The search kept 3 of the 7 pages it found (MaxPages 3).\n"),
            std::string::npos)
      << readfile(run / "results.htm");
}

// The result database is made afresh for each search: one that is missing
// is no loss.
TEST_F(DemoSearch, AMissingResultDatabaseIsMadeAfresh) {
  fs::remove(run / "results.dba");
  ASSERT_EQ(start(), 0) << err;
  expectclosinglines();
  ASSERT_FALSE(pagehits().empty());
  EXPECT_EQ(pagehits()[0].url, kTop);
  expectpageorder();
}

// Without a search database nothing can be ranked: the program says so
// and still ends.
TEST_F(DemoSearch, AMissingSearchDatabaseIsReported) {
  fs::remove(run / "harvlin");
  fs::remove(run / "demo.ifs");
  ASSERT_EQ(start(), 0) << err;
  EXPECT_NE(out.find("The result database could not be made, code 1032"), std::string::npos) << out;
  EXPECT_NE(out.find("The ranking failed with code"), std::string::npos) << out;
}

}  // namespace
