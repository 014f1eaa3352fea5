#include "interp/evalexpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "exprfixture.h"
#include "runtime/format.h"

using namespace vendrika;

namespace {

using Expr = ExprFixture;

TEST_F(Expr, AddsTwoIntegersAndStoresTheSum) {
  i(150).i(2).i(3).b(39).b(102).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(cell(150), 5);
  EXPECT_EQ(sp, stackstart());
  EXPECT_EQ(work.codearea.at(nextword()), 99);
}

TEST_F(Expr, AnEmptyExpressionEndsBehindItsEnd) {
  b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(sp, stackstart());
  EXPECT_EQ(expr.exprptr, work.codearea.base + 4u * uint32_t(stmt) + 5u);
}

TEST_F(Expr, DivisionByZeroDependsOnMathError) {
  for (int on : {0, 1}) {
    bytes.clear();
    expr.matherror = on;
    i(150).r(7).r(0).b(38).b(104).b(120);
    setcellr(150, 9);
    int m = run();
    EXPECT_EQ(m, on ? 538 : 0);
    // The statement after it still runs: the expression pointer is behind
    // the end either way.
    EXPECT_EQ(work.codearea.at(nextword()), 99);
    EXPECT_EQ(cellr(150), on ? 9.0f : 0.0f);
  }
}

// A cell loaded by index and used at once by a real operation runs in one
// step, and so do two such loads with the operation behind them; a
// no-operation before the operation keeps them apart. Both ways must give
// the same value, message, missing-code carry and end of statement, for
// each operation and for normal, missing, zero and unreachable cells.
TEST_F(Expr, OperandsLoadedForAnOperationActAsTheSeparateOperations) {
  struct Outcome {
    int32_t msg;
    double top;
    int32_t carried;
    int32_t next;
    bool operator==(const Outcome&) const = default;
  };
  // first 0: a real constant below the loaded operand; else a loaded one.
  // op2, when not 0, then takes the result with a value below it.
  const int32_t codefill = work.codearea.fill;
  auto outcome = [&](int op, int32_t first, int32_t second, bool apart, int op2 = 0) {
    bytes.clear();
    work.codearea.fill = codefill;  // each run in the same place
    r(5);
    if (first) i(first).b(61);
    else r(6);
    i(second).b(61);
    if (apart) b(0);
    b(op);
    if (apart) b(0);
    if (op2) b(op2);
    b(120);
    int32_t m = run();
    return Outcome{m, m ? 0.0 : topr(), expr.missingcode, work.codearea.at(nextword())};
  };
  setcellr(20, 1.5f);
  cell(21) = 2;  // a missing code
  setcellr(22, 0.0f);
  setcellr(23, 4.0f);
  for (int op : {37, 38, 41, 44})
    for (int op2 : {0, 37, 38, 41, 44})
      for (int32_t first : {0, 23, 21, 22, 5000})
        for (int32_t second : {20, 21, 22, 0, 5000})
          for (int flags = 0; flags < 4; ++flags) {
            expr.special = flags & 1;
            expr.matherror = flags >> 1;
            Outcome apart = outcome(op, first, second, true, op2);
            Outcome fused = outcome(op, first, second, false, op2);
            ASSERT_NE(apart.msg, kErrUnknownOp);
            EXPECT_TRUE(fused == apart) << "ops " << op << ", " << op2 << " cells " << first << ", " << second
                                        << " flags " << flags << ": message " << fused.msg << " / " << apart.msg
                                        << ", value " << fused.top << " / " << apart.top << ", carried "
                                        << fused.carried << " / " << apart.carried;
          }
  expr.special = 0;
  expr.matherror = 1;
  EXPECT_EQ(outcome(38, 23, 22, false).msg, kErrMath);
  EXPECT_EQ(outcome(38, 23, 22, false).next, 99);
  EXPECT_EQ(outcome(38, 0, 5000, false).msg, kErrOutsideData);
  EXPECT_EQ(outcome(44, 23, 20, false).top, 2.5);
  EXPECT_EQ(outcome(44, 23, 20, false, 38).top, 2.0);  // 5 / (4 - 1.5)
  // With nothing below the loaded value the operation has no left operand.
  bytes.clear();
  i(20).b(61).b(37).b(120);
  EXPECT_EQ(run(), kErrUnknownOp);
}

// One expression and the value it leaves on top.
struct Case {
  const char* what;
  std::function<void(ExprFixture&)> code;
  char kind;  // 'i', 'r' or 't'
  double num;
  const char* text;
};

TEST_F(Expr, ValuesOfEveryTypeAndTheirConversions) {
  const Case cases[] = {
      {"int add wraps", [](ExprFixture& f) { f.i(INT32_MAX).i(1).b(39); }, 'i', double(INT32_MIN), nullptr},
      {"int sub", [](ExprFixture& f) { f.i(3).i(10).b(42); }, 'i', -7, nullptr},
      {"int mul", [](ExprFixture& f) { f.i(-6).i(7).b(35); }, 'i', -42, nullptr},
      {"neg", [](ExprFixture& f) { f.i(5).b(31); }, 'i', -5, nullptr},
      {"and or", [](ExprFixture& f) { f.i(12).i(10).b(45).i(1).b(46); }, 'i', 9, nullptr},
      {"not", [](ExprFixture& f) { f.i(0).b(30); }, 'i', 1, nullptr},
      {"real arithmetic", [](ExprFixture& f) { f.r(1.5f).r(2).b(37).r(1).b(44).r(4).b(38); }, 'r', 0.5, nullptr},
      {"power", [](ExprFixture& f) { f.r(-2).r(3).b(34); }, 'r', -8, nullptr},
      {"power of a negative to a fraction", [](ExprFixture& f) { f.r(-2).r(0.5f).b(34); }, 'r', 0, nullptr},
      {"zero to zero", [](ExprFixture& f) { f.r(0).r(0).b(34); }, 'r', 0, nullptr},
      {"min keeps left on a tie", [](ExprFixture& f) { f.r(2).r(3).b(77); }, 'r', 2, nullptr},
      {"max", [](ExprFixture& f) { f.r(2).r(3).b(78); }, 'r', 3, nullptr},
      {"log of zero is 0 without math errors", [](ExprFixture& f) { f.b(74).b(80); }, 'r', 0, nullptr},
      {"round half away", [](ExprFixture& f) { f.r(-2.5f).b(92); }, 'r', -3, nullptr},
      {"floor", [](ExprFixture& f) { f.r(-2.5f).b(83); }, 'r', -3, nullptr},
      {"sqrt", [](ExprFixture& f) { f.r(16).b(84); }, 'r', 4, nullptr},
      {"cotangent", [](ExprFixture& f) { f.r(1).b(88); }, 'r', 1.0 / std::tan(1.0), nullptr},
      {"constants", [](ExprFixture& f) { f.b(75).b(76).b(41).b(132).b(41); }, 'r', 1, nullptr},
      {"real compare within tolerance", [](ExprFixture& f) { f.b(132).b(132).b(51); }, 'i', 0, nullptr},
      {"real compare", [](ExprFixture& f) { f.b(132).r(1.000001f).b(51); }, 'i', -1, nullptr},
      {"int compare and test", [](ExprFixture& f) { f.i(3).i(2).b(49).b(53); }, 'i', 1, nullptr},
      {"real equality", [](ExprFixture& f) { f.r(2).r(2).b(208); }, 'r', 1, nullptr},
      {"blank equals empty", [](ExprFixture& f) { f.t(" ").t("").b(48); }, 'i', 0, nullptr},
      {"ab below abc", [](ExprFixture& f) { f.t("ab").t("abc").b(48); }, 'i', -1, nullptr},
      {"b above abc", [](ExprFixture& f) { f.t("b").t("abc").b(48); }, 'i', 1, nullptr},
      {"abc above ab", [](ExprFixture& f) { f.t("abc").t("ab").b(48); }, 'i', 1, nullptr},
      {"text equality by length", [](ExprFixture& f) { f.t("ab").t("abc").b(93); }, 'i', 0, nullptr},
      {"text equality blank", [](ExprFixture& f) { f.t(" ").t("").b(93); }, 'i', 1, nullptr},
      {"int to real", [](ExprFixture& f) { f.i(-3).b(6); }, 'r', -3, nullptr},
      {"real to int truncates", [](ExprFixture& f) { f.r(-3.7f).b(11); }, 'i', -3, nullptr},
      {"real to int clamps", [](ExprFixture& f) { f.b(76).b(12); }, 'i', double(INT32_MAX), nullptr},
      {"money", [](ExprFixture& f) { f.r(1.005f).b(14); }, 'i', 100, nullptr},
      {"money to real", [](ExprFixture& f) { f.i(250).b(145); }, 'r', 2.5, nullptr},
      {"real to bool", [](ExprFixture& f) { f.r(1e-30f).b(15); }, 'i', 1, nullptr},
      {"int to bool", [](ExprFixture& f) { f.i(-4).b(7); }, 'i', 1, nullptr},
      {"text to bool", [](ExprFixture& f) { f.t("").b(4); }, 'i', 0, nullptr},
      {"bool code", [](ExprFixture& f) { f.i(0).b(22); }, 'i', 6, nullptr},
      {"bool code true", [](ExprFixture& f) { f.i(3).b(22); }, 'i', 20, nullptr},
      {"keyword keeps sign", [](ExprFixture& f) { f.b(162).w(-65537); }, 'i', -1, nullptr},
      {"settop", [](ExprFixture& f) { f.i(1).b(209).w(44); }, 'i', 44, nullptr},
      {"text to real", [](ExprFixture& f) { f.t(" 12.5").b(1); }, 'r', 12.5, nullptr},
      {"name code round trip", [](ExprFixture& f) { f.t("abc").b(2).b(16); }, 't', 0, "ABC"},
      {"bool to text", [](ExprFixture& f) { f.i(0).b(21); }, 't', 0, "FALSE"},
      {"int to text", [](ExprFixture& f) { f.i(-42).b(157); }, 't', 0, "-42"},
      {"first char", [](ExprFixture& f) { f.t("A").b(223); }, 'i', 65, nullptr},
      {"char of code", [](ExprFixture& f) { f.i(-322).b(224); }, 't', 0, "B"},
      {"length", [](ExprFixture& f) { f.t("hello").b(226); }, 'i', 5, nullptr},
      {"concat", [](ExprFixture& f) { f.t("ab").t("").b(123).t("cde").b(123); }, 't', 0, "abcde"},
      {"substring", [](ExprFixture& f) { f.t("abcdef").i(2).i(3).b(215); }, 't', 0, "bcd"},
      {"upper", [](ExprFixture& f) { f.t("aBc").b(216); }, 't', 0, "ABC"},
      {"lower", [](ExprFixture& f) { f.t("aBc").b(217); }, 't', 0, "abc"},
      {"trim", [](ExprFixture& f) { f.t("  a b  ").b(220); }, 't', 0, "a b"},
      {"ltrim", [](ExprFixture& f) { f.t("  a ").b(218); }, 't', 0, "a "},
      {"index", [](ExprFixture& f) { f.t("abcabc").t("bc").b(221); }, 'i', 2, nullptr},
      {"rindex", [](ExprFixture& f) { f.t("abcabc").t("bc").b(222); }, 'i', 5, nullptr},
      {"absent index", [](ExprFixture& f) { f.t("abc").t("x").b(221); }, 'i', 0, nullptr},
      {"base name", [](ExprFixture& f) { f.t("c:\\dir\\file.ext").b(140); }, 't', 0, "file"},
      {"directory", [](ExprFixture& f) { f.t("c:\\dir\\file.ext").b(141); }, 't', 0, "c:\\dir\\"},
      {"extension", [](ExprFixture& f) { f.t("c:\\dir\\file.ext").b(142); }, 't', 0, "ext"},
      {"no extension", [](ExprFixture& f) { f.t("c:\\dir\\file").b(142); }, 't', 0, ""},
      {"dot file has no extension", [](ExprFixture& f) { f.t(".profile").b(140); }, 't', 0, ".profile"},
      {"format word", [](ExprFixture& f) { f.r(3.14159f).i(8 * 256 + 3).b(10); }, 't', 0, "    3.14"},
      {"format word left", [](ExprFixture& f) { f.r(3.6f).i(-(10 * 256 + 1)).b(10); }, 't', 0, "4         "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bytes.clear();
    c.code(*this);
    b(120);
    ASSERT_EQ(run(), 0);
    switch (c.kind) {
      case 'i': EXPECT_EQ(topi(), int32_t(c.num)); break;
      case 'r': EXPECT_NEAR(topr(), c.num, 1e-6); break;
      default: EXPECT_EQ(topt(), c.text); break;
    }
  }
}

TEST_F(Expr, LongConversionsAndConcatenationsAreBounded) {
  // A width beyond the conversion buffer gives at most 43 characters.
  r(1.0f).i(100 * 256 + 1).b(10).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_LE(topt().size(), 43u);
  // Concatenations beyond 20000 bytes are refused, not written past.
  bytes.clear();
  std::string chunk(200, 'x');
  t(chunk);
  for (int k = 0; k < 120; ++k) t(chunk).b(123);
  b(120);
  work.dataarea.fill = 200;
  EXPECT_NE(run(), 0);
}

TEST_F(Expr, UndefinedArithmeticRaisesWithMathErrorOn) {
  expr.matherror = 1;
  const std::function<void(ExprFixture&)> bad[] = {
      [](ExprFixture& f) { f.r(-2).r(0.5f).b(34); },
      [](ExprFixture& f) { f.r(0).r(0).b(34); },
      [](ExprFixture& f) { f.r(-1).b(81); },
  };
  for (auto& code : bad) {
    bytes.clear();
    code(*this);
    b(120);
    EXPECT_EQ(run(), 538);
  }
}

TEST_F(Expr, LoadsAndStoresCellsAndTexts) {
  std::memcpy(work.dataarea.word(20), "abcdefgh", 8);
  std::memcpy(work.dataarea.word(30), "abc\0\0\0\0\0", 8);
  i(20).b(58).b(2).i(30).b(58).b(2).b(123).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topt(), "abcdefghabc");

  // A text store pads with NULs and cuts to the cells.
  bytes.clear();
  i(40).t("hello world").b(101).b(2).b(120);
  work.dataarea.at(42) = -1;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(work.dataarea.word(40)), 8), "hello wo");
  EXPECT_EQ(cell(42), -1);

  // Reals: a missing code loads as 0 and, with SPECIAL on, is carried to
  // the next real store.
  bytes.clear();
  expr.special = 1;
  cell(50) = 3;
  i(51).i(50).b(61).b(104).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(cell(51), 3);
}

