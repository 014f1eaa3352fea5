#include "interp/sortdecode.h"

#include "interp/operand.h"
#include "interp/readvar.h"
#include "interp/tests/fmtfixture.h"

namespace vendrika {
namespace {

struct SortDecode : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    lines({"sets", "s 3", "t 3", "one 1", "end", "variables", "x (s) = (3, 1, 2)", "k (s) integer",
           "y (s, t)", "w (t)", "l (s) text 4", "c text 20", "n integer", "r", "u text 3", "end"});
  }
  std::vector<int32_t> order(const char* set) {
    int32_t l = sellist(entry(set, kClsSet));
    std::vector<int32_t> v;
    for (int32_t i = 1; l && i <= h.work.dictionary.at(l); ++i) v.push_back(h.work.dictionary.at(l + i));
    return v;
  }
  void setorder(const char* set, const std::vector<int32_t>& v) {
    int32_t l = sellist(entry(set, kClsSet));
    ASSERT_EQ(h.work.dictionary.at(l), int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i) h.work.dictionary.at(l + 1 + int32_t(i)) = v[i];
  }
  int32_t cell(const char* name, int32_t k = 0) {
    return h.work.dataarea.at(h.work.dictionary.at(entry(name) + 3) + k);
  }
  std::string text(const char* name, int32_t bytes) {
    return std::string(reinterpret_cast<const char*>(h.work.dataarea.word(h.work.dictionary.at(entry(name) + 3))),
                       size_t(bytes));
  }
};

using V = std::vector<int32_t>;

TEST_F(SortDecode, SortOrdersTheSetAndLeavesTheVariable) {
  line("sort s by x");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(order("s"), (V{2, 3, 1}));
  line("sort s by x descending");
  EXPECT_EQ(order("s"), (V{1, 3, 2}));
  EXPECT_EQ(real("x", 0), 3.0f);
  EXPECT_EQ(real("x", 1), 1.0f);
  EXPECT_EQ(real("x", 2), 2.0f);
  // Loops follow the new order.
  fmtwritten.clear();
  runfile("do s\n  write (x)\nend\n");
  EXPECT_NE(fmtwritten.find("3\n       2\n       1"), std::string::npos) << fmtwritten;
}

TEST_F(SortDecode, KeysOfEachKind) {
  struct Case {
    std::vector<std::string> assign;
    const char* stmt;
    V want;
  } cases[] = {
      // Whole numbers compare as signed integers.
      {{"k(1) = -5", "k(2) = 3", "k(3) = 0"}, "sort s by k", {1, 3, 2}},
      // Texts compare byte by byte: upper case before lower case.
      {{"l(1) = 'a'", "l(2) = 'B'", "l(3) = 'c'"}, "sort s by l", {2, 1, 3}},
      {{"l(1) = 'ab'", "l(2) = 'a'", "l(3) = 'abc'"}, "sort s by l descending", {3, 1, 2}},
      // Equal keys keep their places.
      {{"x(1) = 7", "x(2) = 7", "x(3) = 7"}, "sort s by x", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    setorder("s", {1, 2, 3});
    for (const auto& a : c.assign) line(a);
    line(c.stmt);
    EXPECT_EQ(h.work.msgno, 0) << c.stmt << fmtwritten;
    EXPECT_EQ(order("s"), c.want) << c.stmt;
  }
}

TEST_F(SortDecode, TwoDimensionsAreKeyedAtTheOtherSetsFirstMember) {
  // y(s, t): the keys of s are y(., first member of t).
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j)
      line("y(" + std::to_string(i) + ", " + std::to_string(j) + ") = " + std::to_string(j == 2 ? 10 - i : i));
  line("sort s by y");
  EXPECT_EQ(order("s"), (V{1, 2, 3}));
  setorder("t", {2, 3, 1});
  line("sort s by y");
  EXPECT_EQ(order("s"), (V{3, 2, 1}));
  // Sorting the second dimension: keys at s's first member (now 3).
  line("y(3, 1) = 5");
  line("y(3, 2) = 6");
  line("y(3, 3) = 4");
  line("sort t by y");
  EXPECT_EQ(order("t"), (V{3, 1, 2}));
}

