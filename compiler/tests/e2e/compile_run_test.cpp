// Lines compiled by the statement compiler and run by the expression
// machine: what the compiler emits must mean what the line says.
#include <cstring>

#include "compiler/stmt.h"
#include "corefixture.h"
#include "interp/evalexpr.h"
#include "langfixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Joins compiler and machine: a line is compiled into the code area, evalexpr() runs it from
// there, and the tests read the results out of the data area.
struct CompileRun : CoreFixture {
  LangHolder lang;
  tExprState expr;
  void SetUp() override {
    CoreFixture::SetUp();
    lang.install(buildlang());
    // The machine works on the state curexpr points at. It is this fixture's own member, so
    // TearDown clears the pointer before the fixture goes away.
    curexpr = &expr;
    exprhooks = tExprHooks{};
  }
  void TearDown() override {
    curexpr = nullptr;
    CoreFixture::TearDown();
  }
  // For lines that must compile and run without a message. A failed ASSERT leaves only this
  // function, so the caller goes on with its next check.
  void run(const std::string& text) {
    setline(text);
    int32_t start = st.codearea.fill;
    ASSERT_NE(compileline(), 0) << text << ": message " << st.msgno;
    // The first word must be 11, the job word of an expression, or evalexpr() would be given code
    // of another kind.
    ASSERT_EQ(st.codearea.at(start), 11) << text;
    expr = tExprState{};
    expr.exprptr = rtaddr(st.codearea.word(start));
    evalexpr();
    ASSERT_EQ(st.msgno, 0) << text;
    st.codearea.fill = start;
  }
  float real(int32_t e, int32_t i = 0) {
    // Reals share the integer data area as raw bits, so they are copied and not converted. Word 3
    // of the entry gives the index of element 0.
    float f;
    std::memcpy(&f, st.dataarea.word(d().at(e + 3) + i), 4);
    return f;
  }
  int32_t integer(int32_t e, int32_t i = 0) { return st.dataarea.at(d().at(e + 3) + i); }
  void setreal(int32_t e, int32_t i, float f) { std::memcpy(st.dataarea.word(d().at(e + 3) + i), &f, 4); }
};

}  // namespace

TEST_F(CompileRun, ScalarAssignments) {
  int32_t x = makevar("x", 0), y = makevar("y", 0), i = makevar("i", -1);
  setreal(y, 0, 4);
  run("x = 2 + 3 * y");
  EXPECT_FLOAT_EQ(real(x), 14);
  // With y = 4 this is (4 - 1) - 2 = 1; grouping from the right would give 5.
  run("x = y - 1 - 2");
  EXPECT_FLOAT_EQ(real(x), 1);
  run("x = -y * 2");
  EXPECT_FLOAT_EQ(real(x), -8);
  run("i = 7");
  run("i = i * 3 + 1");
  EXPECT_EQ(integer(i), 22);
  // 22 / 4 must give 5.5, so dividing two integers may not cut the result to 5.
  run("x = i / 4");
  EXPECT_FLOAT_EQ(real(x), 5.5f);
}

TEST_F(CompileRun, LoopsOverDimensions) {
  int32_t a = makeset("a", 3), b = makeset("b", 2);
  int32_t v = makevar("v", 0, {a});
  int32_t m = makevar("m", 0, {a, b}), n = makevar("n", 0, {b, a});
  int32_t x = makevar("x", 0);
  run("v = 5");
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(real(v, k), 5) << k;
  // Values 1 to 6 all differ, so a swapped subscript shows: m(1, 2) is word 3 of m and must equal
  // word 1 of n, which is 2.
  for (int k = 0; k < 6; ++k) setreal(n, k, float(k + 1));
  run("m(p, q) = n(q, p)");
  // m(p, q) at (q - 1) * 3 + (p - 1); n(q, p) at (p - 1) * 2 + (q - 1).
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 2; ++q) EXPECT_FLOAT_EQ(real(m, q * 3 + p), real(n, p * 2 + q)) << p << q;
  setreal(v, 0, 1);
  setreal(v, 1, 2);
  setreal(v, 2, 4);
  run("x = sum(k)(v(k))");
  EXPECT_FLOAT_EQ(real(x), 7);
  run("v(2) = 9");
  EXPECT_FLOAT_EQ(real(v, 1), 9);
  // Row sums: an aggregate group inside the assignment's group.
  for (int k = 0; k < 6; ++k) setreal(m, k, float(k + 1));
  // With m holding 1 to 6, the first row gives 1 + 4 + 1 = 6 and the others 8 and 10. The 1 is
  // added once per row, outside the sum.
  run("v(p) = sum(q)(m(p, q)) + 1");
  for (int p = 0; p < 3; ++p) EXPECT_FLOAT_EQ(real(v, p), real(m, p) + real(m, 3 + p) + 1) << p;
}

TEST_F(CompileRun, SetSelections) {
  int32_t s = makeset("s", 5);
  run("select s (1, 3-5)");
  // The selection is a count followed by that many element numbers, so "1, 3-5" becomes 4, 1, 3,
  // 4, 5. The index is read once and used again after the later selections.
  int32_t l = d().at(s + 3);
  EXPECT_EQ(std::vector<int32_t>(d().word(l), d().word(l) + 5), (std::vector<int32_t>{4, 1, 3, 4, 5}));
  run("select s = 2");
  EXPECT_EQ(std::vector<int32_t>(d().word(l), d().word(l) + 2), (std::vector<int32_t>{1, 2}));
  run("select s *");
  EXPECT_EQ(d().at(l), 5);
}

TEST_F(CompileRun, ElementZeroMatchesNothing) {
  int32_t s = makeset("s", 5);
  int32_t w = makevar("w", 0, {s});
  int32_t before = makevar("guard", 0);
  setreal(before, 0, 42);
  // 7 is no element of s: it compiles as element 0 ...
  setline("w(7) = 1");
  int32_t start = st.codearea.fill;
  // Done by hand because run() insists on a message number of 0, while here the line must compile
  // and then fail when it runs.
  ASSERT_NE(compileline(), 0);
  expr = tExprState{};
  expr.exprptr = rtaddr(st.codearea.word(start));
  evalexpr();
  // ... which stores into no element of w nor anything in front of it.
  EXPECT_EQ(st.msgno, 558);
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(real(w, k), 0) << k;
  EXPECT_FLOAT_EQ(real(before), 42);
  // The expected message is cleared and the fill put back, so that the second line starts from a
  // clean state.
  st.msgno = 0;
  st.codearea.fill = start;
  // In a selection it selects nothing.
  setline("select s = 7");
  start = st.codearea.fill;
  ASSERT_NE(compileline(), 0);
  expr = tExprState{};
  expr.exprptr = rtaddr(st.codearea.word(start));
  evalexpr();
  EXPECT_NE(st.msgno, 0);
  int32_t l = d().at(s + 3);
  // Whatever the failed selection left behind, no element in the counted part of the list may be
  // 0.
  for (int k = 1; k <= d().at(l); ++k) EXPECT_NE(d().at(l + k), 0);
}
