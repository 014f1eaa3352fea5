/*
 * Runs the engine update against a scripted HTTP server and checks the files on disk, their
 * backups and the engine list in memory. Each test starts in a scratch directory with one known
 * engine, Alpha, in engine.dat, engine.gdb and a loaded specification. A good page replaces the
 * file and adds its new engines; a bad one must leave files and list as they were. The updater
 * uses file names without a path, so the fixture changes the working directory of the process and
 * later restores it.
 */
#include "net/engineupdate.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loopserver.h"
#include "nettest.h"
#include "runtime/arena.h"
#include "search/engine.h"
#include "search/uspcstore.h"
#include "search/uspc.h"

namespace vendrika {
namespace {

using test::Answer;
using test::LoopServer;

// Builds one plain record in which only name and category vary. The other lines have to stay,
// since a record cut short makes the update fail with 1009.
std::string engine(const std::string& name, const std::string& category) {
  return "[" + name + "]\n" + name + "\nsecond line\n=q,and,or\n=3\n=http://" + name +
         ".example/search\n-\nA1\nEND\n-\nB1\nEND\n=t10\n=2\n=" + category +
         "\n=t13\n=14\n=t15\n=t16\n=t17\n=t18\n=t19\n=20\n";
}

// The substituted form engine.dat keeps: lines that say HTML stay as they are.
std::string encode(const std::string& plain) {
  std::string out;
  size_t pos = 0;
  while (pos < plain.size()) {
    // The text must end with a newline: the loop steps from one newline to the next and takes the
    // last one as its end.
    size_t nl = plain.find('\n', pos);
    std::string line = plain.substr(pos, nl - pos);
    // The substitution works in place on the copied line, so plain itself is not changed.
    if (line.find("HTML") == std::string::npos) EngineUnsubstitute(line.data());
    out += line + "\n";
    pos = nl + 1;
  }
  return out;
}

std::string readfile(const std::string& path) {
  // Binary mode keeps line ends byte for byte. A missing file reads as an empty text.
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
// The temporary stream closes at the end of the statement, so the text is on disk when the next
// call reads it.
void writefile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const std::string oldengines = encode("<HTML>\n" + engine("Alpha", "News"));
const std::string oldgroups = "[Engine List]\nAlpha|1\nEND\n[Engine Groups]\nNews=\nAlpha\nEND\nEND\n";

// A page of engines, padded past the 64000 bytes the update asks for.
std::string enginepage(const std::string& status = "200 OK") {
  // Alpha is already known to the fixture, while Beta and Gamma are new.
  std::string body = "<HTML>\n" + engine("Alpha", "News") + engine("Beta", "Web") + engine("Gamma", "Web");
  std::string pad;
  while (pad.size() < 64000) pad += "<!-- HTML padding line to make the page as large as a real one -->\n";
  // The padding lines contain "HTML", so encode leaves them and their length alone.
  return "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\n\r\n" + encode(body + pad);
}

// Gives each test the old files and a specification that lists Alpha alone.
class EngineUpdate : public test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // Keeps the cases with a silent server short.
    ASSERT_TRUE(netsetsetting("WebReceiveTimeOut", "1"));
    writefile("engine.dat", oldengines);
    writefile("engine.gdb", oldgroups);
    std::string spc;
    // Writes every section the loader knows, each closed by END, and fills only the three that
    // need values.
    for (const std::string& name : UserSpecSectionHeaders()) {
      spc += name + "\n";
      if (name == "[Engine List]") spc += "Alpha|1\n";
      if (name == "[Engine Groups]") spc += "News=\nAlpha\nEND\n";
      if (name == "[Network Values]") spc += "NetworkTimeout|1\nUseProxy|0\n";
      spc += "END\n";
    }
    writefile("t.spc", spc);
    spec_ = LoadUserSpecifications("t.spc");
    ASSERT_NE(spec_, 0u);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then there may be no specification to
    // destroy.
    if (spec_) UserSpecDestroy(spec_);
    // Restored before the base class cleans up, so nothing later runs inside the scratch
    // directory.
    std::filesystem::current_path(old_);
    NetTest::TearDown();
  }
  std::string url(const LoopServer& s, const char* path = "/engines.html") {
    return "http://127.0.0.1:" + std::to_string(s.port()) + path;
  }
  // Checks that a failed update left both files byte for byte the same and no half-finished ".new"
  // file behind.
  void unchanged() {
    EXPECT_EQ(readfile("engine.dat"), oldengines);
    EXPECT_EQ(readfile("engine.gdb"), oldgroups);
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
  }
  std::vector<std::string> listkeys() {
    std::vector<std::string> out;
    KeyTable* t = speckeys(UserSpecGetEngineList(spec_));
    // Keys are numbered from 1. A missing table gives an empty list.
    for (uint32_t n = 1; t && n <= t->count(); ++n) out.push_back(*t->key(n));
    return out;
  }
  UserSpec spec_ = 0;
  std::filesystem::path old_;
};

TEST_F(EngineUpdate, ReplacesTheFileKeepsABackupAndRegistersNewEngines) {
  std::string page = enginepage();
  LoopServer server({Answer::Page}, page);
  EXPECT_EQ(UpdateEngineFiles(url(server).c_str(), spec_, 0), 0);
  // The reply headers hold no "<", so the first one starts the body, and only the body is stored.
  EXPECT_EQ(readfile("engine.dat"), page.substr(page.find('<')));
  EXPECT_EQ(readfile("engine.dbk"), oldengines);
  EXPECT_EQ(readfile("engine.gdb"), oldgroups);  // untouched without the groups flag
  EXPECT_EQ(speckeys(UserSpecGetEngineNames(spec_))->count(), 3u);
  // Alpha is on the page too but is not added a second time.
  EXPECT_EQ(listkeys(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  ASSERT_EQ(server.connections(), 1);
  std::string req = server.requests()[0];
  EXPECT_EQ(req.substr(0, 28), "GET /engines.html HTTP/1.0\r\n");
  EXPECT_NE(req.find("User-Agent: Vendrika/1.10\r\n"), std::string::npos);
}

TEST_F(EngineUpdate, WithTheGroupsPage) {
  std::string groups = "HTTP/1.0 200 OK\r\n\r\n<HTML>\n[Engine List]\nAlpha|1\nBeta|1\nEND\n"
                       "[Engine Groups]\nWeb=\nBeta\nEND\nEND\n";
  LoopServer server({Answer::Page, Answer::Page}, std::vector<std::string>{enginepage(), groups});
  EXPECT_EQ(UpdateEngineFiles(url(server).c_str(), spec_, 1), 0);
  ASSERT_EQ(server.connections(), 2);
  // The address of the groups page is made from the first: engines.html becomes enginesgdb.html.
  EXPECT_EQ(server.requests()[1].substr(0, 31), "GET /enginesgdb.html HTTP/1.0\r\n");
  EXPECT_EQ(readfile("engine.gbk"), oldgroups);
  EXPECT_EQ(readfile("engine.gdb"), groups.substr(groups.find('<')));
  // Gamma is not on the groups page; it enters the list from the engines page.
  EXPECT_EQ(listkeys(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(EngineUpdate, BadRepliesLeaveTheFilesAsTheyWere) {
  std::string page = enginepage();
  // The "200" stands in the body, past the size limit, so only a check of the status line itself
  // turns this reply down.
  std::string notfound = "HTTP/1.0 404 Not Found\r\n\r\n<html>" + std::string(70000, ' ') + "200</html>";
  // Cuts 60 characters after the start of the last record's header, which also drops the padding.
  // The loop below puts filler in after the 7 characters of "<HTML>\n", so the page passes the
  // size check and fails on the record.
  std::string truncated = page.substr(0, page.find("[Gamma]") + 60);
  while (truncated.size() < 64100) truncated.insert(truncated.find("<HTML>\n") + 7, "<!-- HTML -->\n");
  // Code 1006 is an engines page that did not arrive whole, 1002 one without markup, 1009 a broken
  // record, 1011 and 1012 a groups page that is missing or has no sections. The Content-Length row
  // announces the size of the whole reply, headers included, which is more than the body that
  // follows.
  struct {
    const char* what;
    std::vector<Answer> script;
    std::vector<std::string> replies;
    int groups;
    int code;
  } cases[] = {
      {"404 whose body says 200", {Answer::Page}, {notfound}, 0, 1006},
      {"silent close twice", {Answer::Silent, Answer::Silent}, {"", ""}, 0, 1006},
      {"shorter than 64000", {Answer::Page}, {"HTTP/1.0 200 OK\r\n\r\n<HTML>\n" + engine("Beta", "Web")}, 0, 1006},
      {"no markup", {Answer::Page}, {"HTTP/1.0 200 OK\r\n\r\n" + std::string(64000, 'x')}, 0, 1002},
      {"cut inside a record", {Answer::Page}, {truncated}, 0, 1009},
      {"body shorter than its Content-Length",
       {Answer::Page},
       {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + page.substr(page.find("\r\n"))},
       0,
       1006},
      {"groups page missing", {Answer::Page, Answer::Page}, {page, "HTTP/1.0 404 Not Found\r\n\r\n<html/>"}, 1, 1011},
      {"groups page without sections", {Answer::Page, Answer::Page}, {page, "HTTP/1.0 200 OK\r\n\r\n<html/>"}, 1, 1012},
  };
  for (auto& c : cases) {
    LoopServer server(c.script, c.replies);
    EXPECT_EQ(UpdateEngineFiles(url(server).c_str(), spec_, c.groups), c.code) << c.what;
    unchanged();
    // No backup may exist even when only the second page was bad: both pages are checked before
    // any file is replaced.
    EXPECT_FALSE(std::filesystem::exists("engine.dbk")) << c.what;
    EXPECT_EQ(listkeys(), (std::vector<std::string>{"Alpha"})) << c.what;
  }
  // A null address or a specification of 0 is refused with its own code.
  EXPECT_EQ(UpdateEngineFiles(nullptr, spec_, 0), 1001);
  EXPECT_EQ(UpdateEngineFiles("http://127.0.0.1:1/engines.html", 0, 0), 1001);
  LoopServer server({Answer::Page}, page);
  // The engines page is good here, but an address ending in .txt cannot be turned into a groups
  // address, so nothing is replaced.
  EXPECT_EQ(UpdateEngineFiles(url(server, "/engines.txt").c_str(), spec_, 1), 1011);  // no groups page to name
  unchanged();
}

}  // namespace
}  // namespace vendrika