TEST_F(Expr, IndexesOutsideTheDataAreErrorsNotCrashes) {
  const int32_t bad[] = {0, -1, work.datalimit + 1, INT32_MAX, INT32_MIN};
  for (int32_t idx : bad) {
    SCOPED_TRACE(idx);
    for (int op : {59, 61, 151}) {
      bytes.clear();
      i(idx).b(op).b(120);
      EXPECT_EQ(run(), kErrOutsideData);
      EXPECT_EQ(work.codearea.at(nextword()), 99);
    }
    bytes.clear();
    i(idx).i(1).b(102).b(120);
    EXPECT_EQ(run(), kErrOutsideData);
    bytes.clear();
    i(idx).t("x").b(101).b(1).b(120);
    EXPECT_EQ(run(), kErrOutsideData);
  }
  // A text of several cells must fit below the limit as a whole.
  bytes.clear();
  i(work.datalimit).b(58).b(2).b(120);
  EXPECT_EQ(run(), kErrOutsideData);
}

TEST_F(Expr, ValueStackOverflowIsAnError) {
  for (int k = 0; k < 300; ++k) i(k);
  b(120);
  EXPECT_EQ(run(), kErrStackFull);
  EXPECT_EQ(work.codearea.at(nextword()), 99);
  // A stack that would run into the work blocks above the fill.
  bytes.clear();
  b(120);
  work.dataarea.fill = work.dataarea.top - 10;
  EXPECT_EQ(run(), kErrStackFull);
  EXPECT_EQ(work.codearea.at(nextword()), 99);
}

