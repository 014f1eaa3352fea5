// A session with work areas and a scratch folder for the file-layer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/format.h"
#include "runtime/outline.h"

namespace vendrika {

// Each test gets its own work areas, session and folder. The run time finds the first two through
// the globals curwork and cursession, so SetUp points these at the members and TearDown clears
// them again.
struct SessionFixture : ::testing::Test {
  tWorkState work;
  tSessionState* sess = nullptr;
  tNumFormat fmt;
  std::filesystem::path dir;

  void SetUp() override {
    ASSERT_TRUE(workcreate(work, 4096, 4096, 4096));
    curwork = &work;
    sess = new tSessionState;
    cursession = sess;
    fmtsetcurrent(&fmt);
    // These are globals too; resetting them keeps what one test set from reaching the next.
    outhooks = tOutHooks{};
    capturelist = 0;
    // The process id and the test's name keep test processes running side by side out of each
    // other's folder.
    dir = std::filesystem::temp_directory_path() /
          ("vendrika-rt-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // Files are closed first, while the work areas still exist and before their folder is removed.
    unitcloseall();
    outclose(work.outstream);
    fmtsetcurrent(nullptr);
    workfree(work);
    curwork = nullptr;
    delete sess;
    cursession = nullptr;
    std::filesystem::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  static std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  tArea& d() { return work.dictionary; }
};

}  // namespace vendrika
