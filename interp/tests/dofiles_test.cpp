/*
 * Assembles small job programs word by word in the code area, runs them with runjobs, and checks
 * how often each loop body ran and what the loop variable holds afterwards. A test opens a record
 * with loop, appends the body with increment, closes it with end, and puts one more 50 behind
 * everything before run. The fixture points the interpreter's globals at its own state and gives
 * each test a directory of five files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "runtime/fileunit.h"

namespace vendrika {
namespace {

// Hand-assembled DO loops over the files that match a pattern.
struct DoFiles : ::testing::Test {
  tWorkState work;
  tExprState expr;
  // Starts null because gtest still calls TearDown after a fatal failure in SetUp, and deleting
  // null does nothing.
  tSessionState* sess = nullptr;
  std::filesystem::path dir;

  void SetUp() override {
    ASSERT_TRUE(workcreate(work, 4096, 4096, 4096));
    curwork = &work;
    curexpr = &expr;
    sess = new tSessionState;
    cursession = sess;
    exprhooks = tExprHooks{};
    // Keeps the cells below 200 for the tests' own values; the largest variable covers 60 to 109.
    work.dataarea.fill = 200;
    work.outstream = kOutNone;
    dir = std::filesystem::path(::testing::TempDir()) /
          ("dofiles_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char* n : {"one.a", "two.a", "x.b", "y.b", "z.b"}) std::ofstream(dir / n) << n;
  }
  void TearDown() override {
    exprhooks = tExprHooks{};
    workfree(work);
    curwork = nullptr;
    curexpr = nullptr;
    delete sess;
    cursession = nullptr;
    std::filesystem::remove_all(dir);
  }

  tArea& d() { return work.dictionary; }
  tArea& c() { return work.codearea; }
  int32_t emit(std::initializer_list<int32_t> words) {
    int32_t a = c().fill;
    for (int32_t w : words) c().at(c().fill++) = w;
    return a;
  }
  static void put32(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  }
  // Job 11: cell := cell + 1 (integers).
  void increment(int32_t cell) {
    std::vector<uint8_t> b;
    // This first push stays on the stack as the target of the store; the second is replaced by the
    // cell's value.
    b.push_back(25); put32(b, cell);
    b.push_back(25); put32(b, cell);
    b.push_back(60);
    b.push_back(25); put32(b, 1);
    b.push_back(39);
    b.push_back(102);
    b.push_back(120);
    c().at(c().fill++) = 11;
    // The expression takes 19 bytes, so (19 + 3) / 4 gives 5 words; clearing them first leaves the
    // spare byte zero.
    int32_t words = int32_t(b.size() + 3) / 4;
    std::memset(c().word(c().fill), 0, size_t(words) * 4);
    std::memcpy(c().word(c().fill), b.data(), b.size());
    c().fill += words;
  }
  // A text variable of n bytes at entry e, its value at data cell cell.
  int32_t textvar(int32_t e, int32_t n, int32_t cell) {
    for (int32_t i = 0; i < 8; ++i) d().at(e + i) = 0;
    int32_t t = e + 10;
    d().at(t) = n;
    d().at(t + 1) = n;
    d().at(t + 2) = 0;
    d().at(e + 1) = (n + 3) / 4;
    d().at(e + 3) = cell;
    d().at(e + 5) = t;
    return e;
  }
  // The loop's record: job, link, exit, 1, body start less one, the
  // variable's descriptor index, the pattern; then the descriptor.
  int32_t loop(const std::string& pattern, int32_t var) {
    int32_t at = emit({29, 0, 0, 1, 0, 0});
    int32_t n = int32_t(pattern.size());
    c().at(c().fill++) = n;
    std::memset(c().word(c().fill), 0, size_t((n + 3) / 4) * 4);
    std::memcpy(c().word(c().fill), pattern.data(), size_t(n));
    c().fill += (n + 3) / 4;
    if (var) {
      c().at(at + 5) = c().fill;
      int32_t len = operanddesc(var);
      EXPECT_GT(len, 0);
      c().fill += len;
    }
    // Set last, since the pattern and descriptor vary in length. For "*.b" without a variable, the
    // length is at + 6, the text at + 7 and the body at + 8, so this stores at + 7.
    c().at(at + 4) = c().fill - 1;
    return at;
  }
  void end(int32_t loopat) {
    emit({50});
    // The exit lies just behind the closing 50, so it is known only once the whole body, inner
    // loops included, has been emitted.
    c().at(loopat + 2) = c().fill;
  }
  std::string text(int32_t cell, int32_t n) {
    return std::string(reinterpret_cast<const char*>(work.dataarea.word(cell)), size_t(n));
  }
  void run(int32_t start) {
    work.pc = start - 1;
    runjobs();
  }
};

TEST_F(DoFiles, NestedLoopsEachWalkTheirOwnMatches) {
  int32_t v = textvar(300, 200, 60);
  int32_t start = c().fill;
  int32_t outer = loop((dir / "*.a").string(), v);
  increment(40);
  int32_t inner = loop((dir / "*.b").string(), 0);
  increment(41);
  end(inner);
  end(outer);
  emit({50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(40), 2);
  // The inner loop starts afresh on each outer pass: 2 * 3 matches.
  EXPECT_EQ(work.dataarea.at(41), 6);
  EXPECT_EQ(work.openblock, 0);
  // The variable holds the last match, cleared behind it.
  std::string want = (dir / "two.a").string();
  ASSERT_LT(want.size(), 200u);
  EXPECT_EQ(text(60, int32_t(want.size())), want);
  EXPECT_EQ(text(60, 200).substr(want.size()), std::string(200 - want.size(), '\0'));
}

TEST_F(DoFiles, NoMatchSkipsTheBodyAndLongPathsAreCut) {
  struct Case {
    std::string pattern;
    int32_t passes;
  } cases[] = {
      {(dir / "*.none").string(), 0},
      {(dir / "missing" / "*").string(), 0},
      {(dir / "one.a").string(), 1},
      {(dir / "*").string(), 5},
  };
  for (const Case& k : cases) {
    c().fill = kCodeHead;
    work.msgno = 0;
    work.dataarea.at(40) = 0;
    // Marks both cells of the variable, so bytes that the loop leaves alone still read q.
    std::memset(work.dataarea.word(60), 'q', 8);
    int32_t v = textvar(300, 6, 60);
    int32_t start = c().fill;
    int32_t l = loop(k.pattern, v);
    increment(40);
    end(l);
    emit({50});
    run(start);
    EXPECT_EQ(work.msgno, 0) << k.pattern;
    EXPECT_EQ(work.dataarea.at(40), k.passes) << k.pattern;
    EXPECT_EQ(work.openblock, 0) << k.pattern;
    // A path longer than the variable is cut to its six bytes; the cell
    // behind it is untouched.
    std::string want = k.passes ? dir.string().substr(0, 6) : std::string(6, 'q');
    // Every match begins with the directory's path, so these six bytes do not depend on which
    // match came last.
    EXPECT_EQ(text(60, 6), want) << k.pattern;
    // Cell 61 holds bytes 4 to 7, so substr(2) picks bytes 6 and 7, the two just past the
    // variable's end.
    EXPECT_EQ(text(60 + 1, 4).substr(2), "qq") << k.pattern;
  }
}

TEST_F(DoFiles, PatternWithThePrefix) {
  // The prefix carries its own slash, because the pattern below names no directory.
  std::strcpy(sess->units.prefix, (dir.string() + "/").c_str());
  int32_t start = c().fill;
  int32_t l = loop("*.b", 0);
  increment(40);
  end(l);
  emit({50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(40), 3);
}

}  // namespace
}  // namespace vendrika