TEST_F(Expr, UnknownOperationLeavesThePointer) {
  i(1).b(210).b(120);
  EXPECT_EQ(run(), kErrUnknownOp);
  EXPECT_EQ(expr.exprptr, work.codearea.base + 4u * uint32_t(stmt));
}

TEST_F(Expr, OperationsWithAnInlineWordNeverRunTheWordAsCode) {
  // 178 and 179 take their word (120 inside it must not end the expression).
  b(178).w(0x78787878).b(179).w(120).i(7).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 7);
  for (int op : {182, 183, 184}) {
    bytes.clear();
    b(op).w(0x78).b(59).b(120);
    EXPECT_EQ(run(), kErrNoService);
    EXPECT_EQ(work.codearea.at(nextword()), 99);
  }
}

TEST_F(Expr, ResourceHandles) {
  b(170).w(5 * 65536 + 13).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 5);
  bytes.clear();
  b(170).w(5 * 65536 + 8).b(120);
  EXPECT_EQ(run(), kErrNoService);
  exprhooks.resword = [](int32_t h, int32_t off) { return h * 1000 + off; };
  for (auto [cls, off] : {std::pair{17, 14}, {14, 26}, {3, 20}}) {
    bytes.clear();
    b(170).w(2 * 65536 + cls).b(120);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(topi(), 2000 + off);
  }
}