TEST_F(SortDecode, WhatSortRefuses) {
  fmtwritten.clear();
  line("sort s by w");  // w does not run over s
  EXPECT_TRUE(said(kMsgSortNoSet)) << fmtwritten;
  EXPECT_EQ(order("s"), (V{1, 2, 3}));
  fmtwritten.clear();
  line("sort one by w");  // one member: nothing to order, w does not run over it
  EXPECT_TRUE(said(kMsgSortNoSet)) << fmtwritten;
  fmtwritten.clear();
  line("sort s");
  EXPECT_TRUE(said(527)) << fmtwritten;
}

TEST_F(SortDecode, DecodeReadsFieldsOfATextVariable) {
  line("c = '12 3.5 ABC'");
  line("decode c (n, r, u)");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(cell("n"), 12);
  EXPECT_EQ(real("r"), 3.5f);
  EXPECT_EQ(text("u", 3), "ABC");
  // A column stop, and a repeat prefix standing for two values.
  line("c = 'xx 2*4 9'");
  line("decode c (\\3, n, r)");
  EXPECT_EQ(cell("n"), 4);
  EXPECT_EQ(real("r"), 4.0f);
}

TEST_F(SortDecode, ABadFieldStopsDecodeAndEarlierValuesStay) {
  struct Case {
    const char* value;
    const char* stmt;
    int32_t msgno;
    int32_t n;
    float r;
  } cases[] = {
      {"'7 x 9'", "decode c (n, r, k(1))", kMsgNumberExpected, 7, 0.0f},
      {"'8'", "decode c (n, r)", kMsgNumberExpected, 8, 0.0f},  // fewer fields than values
      {"'9 1'", "decode c ('a', n)", kMsgDecodeItem, 0, 0.0f},
      {"'5 6'", "decode n (r)", kMsgDecodeNotText, 0, 0.0f},
  };
  for (const Case& c : cases) {
    line("n = 0");
    line("r = 0");
    line("k(1) = -1");
    line(std::string("c = ") + c.value);
    fmtwritten.clear();
    line(c.stmt);
    EXPECT_TRUE(said(c.msgno)) << c.stmt << ": " << fmtwritten;
    EXPECT_EQ(cell("n"), c.n) << c.stmt;
    EXPECT_EQ(real("r"), c.r) << c.stmt;
    EXPECT_EQ(cell("k"), -1) << c.stmt;
  }
  // The line after a failed DECODE runs in a file.
  runfile("c = 'z'\ndecode c (n)\nn = 3\n");
  EXPECT_EQ(cell("n"), 3);
}

TEST(SortKernels, ShellSortOverStridedKeys) {
  // Keys two words apart; members 1 to 4.
  const int32_t ints[] = {4, 0, -1, 0, 4, 0, 2, 0};
  V sel{1, 2, 3, 4};
  ASSERT_TRUE(sortint(ints, 8, sel.data(), 4, 2, 0));
  EXPECT_EQ(sel, (V{2, 4, 1, 3}));  // 4 and 4 keep their order
  ASSERT_TRUE(sortint(ints, 8, sel.data(), 4, 2, 1));
  EXPECT_EQ(sel, (V{1, 3, 4, 2}));
  // A member whose key lies outside the keys is refused, nothing moved.
  V bad{3, 1, 5};
  EXPECT_FALSE(sortint(ints, 8, bad.data(), 3, 2, 0));
  EXPECT_EQ(bad, (V{3, 1, 5}));
  V zero{1, 0};
  EXPECT_FALSE(sortint(ints, 8, zero.data(), 2, 2, 0));
}

}  // namespace
}  // namespace vendrika
