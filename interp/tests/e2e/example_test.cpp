// The example program of app/examples read as a program file through the
// command loop of a headless session.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/cmdloop.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "interp/stmtinput.h"
#include "platform/clock.h"
#include "runtime/outline.h"
#include "promised.h"

namespace vendrika {
namespace {

std::string shown;

// The lines without their leading blanks (a centred title moves with the width).
std::string trimmed(const std::string& s) {
  std::string out;
  bool start = true;
  for (char c : s) {
    if (start && c == ' ') continue;
    start = c == '\n';
    out += c;
  }
  return out;
}

struct Example : ::testing::Test {
  tHeadless h;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    shown.clear();
    outhooks = tOutHooks{};
    outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
    outhooks.windownewline = [] { shown += '\n'; };
    outhooks.consoletext = [](const char*, int32_t) {};
    outhooks.consolenewline = [] {};
    ASSERT_TRUE(headlesscreate(h));
    installfilehooks();
    // Reports of an offline run go to the output stream.
    h.work.outstream = kOutStdout;
  }
  void TearDown() override {
    headlessfree(h);
    outhooks = tOutHooks{};
    langfree();
  }
  float value(const char* name, int32_t k = 0) {
    int32_t e = findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), kClsVariable);
    EXPECT_GT(e, 0) << name;
    if (e <= 0) return -1e30f;
    return std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3) + k));
  }
};

TEST_F(Example, ReportProgramGivesWhatItsCommentsSay) {
  clockvirtual(1797552000);  // the day its comments show: 18 Dec 2026
  ASSERT_TRUE(headlessrunfile(VENDRIKA_SOURCE_DIR "/app/examples/report.klv"));
  clockreal();
  EXPECT_EQ(trimmed(shown), promised(VENDRIKA_SOURCE_DIR "/app/examples/report.klv"));
  EXPECT_EQ(value("detail"), 1.0f);
  EXPECT_EQ(value("total"), 14280.0f);
  EXPECT_EQ(value("sales", 1), 7.0f);  // sales(2, 1): the first of 3*7
  EXPECT_EQ(h.work.inputmode, 0);
}

TEST_F(Example, TotalsProgramGivesWhatItsCommentsSay) {
  ASSERT_TRUE(headlessrunfile(VENDRIKA_SOURCE_DIR "/app/examples/totals.klv"));
  // The lines its comments promise, and no report of a failed statement.
  EXPECT_EQ(trimmed(shown), promised(VENDRIKA_SOURCE_DIR "/app/examples/totals.klv"));
  EXPECT_EQ(value("sales", 0), 100.0f);
  EXPECT_EQ(value("sales", 9), 190.0f);
  EXPECT_EQ(value("months"), 10.0f);
  EXPECT_EQ(value("total"), 1450.0f);
  EXPECT_EQ(value("bonus"), 2.0f);
  EXPECT_EQ(value("big"), 1.0f);
  // The file has ended: the session waits for a typed line.
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  EXPECT_EQ(h.work.inputmode, 0);
}

TEST_F(Example, GradesProgramTakesTheElsePartsItsCommentsSay) {
  ASSERT_TRUE(headlessrunfile(VENDRIKA_SOURCE_DIR "/app/examples/grades.klv"));
  EXPECT_EQ(trimmed(shown), promised(VENDRIKA_SOURCE_DIR "/app/examples/grades.klv"));
  EXPECT_EQ(value("score", 0), 35.0f);
  EXPECT_EQ(value("score", 4), 95.0f);
  EXPECT_EQ(value("high"), 2.0f);
  EXPECT_EQ(value("middle"), 2.0f);
  EXPECT_EQ(value("low"), 1.0f);
  EXPECT_EQ(value("verdict"), 1.0f);
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  EXPECT_EQ(h.work.openblock, 0);
}