TEST_F(Expr, SetLoopSumsOverTheSelection) {
  int32_t set = makeset(4, {1, 3, 4});
  for (int k = 0; k < 4; ++k) setcellr(60 + k, float(k + 1) * 10);
  auto sum = [&] {
    bytes.clear();
    b(74);
    size_t head = bytes.size();
    b(100).w(1).w(set);
    b(164).w(60).b(97).b(0).i(1).b(144).b(61).b(41);
    b(99).w(int32_t(bytes.size() - head));
    b(120);
    EXPECT_EQ(run(), 0);
    return topr();
  };
  EXPECT_DOUBLE_EQ(sum(), 10 + 30 + 40);
  EXPECT_EQ(work.dimcount, 0);
  // An empty selection adds nothing.
  dw(dw(set + 3)) = 0;
  EXPECT_DOUBLE_EQ(sum(), 0);
  EXPECT_EQ(work.dimcount, 0);
}

TEST_F(Expr, NestedSetLoopsVisitEveryCombination) {
  int32_t a = makeset(2, {1, 2});
  int32_t c = makeset(3, {1, 2, 3});
  // Count the combinations of a nested aggregate: 2 x 3.
  i(0);
  size_t outer = bytes.size();
  b(100).w(1).w(a);
  i(0);
  size_t inner = bytes.size();
  b(100).w(1).w(c);
  i(1).b(39);
  b(99).w(int32_t(bytes.size() - inner));
  b(39);
  b(99).w(int32_t(bytes.size() - outer));
  b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 6);
}

