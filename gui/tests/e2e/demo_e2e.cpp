// The demo search end to end: vendrika started headless in a temporary copy
// of the run folder runs its entry procedure, which searches with the demo
// specification through the search statements, and says where the results
// page went.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    fs::path src = fs::path(VENDRIKA_BINARY_DIR) / "runfolder";
    if (!fs::exists(src / "vendrika")) GTEST_SKIP() << "the run folder is not built";
    char tmpl[] = "/tmp/vdemoXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    run = dir / "run";
    fs::copy(src, run, fs::copy_options::recursive);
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

  fs::path dir, run;
  std::string out, err;
};

// The demo's best page: the one about the compost heap, with worms and
// leaves, answers the first query fully and weighs most ("compost heap" 90).
const char* const kTop = "http://garden.example.org/compost-heap";

TEST_F(DemoSearch, SearchesRanksScoresAndWritesTheResultsPage) {
  ASSERT_EQ(start(), 0) << err;
  EXPECT_EQ(err, "");
  // Headless, the program says where the page went.
  EXPECT_EQ(out, "The results page was written to results.htm.\n");
  fs::path page = run / "results.htm";
  ASSERT_TRUE(fs::exists(page));
  std::string html = readfile(page);
  EXPECT_EQ(html.rfind("<HTML>\n<HEAD>\n<TITLE>Vendrika Results</TITLE>\n", 0), 0u);
  EXPECT_NE(html.find("<DL>\n"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 19), "<P></BODY>\n</HTML>\n");

  // The search program ran with the specification and its page limit.
  EXPECT_EQ(readfile(run / "harvlin.args"), "demo.spc\n50\n");
  // The ranking used the program's copy of the specification, which names
  // the result database.
  EXPECT_NE(readfile(run / "results.spc").find("DatabaseName|results.dba"), std::string::npos);
  std::vector<vendrika::e2e::Hit> hits = ranked();
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].url, kTop);
  EXPECT_GT(hits[0].score, 0);
  // The excluded page (casino, lottery) was not ranked.
  for (const auto& h : hits) EXPECT_EQ(h.url.find("lucky"), std::string::npos) << h.url;
}

// Without the search program the database the build prepared from the same
// pages stands in, and the search gives the same best page.
TEST_F(DemoSearch, ThePreparedDatabaseStandsInForTheSearchProgram) {
  fs::remove(run / "harvlin");
  ASSERT_EQ(start(), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "The results page was written to results.htm.\n");
  EXPECT_FALSE(fs::exists(run / "harvlin.args"));
  std::vector<vendrika::e2e::Hit> hits = ranked();
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].url, kTop);
}

// A second start ranks again into the same result database.
TEST_F(DemoSearch, RunsAgainOverItsOwnResults) {
  ASSERT_EQ(start(), 0) << err;
  std::vector<vendrika::e2e::Hit> first = ranked();
  ASSERT_EQ(start(), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "The results page was written to results.htm.\n");
  std::vector<vendrika::e2e::Hit> second = ranked();
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].url, first[i].url);
    EXPECT_EQ(second[i].score, first[i].score);
  }
}

// Without the result database nothing can be ranked: the program says so
// and still ends.
TEST_F(DemoSearch, AMissingResultDatabaseIsReported) {
  fs::remove(run / "results.dba");
  ASSERT_EQ(start(), 0) << err;
  EXPECT_NE(out.find("The ranking failed with code"), std::string::npos) << out;
  EXPECT_NE(out.find("The results page results.htm could not be written."), std::string::npos) << out;
}

}  // namespace
