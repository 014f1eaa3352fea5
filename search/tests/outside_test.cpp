#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "search/databases.h"
#include "search/outside.h"
#include "search/pagestore.h"

using namespace vendrika;
using vendrika::testing::readfile;
using vendrika::testing::ScratchDir;

namespace {

TEST(SearchProgram, LaunchPassesTextAndNumberAsTwoArguments) {
  ScratchDir dir;
  uint32_t h = SearchProcLaunch("two words; rm -rf x", 7);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(procwaitpid(int(h), -1), 0);
  EXPECT_EQ(ProcessRunning(h), 0);
  EXPECT_EQ(readfile("harvlin.args"), "two words; rm -rf x\n7\n");
  procforget(int(h));
}

TEST(SearchProgram, PolledAndKilled) {
  ScratchDir dir;
  uint32_t h = SearchProcLaunch("wait", 1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ProcessRunning(h), 1);
  EXPECT_NE(ProcessKill(h), 0);
  EXPECT_EQ(ProcessRunning(h), 0);
  EXPECT_EQ(procwaitpid(int(h), -1), -1);  // reaped and forgotten
  EXPECT_EQ(ProcessKill(h), ESRCH);
  EXPECT_EQ(ProcessRunning(0), 0);
  EXPECT_EQ(SearchProcLaunch(nullptr, 1), 0u);
}

TEST(ApiLibrary, AllFourNamesOrNone) {
  ApiLibUnload();
  EXPECT_EQ(ApiLibLoadFrom(ProgramFolder() + "/vdapi_three.so"), 0u);
  EXPECT_EQ(ApiLibGet(1, 2, 1), 0u);
  EXPECT_EQ(ApiLibSave(1, 1), uint32_t(-1));

  uint32_t h = ApiLibLoad();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ApiLibLoad(), h);
  EXPECT_EQ(ApiLibSave(10, 1), 1u);
  EXPECT_EQ(ApiLibSave(20, 2), 2u);
  EXPECT_EQ(ApiLibGet(3, 4, 1), 22u);
  EXPECT_EQ(ApiLibGet(3, 4, 2), 27u);
  EXPECT_EQ(ApiLibGet(3, 4, 3), 0u);
  EXPECT_EQ(ApiLibSave(3, 0), uint32_t(-1));
  ApiLibUnload();
  EXPECT_EQ(ApiLibGet(3, 4, 1), 0u);
  EXPECT_EQ(ApiLibSave(3, 1), uint32_t(-1));
  ApiLibUnload();  // nothing loaded: nothing happens
}

// A search program that has ended, once polled, and a browser nobody waits
// for both leave the process table: nothing of them is kept as the program
// runs on.
TEST(SearchProgram, EndedChildrenAreReapedAndForgotten) {
  ScratchDir dir;
  const int before = proccount();
  uint32_t h = SearchProcLaunch("done", 1);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(procwaitpid(int(h), 10000), 0);
  EXPECT_EQ(proccount(), before + 1);  // ended, its status not yet asked for
  EXPECT_EQ(ProcessRunning(h), 0);
  EXPECT_EQ(proccount(), before);

  setenv("BROWSER", (ProgramFolder() + "/harvlin").c_str(), 1);
  ASSERT_EQ(BrowserOpen("results.htm"), 1);
  unsetenv("BROWSER");
  // Bounded: the opener ends at once; its entry goes when it has.
  for (int i = 0; i < 1000 && proccount() != before; ++i) usleep(10000);
  EXPECT_EQ(proccount(), before);
  EXPECT_EQ(readfile("harvlin.args"), "results.htm\n");
}

class BrowserTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string recorder = ProgramFolder() + "/harvlin";
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    registryreset();
  }
  void TearDown() override {
    unsetenv("BROWSER");
    unsetenv("XDG_CONFIG_HOME");
    registryreset();
  }
  void command(const std::string& cmd) {
    uint32_t k = registryopen(REGROOT_CLASSES, ".htm", true);
    registrysetstring(k, "", "TestPage");
    registryclose(k);
    k = registryopen(REGROOT_CLASSES, "TestPage\\shell\\open\\command", true);
    registrysetstring(k, "", cmd);
    registryclose(k);
  }
  std::string open(const char* path) {
    int pid = BrowserOpenPid(path, 5);
    if (pid <= 0) return "<none>";
    procwaitpid(pid, -1);
    procforget(pid);
    return readfile("harvlin.args");
  }
};

TEST_F(BrowserTest, OpenerGetsThePathAsOneArgument) {
  setenv("BROWSER", recorder.c_str(), 1);
  EXPECT_EQ(open("/tmp/my results.htm"), "/tmp/my results.htm\n");
  EXPECT_EQ(open("http://garden.example.org/a b?x=1&y=$(id);z"), "http://garden.example.org/a b?x=1&y=$(id);z\n");
}

