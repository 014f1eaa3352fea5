// Starts the vendrika program headless in a temporary copy of the run folder
// and reads what it reports.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/langdesc.h"
#include "e2e/runfolder.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "compiler/pakfile.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "interp/tests/segimage.h"
#include "runtime/fileunit.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int code = -1;
  std::string errors;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vendrika::e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
    char tmpl[] = "/tmp/vrunXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_TRUE(vendrika::e2e::MakeRunFolder(dir / "run"));
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Runs the program in the run folder with PATH and the lock folder set,
  // and no browser to be found in the settings.
  Result start(const std::string& path = "") {
    std::string out = (dir / "stderr.txt").string();
    std::string cmd = "cd '" + (dir / "run").string() + "' && env -u BROWSER VENDRIKA_BACKEND=headless XDG_RUNTIME_DIR='" +
                      dir.string() + "' XDG_CONFIG_HOME='" + dir.string() + "' PATH='" + path +
                      "' ./vendrika > /dev/null 2> '" + out + "'";
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream f(out);
    r.errors.assign(std::istreambuf_iterator<char>(f), {});
    return r;
  }
  fs::path dir;
};

TEST_F(Program, WithoutASegmentFileShowsMissingFile) {
  fs::remove(dir / "run" / "Vendrika.kzb");
  Result r = start();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "[Missing File] The Vendrika.KZB files is either\nmissing or corrupt.\n");
}

TEST_F(Program, DamagedSegmentFileIsNotWellFormed) {
  fs::path kzb = dir / "run" / "Vendrika.kzb";
  if (fs::exists(kzb)) {
    // Cut short.
    fs::resize_file(kzb, fs::file_size(kzb) / 2 + 100);
    Result r = start();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.errors, "[Startup Problems] The interface description file is not well-formed.\n");
  }
  std::ofstream(kzb, std::ios::trunc) << "damaged";
  Result r = start();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "[Startup Problems] The interface description file is not well-formed.\n");
}

// Files that open and pass their size checks but whose insides lead
// elsewhere are refused at start-up with the start-up message, as klvc
// refuses them.
TEST_F(Program, DamagedInsidesAreNotWellFormed) {
  using namespace vendrika;
  fs::path run = dir / "run";
  if (!fs::exists(run / "Vendrika.kzb")) GTEST_SKIP() << "no segment file in the run folder";
  std::string why;
  std::vector<uint8_t> pak;
  ASSERT_TRUE(pakreadall((run / "Vendrika.pak").string(), &pak, &why)) << why;
  vendrika::testing::SegImage good;
  ASSERT_TRUE(good.load((run / "Vendrika.kzb").string()));
  // The set chain's head far past the dictionary; the interface list of the
  // module level past the module area.
  for (uint32_t pos : {good.codeword(10), good.main.modulepos() + 10}) {
    vendrika::testing::SegImage s = good;
    s.setword(pos, 0x7FFFFF00u);
    ASSERT_TRUE(s.save((run / "Vendrika.kzb").string()));
    Result r = start();
    EXPECT_EQ(r.code, 1) << pos;
    EXPECT_EQ(r.errors, "[Startup Problems] The interface description file is not well-formed.\n") << pos;
  }
  ASSERT_TRUE(good.save((run / "Vendrika.kzb").string()));
  // A control-type table whose type list runs past the description.
  uint32_t body = getu32(pak.data() + 24), len = getu32(pak.data() + 28);
  uint32_t ct = len - 20;
  putu16(pak.data() + body + 2 * LT_CONTROLS, uint16_t(ct));
  std::vector<uint8_t> table = {0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200};
  std::copy(table.begin(), table.end(), pak.begin() + long(body + ct));
  ASSERT_TRUE(pakwrite((run / "Vendrika.pak").string(), pak, &why)) << why;
  Result r = start();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "[Startup Problems] The Language Description File 'Vendrika.pak' is not well-formed.\n");
}

TEST_F(Program, DescriptionAlongPathAndNowhere) {
  fs::create_directories(dir / "lib");
  fs::rename(dir / "run" / "Vendrika.pak", dir / "lib" / "Vendrika.pak");
  Result r = start();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "[Startup Problems] The Language Description File 'Vendrika.pak' cannot be located.\n");
  fs::remove(dir / "run" / "Vendrika.kzb");
  r = start("/nonexistent:" + (dir / "lib").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "[Missing File] The Vendrika.KZB files is either\nmissing or corrupt.\n");
}

TEST_F(Program, SecondStartWhileTheFirstRuns) {
  // This process plays the first instance by holding the lock.
  int fd = ::open((dir / "Vendrika.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  Result r = start();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "[Multiple Instances] Vendrika is already running.\n");
  ::close(fd);
}

}  // namespace

namespace {

// The value of a variable of the main segment in a segment file, as a fresh
// session loads it; -1 when it cannot be read.
double storedvalue(const fs::path& run, const char* name) {
  using namespace vendrika;
  std::string why;
  if (!langload(&why, (run / "Vendrika.pak").c_str())) return -1;
  double value = -1;
  tHeadless h;
  if (headlesscreate(h)) {
    setmsg(0);
    dbopenunit((run / "Vendrika.kzb").c_str(), 1, 0);
    if (msg() == 0 && pakop(-1) == 0) {
      int32_t v = findsymbol(namecodeconst(name), kClsVariable);
      if (v > 0) {
        int32_t* cell = h.work.dataarea.word(h.work.dictionary.at(v + 3));
        float f;
        std::memcpy(&f, cell, 4);
        value = f;
      }
    }
    unitclose(1);
    headlessfree(h);
  }
  langfree();
  return value;
}

// With no browser to be found, the program says at each start (headless, in
// its error output) that the results page was not opened.
const char* const kNoBrowser = "[Vendrika] The browser could not be started for results.htm.\n";

// The entry procedure runs at each start, counting in a variable of the
// main segment; its value is written back when the program stops.
TEST_F(Program, TheEntryProcedureRunsAndItsValuesAreKept) {
  fs::path run = dir / "run";
  ASSERT_EQ(storedvalue(run, "started"), 0);
  for (int n = 1; n <= 2; ++n) {
    Result r = start();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.errors, kNoBrowser);
    EXPECT_EQ(storedvalue(run, "started"), n);
  }
}

TEST_F(Program, StartsTheApplicationAndStopsInOrder) {
  ASSERT_TRUE(fs::exists(dir / "run" / "Vendrika.kzb"));
  Result r = start();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.errors, kNoBrowser);
  // The values were written back and the copy kept meanwhile is gone; the
  // segment file still loads.
  EXPECT_FALSE(fs::exists(dir / "run" / "Vendrika.kzb.saving"));
  r = start();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.errors, kNoBrowser);
}

}  // namespace