TEST_F(Expr, SetOperations) {
  int32_t set = makeset(6, {});
  // Select all, then clear and add a range 5, 4, 3 and then 2 itself.
  i(set).b(117).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(selection(set), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  bytes.clear();
  i(set).b(118).i(5).i(2).b(122).b(119).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(selection(set), (std::vector<int32_t>{5, 4, 3, 2}));
  // A member outside the set fills it again and ends the expression.
  bytes.clear();
  i(set).b(118).i(0).b(119).b(120);
  EXPECT_EQ(run(), kErrSelectValue);
  EXPECT_EQ(selection(set).size(), 6u);
  // The membership test reads the set's selected value.
  dw(set + 2) = 4;
  bytes.clear();
  b(133).w(3).w(set).w(7).w(4).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 1);
}

TEST_F(Expr, ItemStorageFollowsTheChainAndLoadsFromDisk) {
  int32_t a = take(10) + 1, c = take(10) + 1;
  dw(a + 2) = c;
  dw(c + 1) = 1;  // on disk
  static int32_t loaded;
  static int32_t target;
  target = c;
  loaded = 0;
  exprhooks.diskvar = [](int32_t item, int32_t mode) {
    loaded = item * 10 + mode;
    curwork->dictionary.at(target + 3) = 77;
  };
  b(29).w(a).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 77);
  EXPECT_EQ(loaded, c * 10 + 1);
  dw(c + 1) = 0;
  dw(c + 3) = 0;
  EXPECT_EQ(run(), kErrNoStorage);
}

TEST_F(Expr, ConditionValueAndErrorHandlerWords) {
  i(3).b(121).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(expr.condvalue, 3.0);
  // Inside a handler block the message number and status are readable.
  int32_t blk = 30;
  work.codearea.at(blk) = 29;
  work.codearea.at(blk + 3) = 0;
  work.codearea.at(blk + 5) = 538;
  work.codearea.at(blk + 6) = 7;
  work.openblock = blk;
  bytes.clear();
  b(23).b(24).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 7);
  EXPECT_EQ(geti32(rtptr<uint8_t>(sp + 4)), 538);
  work.codearea.at(blk + 3) = 1;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 0);
}

// A stand-in pick list that waits once before it answers.
int waits = 0;

TEST_F(Expr, MenuScreenSuspendsAndResumesWithItsChoice) {
  static uint16_t menu[2] = {3, 0};
  (void)menu;
  uint32_t m = rtaddr(getmem(8));
  putu16(rtptr<uint8_t>(m), 3);
  waits = 1;
  exprhooks.runmenuscreen = [](uint32_t, int32_t count) -> int32_t {
    if (waits-- > 0) {
      curexpr->resumestate = 1;
      return 0;
    }
    return count - 1;
  };
  i(11).i(uint32_t(m)).b(136).b(39).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(expr.resumestate, 27);
  expr.resumestate = 27;
  ASSERT_EQ(again(), 0);
  EXPECT_EQ(expr.resumestate, 0);
  EXPECT_EQ(topi(), 11 + 2);
  freemem(rtptr(m));
}

TEST_F(Expr, PickListsSuspendAndResumeWithTheStackKept) {
  int32_t set = makeset(3, {1});
  static int32_t picked;
  waits = 2;
  exprhooks.pickelements = [](int32_t e, int32_t n) {
    if (waits-- > 0) {
      curexpr->resumestate = 1;
      return;
    }
    picked = e * 100 + n;
  };
  // A value under the operation survives the waits.
  i(5).i(set).b(127).b(4).i(1).b(39).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(expr.resumestate, 36);
  ASSERT_EQ(again(), 0);
  EXPECT_EQ(expr.resumestate, 36);
  ASSERT_EQ(again(), 0);
  EXPECT_EQ(expr.resumestate, 0);
  EXPECT_EQ(picked, set * 100 + 4);
  EXPECT_EQ(topi(), 6);

  // The name pick list pops what it reports and the 2 bytes are skipped.
  waits = 1;
  exprhooks.picknames = [](uint32_t, int32_t n, uint32_t at) -> int32_t {
    if (waits-- > 0) {
      curexpr->resumestate = 1;
      return 0;
    }
    return rtptr<uint8_t>(at)[0] == 0xAB && n == 9 ? 4 : 0;
  };
  bytes.clear();
  i(8).i(9).b(128).b(9).b(0xAB).b(120).i(1).b(39).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(expr.resumestate, 29);
  ASSERT_EQ(again(), 0);
  EXPECT_EQ(topi(), 9);
}

TEST_F(Expr, FileChooserPushesAWholeTextEntry) {
  static std::string seen;
  exprhooks.picktexts = [](const char* pattern) -> std::string {
    seen = pattern;
    return std::string(300, 'p');
  };
  t("").b(138).b(226).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(seen, "*.*");
  EXPECT_EQ(topi(), 300);
}