// An address that would read as an option of the opener (or of the open
// command of the ".htm" class) starts nothing, and says so by its answer.
TEST_F(BrowserTest, AnAddressStartingWithADashIsNeverOpened) {
  for (const char* path : {"-", "--new-window", "-x http://a.example/"}) {
    SCOPED_TRACE(path);
    setenv("BROWSER", recorder.c_str(), 1);
    EXPECT_EQ(open(path), "<none>");
    setenv("BROWSER", "/nonexistent/opener", 1);
    command(recorder + " \"%1\"");
    EXPECT_EQ(open(path), "<none>");
    EXPECT_EQ(BrowserOpen(path), 0);
  }
  EXPECT_FALSE(std::filesystem::exists("harvlin.args"));
}

TEST_F(BrowserTest, HtmClassFallback) {
  setenv("BROWSER", "/nonexistent/opener", 1);
  EXPECT_EQ(open("/tmp/a b.htm"), "<none>");  // no class registered
  struct Case {
    std::string cmd, args;
  } cases[] = {
      {recorder + " --new \"%1\"", "--new\n/tmp/a b.htm\n"},
      {recorder + " %1 --tail", "/tmp/a b.htm\n"},
      {recorder + " --plain", "--plain\n/tmp/a b.htm\n"},
      {"\"" + recorder + "\" -x", "-x\n/tmp/a b.htm\n"},
  };
  for (auto& c : cases) {
    command(c.cmd);
    EXPECT_EQ(open("/tmp/a b.htm"), c.args) << c.cmd;
  }
  EXPECT_EQ(BrowserOpen("/tmp/a b.htm"), 1);
  command("/nonexistent/browser %1");
  EXPECT_EQ(BrowserOpen("/tmp/a b.htm"), 0);
  EXPECT_EQ(BrowserOpen(nullptr), 0);
}

}  // namespace

namespace {

// Runs the search program on a specification to its end: its exit code.
int runsearch(const char* spec) {
  uint32_t h = SearchProcLaunch(spec, 0);
  if (h == 0) return -1;
  int code = -1;
  if (procwaitpid(int(h), -1, &code) != 0) code = -1;
  procforget(int(h));
  return code;
}

// The stand-in search program fills the database the specification names
// with the pages beside it that hold a query word.
TEST(SearchProgram, StandInFillsTheNamedDatabase) {
  ScratchDir dir;
  vendrika::testing::writespec("s.spc", {{"[User Query Strings]", "apples OR pear*\n"},
                                         {"[Application Strings]", "DatabaseName|found\n"}});
  std::filesystem::create_directory("pages");
  vendrika::testing::writefile("pages/a.html", "<title>A</title>Red apples");
  vendrika::testing::writefile("pages/b.html", "<title>B</title>Grey stones");
  vendrika::testing::writefile("pages/c.html", "<title>C</title>Ripe pears");
  EXPECT_EQ(runsearch("s.spc"), 0);
  ASSERT_EQ(SearchDbOpen("found"), 0);
  EXPECT_EQ(SearchDbUrlCount(), 2);
  SearchDbClose();
}

// A page whose URL is too long to be a key of the page store is refused
// and logged; the other pages are written as usual.
TEST(SearchProgram, StandInRefusesOnlyThePageWithATooLongUrl) {
  ScratchDir dir;
  vendrika::testing::writespec("s.spc", {{"[User Query Strings]", "apples\n"},
                                         {"[Application Strings]", "DatabaseName|found\n"}});
  std::filesystem::create_directory("pages");
  const std::string longurl = "http://long.test/" + std::string(1100, 'u');
  vendrika::testing::writefile("pages/urls.txt", "a.html http://a.test/\nb.html " + longurl + "\nc.html http://c.test/\n");
  for (const char* f : {"a", "b", "c"})
    vendrika::testing::writefile(std::string("pages/") + f + ".html", std::string("<title>") + f + "</title>apples");
  EXPECT_EQ(runsearch("s.spc"), 0);
  ASSERT_EQ(SearchDbOpen("found"), 0);
  EXPECT_EQ(SearchDbUrlCount(), 2);
  EXPECT_EQ(IfsItemSize(SearchDbPageStore(), "http://a.test/"), 22);
  EXPECT_EQ(IfsItemSize(SearchDbPageStore(), "http://c.test/"), 22);
  SearchDbClose();
  std::string log = readfile("Errata.log");
  EXPECT_NE(log.find("URL is longer than 1023 characters: " + longurl.substr(0, 60)), std::string::npos) << log;
}

}  // namespace
