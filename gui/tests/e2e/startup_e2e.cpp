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
#include "interp/headless.h"
#include "interp/segment.h"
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
  // Runs the program in the run folder with PATH and the lock folder set.
  Result start(const std::string& path = "") {
    std::string out = (dir / "stderr.txt").string();
    std::string cmd = "cd '" + (dir / "run").string() + "' && env VENDRIKA_BACKEND=headless XDG_RUNTIME_DIR='" +
                      dir.string() + "' PATH='" + path + "' ./vendrika > /dev/null 2> '" + out + "'";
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

// The entry procedure runs at each start, counting in a variable of the
// main segment; its value is written back when the program stops.
TEST_F(Program, TheEntryProcedureRunsAndItsValuesAreKept) {
  fs::path run = dir / "run";
  ASSERT_EQ(storedvalue(run, "started"), 0);
  for (int n = 1; n <= 2; ++n) {
    Result r = start();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(storedvalue(run, "started"), n);
  }
}

TEST_F(Program, StartsTheApplicationAndStopsInOrder) {
  ASSERT_TRUE(fs::exists(dir / "run" / "Vendrika.kzb"));
  Result r = start();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.errors, "");
  // The values were written back and the copy kept meanwhile is gone; the
  // segment file still loads.
  EXPECT_FALSE(fs::exists(dir / "run" / "Vendrika.kzb.saving"));
  r = start();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.errors, "");
}

}  // namespace
