// Procedures declared with parameters and called with arguments, compiled
// from program lines and run by the command loop.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

std::string shown;

struct CallArgs : ::testing::Test {
  tHeadless h;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    shown.clear();
    outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    headlessfree(h);
    langfree();
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& t : text) {
      h.work.msgno = 0;
      headlesstype(t);
    }
  }
  int32_t entry(const char* name, int32_t cls = kClsVariable) {
    return findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), cls);
  }
  float real(const char* name, int32_t k = 0) {
    int32_t e = entry(name);
    EXPECT_GT(e, 0) << name;
    if (e <= 0) return -1e30f;
    return std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3) + k));
  }
};

const std::vector<std::string> kTable = {
    "sets", "rows 3", "cols 2", "end",
    "variables", "grid (rows, cols) = (1, 6)", "k", "total", "end",
    // Adds k to every element, sums the elements it received into s and
    // changes its constant parameter.
    "procedure bump (m (rows, cols), by, s, c)",
    "do rows", "do cols", "s = s + m(rows, cols)", "m(rows, cols) = m(rows, cols) + by", "end", "end",
    "c = 99",
    "end",
};

TEST_F(CallArgs, ArrayParameterOf3By2ReceivesAndReturnsEveryElement) {
  lines(kTable);
  int32_t p = entry("bump", kClsProcedure);
  ASSERT_GT(p, 0);
  // The parameters are the procedure's first own variables, in order.
  int32_t m = h.work.dictionary.at(p + 4);
  ASSERT_GT(m, 0);
  EXPECT_EQ(uint32_t(h.work.dictionary.at(m - 1)), namecodeof("m", 1, nullptr));
  EXPECT_EQ(h.work.dictionary.at(m + 1), 6);  // 3 x 2 values
  EXPECT_EQ(h.work.dictionary.at(m + 6), 2);  // two dimensions
  int32_t by = h.work.dictionary.at(m);
  ASSERT_GT(by, 0);
  EXPECT_EQ(uint32_t(h.work.dictionary.at(by - 1)), namecodeof("by", 2, nullptr));

  lines({"k = 100", "call bump (grid, k, total, 7)"});
  EXPECT_TRUE(shown.empty()) << shown;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(real("grid", i), float(i + 101)) << i;
  EXPECT_EQ(real("total"), 21.0f);  // 1 + 2 + ... + 6, copied back
  EXPECT_EQ(real("k"), 100.0f);
  EXPECT_EQ(h.work.curproc, 0);
  // The name alone calls it too; the constant 7 went in, 99 did not come out.
  lines({"k = 1", "total = 0", "bump (grid, k, total, 7)"});
  EXPECT_EQ(real("grid", 5), 107.0f);
  EXPECT_EQ(real("total"), 621.0f);
  // Negative whole numbers are constants as well.
  lines({"bump (grid, -7, total, -1)"});
  EXPECT_TRUE(shown.empty()) << shown;
  EXPECT_EQ(real("grid", 0), 95.0f);
}

TEST_F(CallArgs, ElementsAndColumnsGoToParametersOfTheirShape) {
  lines(kTable);
  lines({"variables", "col (rows)", "one", "end",
         "procedure take (v (rows), x)", "do rows", "v(rows) = v(rows) * 10", "end", "x = x + 1", "end",
         // Column 2 of the table to the one-dimensional parameter, element
         // (2, 1) to the single value.
         "call take (grid(*, 2), grid(2, 1))", "one = grid(2, 1)"});
  EXPECT_TRUE(shown.empty()) << shown;
  // The first dimension runs fastest: column 2 is values 4 to 6.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(real("grid", i), i == 1 ? 3.0f : float(i + 1)) << i;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(real("grid", i), float((i + 1) * 10)) << i;
  EXPECT_EQ(real("one"), 3.0f);
}

TEST_F(CallArgs, ProcedureCallsItselfWithItsParameters) {
  // The call inside the definition is fitted to the parameters declared so
  // far; each return copies back to its own caller.
  lines({"sets", "rows 3", "end", "variables", "g (rows) = (1, 3)", "depth", "end",
         "procedure r (m (rows), d)", "d = d + 1", "if d < 3", "call r (m, d)", "end", "end",
         "call r (g, depth)"});
  EXPECT_TRUE(shown.empty()) << shown;
  EXPECT_EQ(real("depth"), 3.0f);
  EXPECT_EQ(real("g", 2), 3.0f);
  EXPECT_EQ(h.work.curproc, 0);
}

TEST_F(CallArgs, CallRecordHoldsTheCountAndOneOperandPerArgument) {
  lines(kTable);
  int32_t bump = entry("bump", kClsProcedure);
  const tArea& code = h.work.codearea;
  // The call is the procedure's only statement; its end word follows it.
  lines({"procedure outer", "call bump (grid, k, total, 7)", "end"});
  int32_t at = h.work.dictionary.at(entry("outer", kClsProcedure) + 7);
  EXPECT_EQ(code.at(at), kJobCall);
  EXPECT_EQ(code.at(at + 1), bump);
  EXPECT_EQ(code.at(at + 2), 4);
  // The constant is the tag 0 and its value, the last operand of the list.
  EXPECT_EQ(code.at(code.fill - 1), kJobEndBlock);
  EXPECT_EQ(code.at(code.fill - 3), 0);
  EXPECT_EQ(code.at(code.fill - 2), 7);
  // Without a list the count is 0.
  lines({"procedure other", "call bump", "end"});
  at = h.work.dictionary.at(entry("other", kClsProcedure) + 7);
  EXPECT_EQ(code.at(at + 1), bump);
  EXPECT_EQ(code.at(at + 2), 0);
  EXPECT_EQ(code.at(at + 3), kJobEndBlock);
  EXPECT_TRUE(shown.empty()) << shown;
}

TEST_F(CallArgs, FaultyListsAreReported) {
  struct {
    std::vector<std::string> program;
    int32_t msg;
  } cases[] = {
      {{"procedure p (a, a)", "end"}, 150},   // a parameter named twice
      {{"procedure p (a b)", "end"}, 146},    // no ',' or ')' behind a parameter
      {{"procedure p (a", "end"}, 146},       // no ')'
      {{"procedure p (3)", "end"}, 149},      // not a name
      {{"variables", "x", "end", "procedure p (a)", "end", "call p (2.5)"}, 271},
      {{"variables", "x", "end", "procedure p (a)", "end", "call p (p)"}, 168},
      {{"variables", "x", "end", "procedure p (a)", "end", "call p (- x)"}, 167},
      // More arguments than parameters, an array for a single value.
      {{"variables", "x", "end", "procedure p (a)", "end", "call p (x, x)"}, 211},
      {{"sets", "s 2", "end", "variables", "x (s)", "end", "procedure p (a)", "end", "call p (x)"}, 216},
  };
  for (const auto& k : cases) {
    TearDown();
    SetUp();
    lines(k.program);
    EXPECT_NE(shown.find(msgtext(k.msg)), std::string::npos) << k.msg << ": " << shown;
    EXPECT_EQ(h.work.curproc, 0) << k.msg;
  }
}

}  // namespace
}  // namespace vendrika