TEST_F(Expr, ScreenOperationsReachTheirStandIns) {
  i(4).b(131).b(0).b(130).b(2).t("status").b(161).b(158).b(160).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(standincalls, "windowrole 4 0\nwindowclose 2\nstatustext 'status'\nclosecurwindow\nopendesigner\n");
  EXPECT_EQ(work.curwindow, 4);
  // The designer's stand-in opens nothing, so its result is 0.
  EXPECT_EQ(topi(), 0);
}

TEST_F(Expr, ElementLabelsAreFoundOrReported) {
  int32_t set = makeset(5, {});
  t("3").i(set).b(156).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 3);
  bytes.clear();
  t("9").i(set).b(156).b(120);
  EXPECT_EQ(run(), kErrLabel);
}

TEST_F(Expr, RandomNumbers) {
  rndreset();
  double first = rnd(0, 0);
  EXPECT_DOUBLE_EQ(first, double(int64_t(566387) * 1027 % 1048576) / 1048576.0);
  double second = rnd(0, 0);
  EXPECT_DOUBLE_EQ(rnd(1, 0), first);
  EXPECT_DOUBLE_EQ(rnd(0, 0), second);
  // Large seeds are reduced instead of overflowing, and repeat.
  for (double seed : {1e12, -1e15, 4e9, 1e300}) {
    double a = rnd(1, seed), b2 = rnd(0, 0);
    EXPECT_DOUBLE_EQ(rnd(1, seed), a);
    EXPECT_DOUBLE_EQ(rnd(0, 0), b2);
    EXPECT_LT(std::fabs(a), 1.0);
  }
  // Through the machine: uniform between two bounds with a seed.
  r(10).r(20).r(3).b(146).b(3).b(120);
  ASSERT_EQ(run(), 0);
  double v = topr();
  EXPECT_GE(v, 10 - 10.0);  // a negative state gives values below a1
  EXPECT_EQ(sp, stackstart() - 8);
  EXPECT_DOUBLE_EQ(v, rnd(1, 3) * 10 + 10);
}

TEST_F(Expr, Interpolation) {
  // A table entry whose first dimension is a constant extent of 3.
  int32_t var = take(10) + 1;
  dw(var + 6) = 1;
  dw(var + 7) = -3;
  int32_t tab = take(4) + 1;
  dw(tab + 1) = var;
  const float xs[3] = {1, 2, 4}, ys[3] = {10, 20, 40};
  for (int k = 0; k < 3; ++k) {
    setcellr(70 + k, xs[k]);
    setcellr(80 + k, ys[k]);
  }
  const std::pair<double, double> cases[] = {{0, 10}, {1, 10}, {1.5, 15}, {3, 30}, {4, 40}, {9, 40}};
  for (auto [xv, yv] : cases) {
    bytes.clear();
    r(float(xv)).i(70).i(80).b(57).w(tab).b(120);
    ASSERT_EQ(run(), 0);
    EXPECT_DOUBLE_EQ(topr(), yv) << xv;
  }
  bytes.clear();
  r(1).i(work.datalimit - 1).i(80).b(57).w(tab).b(120);
  EXPECT_EQ(run(), kErrOutsideData);
}

TEST_F(Expr, FamilyCallsTakeTheirFramesEvenWithoutTheirService) {
  // engGUI text out: alignment, text, then four words.
  i(1).i(2).i(3).i(4).t("hello").i(0).b(186).b(18).b(120);
  EXPECT_EQ(run(), kErrUnknownOp);
  // engscreen 13: text, context, result; then the stack is empty again.
  bytes.clear();
  i(0).i(5).t("cmd").b(194).b(13).b(120);
  work.msgno = 0;
  run();
  EXPECT_EQ(work.msgno, kErrUnknownOp);
  // A not-built family shows its box and leaves the arguments.
  bytes.clear();
  i(42).b(185).b(3).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 42);
  EXPECT_NE(standincalls.find("This engine is not yet operational"), std::string::npos);
  // An installed service is called with the function byte and the frame.
  exprhooks.family[202 - 185] = [](int32_t op, uint32_t frame) { return frame + uint32_t(op); };
  bytes.clear();
  i(1).i(2).b(202).b(4).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(sp, stackstart() - 4);
  // A service that answers a position outside the stack is an error.
  exprhooks.family[202 - 185] = [](int32_t, uint32_t frame) { return frame + 4000; };
  bytes.clear();
  i(1).b(202).b(0).b(120);
  EXPECT_EQ(run(), kErrStackFull);
}