TEST_F(Example, SolveProgramFindsTheRootsItsCommentsSay) {
  ASSERT_TRUE(headlessrunfile(VENDRIKA_SOURCE_DIR "/app/examples/solve.klv"));
  EXPECT_EQ(trimmed(shown), promised(VENDRIKA_SOURCE_DIR "/app/examples/solve.klv"));
  for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(value("x", k), k + 1.0, 1e-4) << k;
  EXPECT_NEAR(value("total"), 6.0, 1e-4);
  EXPECT_EQ(h.work.curproc, 0);
}

TEST_F(Example, GrowthProgramStepsItsStockAsItsCommentsSay) {
  ASSERT_TRUE(headlessrunfile(VENDRIKA_SOURCE_DIR "/app/examples/growth.klv"));
  EXPECT_EQ(trimmed(shown), promised(VENDRIKA_SOURCE_DIR "/app/examples/growth.klv"));
  EXPECT_EQ(value("stock"), 195.0f);
  EXPECT_EQ(std::bit_cast<float>(h.work.dictionary.at(2)), 10.0f);  // the clock's time
  EXPECT_EQ(h.work.curproc, 0);
}

// An example program through the development tool, when it has been built:
// what it prints, trimmed as the promise is.
void klvcpromise(const char* name) {
  const std::string tool = VENDRIKA_BINARY_DIR "/tools/klvc/klvc";
  if (std::FILE* f = std::fopen(tool.c_str(), "rb")) {
    std::fclose(f);
  } else {
    GTEST_SKIP() << "klvc is not built";
  }
  const std::string path = std::string(VENDRIKA_SOURCE_DIR "/app/examples/") + name;
  // klvc finds Vendrika.pak in its working folder.
  std::string command = "cd '" VENDRIKA_BINARY_DIR "' && '" + tool + "' --run '" + path + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  for (int c; (c = std::fgetc(p)) != EOF;) out += char(c);
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(trimmed(out), promised(path));
}

TEST(KlvcRun, GradesProgramPrintsWhatItsCommentsSay) { klvcpromise("grades.klv"); }

// Three equations solved for their unknowns.
TEST(KlvcRun, SolveProgramPrintsWhatItsCommentsSay) { klvcpromise("solve.klv"); }

// Descriptive statistics, a correlation and a regression, the values
// checked against the published ones its comments name.
TEST(KlvcRun, StatsProgramPrintsWhatItsCommentsSay) { klvcpromise("stats.klv"); }

// Printed tables go to klvc's output like any other line.
TEST(KlvcRun, TablesProgramPrintsItsPromisedListing) { klvcpromise("tables.klv"); }

// A stock and its flows stepped by the simulation clock.
TEST(KlvcRun, GrowthProgramPrintsWhatItsCommentsSay) { klvcpromise("growth.klv"); }

TEST_F(Example, FailingLinesOfAProgramFileAreReported) {
  std::string path = ::testing::TempDir() + "/failing.klv";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("variables\n  x\nend\nnosuch = 1\nx = 3\n", f);
    std::fclose(f);
  }
  ASSERT_TRUE(headlessrunfile(path));
  EXPECT_NE(shown.find(msgtext(287)), std::string::npos) << shown;
  EXPECT_EQ(value("x"), 3.0f);
}

TEST_F(Example, CommandFileRunsToItsStop) {
  std::string path = ::testing::TempDir() + "/example.pdm";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("variables\nx\nend\n#ifdef NEVER\nx = 99\n#else\nx = 2 +\n3\n#endif\n", f);
    std::fclose(f);
  }
  ASSERT_TRUE(stmtfileopen(path.c_str(), 1, 1));
  inputstate().inputwait = 0;
  headlessevent(0);
  EXPECT_EQ(value("x"), 5.0f);
  // The injected "stop" hands the session back to the console.
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  EXPECT_EQ(h.work.inputmode, 0);
  EXPECT_EQ(inputstate().cmdfilemode, 0);
  EXPECT_EQ(shown, "");
}

}  // namespace
}  // namespace vendrika