TEST_F(Expr, FamilyResultsGoOnlyIntoTheDataArea) {
  // engerror 0: the code word into the caller's variable.
  uint32_t var = work.dataarea.base + 4u * 90u;
  cell(90) = -5;
  i(int32_t(var)).b(195).b(0).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(cell(90), 0);
  EXPECT_EQ(sp, stackstart());
  // An address outside the data area is not written and is reported.
  uint32_t outside = work.codearea.base + 40;
  work.codearea.at(10) = 1234;
  bytes.clear();
  i(int32_t(outside)).b(195).b(0).b(120);
  EXPECT_EQ(run(), kErrBadAddress);
  EXPECT_EQ(work.codearea.at(10), 1234);
}

}  // namespace

namespace {

using Sets = ExprFixture;

// Disk words stand in as data cells: reference r reads cell r.
void celldisk() {
  exprhooks.getwords = [](int32_t ref, int32_t, int32_t* buf) {
    if (ref < 1 || ref > curwork->datalimit) {
      setmsg(749);
      return;
    }
    buf[0] = curwork->dataarea.at(ref);
  };
}

TEST_F(Sets, SelectionByComparison) {
  celldisk();
  int32_t item = take(10) + 1;
  dw(item + 3) = 100;  // values of members 1..5 at cells 100..104 (stride 1)
  const int32_t values[5] = {-3, 0, 7, -1, 2};
  for (int k = 0; k < 5; ++k) cell(100 + k) = values[k];
  struct Row {
    int32_t rel, k;
    std::vector<int32_t> kept;
    int32_t msg;
  } rows[] = {
      {3, -1, {2, 3, 5}, 0},        // 0 or more
      {1, 7, {3}, 0},
      {2, 0, {1, 3, 4, 5}, 0},
      {6, 0, {1, 4}, 0},
      {9, 0, {1, 2, 3, 4, 5}, 0},   // any other relation keeps all
      {1, 99, {1, 2, 3, 4, 5}, 2},  // none kept: reported, list unchanged
  };
  for (const Row& r : rows) {
    int32_t set = makeset(5, {1, 2, 3, 4, 5});
    work.msgno = 0;
    bytes.clear();
    // engmisc 0: item, relation, constant, stride, set (the set on top).
    i(item).i(r.rel).i(r.k).i(1).i(set).b(197).b(0).b(120);
    EXPECT_EQ(run(), r.msg);
    EXPECT_EQ(selection(set), r.kept) << r.rel << " " << r.k;
    if (!r.msg) {
      EXPECT_EQ(sp, stackstart());
    }
  }
  // An empty selection reports 2; an item without storage 527.
  int32_t set = makeset(5, {});
  work.msgno = 0;
  selectset(item, 1, 0, 1, set);
  EXPECT_EQ(work.msgno, 2);
  work.msgno = 0;
  selectset(take(10) + 1, 1, 0, 1, makeset(5, {1}));
  EXPECT_EQ(work.msgno, kErrNoStorage);
}

TEST_F(Sets, AddingToSelections) {
  int32_t set = makeset(4, {1, 2, 3, 4});
  setselectadd(set, 2);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(selection(set), (std::vector<int32_t>{2}));
  setselectadd(set, 2);
  EXPECT_EQ(selection(set), (std::vector<int32_t>{2}));
  setselectadd(set, 4);
  EXPECT_EQ(selection(set), (std::vector<int32_t>{2, 4}));
  // A selection limit below the element count marks "full" there.
  dw(set + 8) = 2;
  setselectadd(set, 1);
  EXPECT_EQ(selection(set), (std::vector<int32_t>{1}));
}

TEST_F(Sets, AddClassifiesValuesAboveTheElementCount) {
  int32_t set = makeset(3, {});
  int32_t classes = take(10) + 1;
  dw(classes + 3) = 110;
  dw(set + 4) = classes;
  setcellr(110, 0);
  setcellr(111, 10);
  setcellr(112, 20);
  for (auto [v, member] : {std::pair{8.0, 1}, {2.0, 2}, {18.0, 2}}) {
    dw(dw(set + 3)) = 0;
    EXPECT_EQ(setadd(set, v), 0);
    EXPECT_EQ(selection(set), (std::vector<int32_t>{member})) << v;
  }
  EXPECT_EQ(setadd(set, 25), 0);
  EXPECT_EQ(selection(set).back(), 3);
  // Filling with a limit of 0 leaves an empty selection.
  dw(set + 1) = 0;
  setfillrange(set);
  EXPECT_TRUE(selection(set).empty());
}

}  // namespace

namespace {

TEST_F(ExprFixture, SearchFamilyTakesItsItemsAndChecksAddresses) {
  // 40 takes nothing; 45 one word.
  i(5).b(202).b(40).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 5);
  bytes.clear();
  i(5).i(0).b(202).b(45).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 5);
  // 26 with spec 0 answers -1 into the result variable in the data area.
  uint32_t var = work.dataarea.base + 4u * 90u;
  bytes.clear();
  i(int32_t(var)).i(0).b(202).b(26).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(cell(90), -1);
  EXPECT_EQ(sp, stackstart());
  // A result address outside the data area is refused.
  bytes.clear();
  i(int32_t(work.codearea.base + 40)).i(0).b(202).b(26).b(120);
  EXPECT_EQ(run(), kErrBadAddress);
}

TEST_F(ExprFixture, FileChooserAndLinePickerResume) {
  static int calls;
  calls = 0;
  exprhooks.picktexts = [](const char* pattern) -> std::string {
    if (++calls == 1) {
      curexpr->resumestate = 1;
      return {};
    }
    return std::string(pattern) + "!";
  };
  i(3).t("*.txt").b(138).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(expr.resumestate, 34);
  ASSERT_EQ(again(), 0);
  EXPECT_EQ(topt(), "*.txt!");
  EXPECT_EQ(geti32(rtptr<uint8_t>(sp + 11)), 3);
  // A failing chooser reports its error and ends the expression.
  exprhooks.picktexts = [](const char*) -> std::string {
    setmsg(746);
    return "x";
  };
  bytes.clear();
  t("a").b(138).b(120);
  EXPECT_EQ(run(), 746);
  EXPECT_EQ(work.codearea.at(nextword()), 99);

  static std::string lines;
  calls = 0;
  exprhooks.pickfilelines = [](const char* name) {
    if (++calls == 1) {
      curexpr->resumestate = 1;
      return;
    }
    lines = name;
  };
  bytes.clear();
  i(4).t("notes.txt").b(139).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(expr.resumestate, 35);
  ASSERT_EQ(again(), 0);
  EXPECT_EQ(lines, "notes.txt");
  EXPECT_EQ(topi(), 4);
}

TEST_F(ExprFixture, FileTestsAndDates) {
  std::string path = ::testing::TempDir() + "evalexpr_file.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  t(path).b(94).t(path).b(95).t(path).b(94).t("").b(94).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topi(), 0);                                    // empty name
  EXPECT_EQ(geti32(rtptr<uint8_t>(sp + 4)), 0);            // gone
  EXPECT_EQ(geti32(rtptr<uint8_t>(sp + 8)), 1);            // removed
  EXPECT_EQ(geti32(rtptr<uint8_t>(sp + 12)), 1);           // there
  bytes.clear();
  t("03/15/24").b(3).b(18).b(120);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(topt(), "03/15/24");
}

}  // namespace

namespace {

std::string windowcalls;

TEST_F(ExprFixture, WindowRolesRestoreAndOpenThroughTheTextWindows) {
  windowcalls.clear();
  workhooks.restorewindow = [](int32_t win) { windowcalls += "restore " + std::to_string(win) + "\n"; };
  workhooks.openwindow = [](int32_t win) { windowcalls += "open " + std::to_string(win) + "\n"; };
  workhooks.consoletocurrent = [] { windowcalls += "console\n"; };
  int32_t w1 = take(6) + 1, w2 = take(6) + 1;
  dw(w1 + 1) = 1;  // with a save buffer
  // The current window again: redrawn, nothing restored; then another one.
  work.curwindow = w1;
  i(w1).b(131).b(0).i(w2).b(131).b(0).b(130).b(0).b(120);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(windowcalls, "open " + std::to_string(w1) + "\nrestore " + std::to_string(w1) + "\nopen " +
                             std::to_string(w2) + "\nrestore " + std::to_string(w2) + "\nconsole\n");
  EXPECT_EQ(work.curwindow, 0);
  // A title window without a save buffer is drawn at once.
  windowcalls.clear();
  bytes.clear();
  i(w2).b(131).b(1).i(w1).b(131).b(2).b(120);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(windowcalls, "open " + std::to_string(w2) + "\n");
  EXPECT_EQ(work.titlewindow, w2);
  EXPECT_EQ(work.menuwindow, w1);
  workhooks = tWorkHooks{};
}

}  // namespace

namespace {

TEST_F(ExprFixture, FormatWordSetsWidthAndDecimals) {
  tNumFormat keep = *fmtcurrent();
  struct Row {
    int32_t word, width, decimals, flagsafter;
  } rows[] = {
      {2 * 256 + 3, 2, 2, keep.flags},
      {-(10 * 256 + 1), -10, 0, keep.flags},
      {0, 0, 0, keep.flags},
      {65536 + 5 * 256 + 12, 5, 0, keep.flags},  // 11 decimals: exponent form, flags restored
  };
  for (const Row& r : rows) {
    bytes.clear();
    this->r(1.5f).i(r.word).b(10).b(120);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(fmtcurrent()->width, r.width) << r.word;
    EXPECT_EQ(fmtcurrent()->decimals, r.decimals) << r.word;
    EXPECT_EQ(fmtcurrent()->flags, r.flagsafter) << r.word;
  }
  *fmtcurrent() = keep;
}

}  // namespace
