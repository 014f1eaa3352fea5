/*
 * Types READ VALUES statements at a headless console and feeds them input lines. line() returns a
 * resume code: kResumeListValue or kResumeListLine while input is still wanted, something else
 * once the list is filled. The variables are then read back with real(), and msgno must still be
 * 0.
 */
#include "interp/tests/fmtfixture.h"
#include "interp/operand.h"
#include "interp/writetext.h"

namespace vendrika {
namespace {

struct ReadList : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    lines({"sets", "m 4", "end", "variables", "v (m)", "a", "b", "c", "end"});
  }
};

TEST_F(ReadList, ARepeatPrefixFillsSeveralValues) {
  EXPECT_EQ(line("read values (a, b, c)"), kResumeListValue);
  // The prefix counts as 7, 7, 7, so one line satisfies a, b and c and the statement ends.
  EXPECT_NE(line("3*7"), kResumeListValue);
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(real("a"), 7.0f);
  EXPECT_EQ(real("b"), 7.0f);
  EXPECT_EQ(real("c"), 7.0f);
}

TEST_F(ReadList, ARepeatGroupReadsAcrossLines) {
  EXPECT_EQ(line("read values ((m)(v(m)))"), kResumeListValue) << fmtwritten;
  EXPECT_EQ(line("1 2"), kResumeListValue);
  EXPECT_EQ(line("3"), kResumeListValue);
  // The group runs over m's four elements, and three values are in already: 4 goes to v(4) and the
  // surplus 5 is ignored without an error.
  EXPECT_NE(line("4 5"), kResumeListValue);
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(real("v", k), float(k + 1)) << k;
}

TEST_F(ReadList, ColumnsAndNewLinesAndBadNumbers) {
  EXPECT_EQ(line("read values (\\5, a, /, b, c)"), kResumeListLine);
  // Reading starts at column 5, behind 1234, so a takes 9.
  EXPECT_EQ(line("1234 9 8"), kResumeListValue);  // the rest after a is dropped by '/'
  EXPECT_NE(line("6 x"), kResumeListValue);
  EXPECT_EQ(real("a"), 9.0f);
  EXPECT_EQ(real("b"), 6.0f);
  EXPECT_EQ(real("c"), 0.0f);  // a number that cannot be read is 0
  EXPECT_EQ(h.work.msgno, 0);
}

TEST_F(ReadList, AnElementNameBecomesTheSetsFirstSelectedElement) {
  auto first = [&] {
    int32_t l = sellist(entry("m", kClsSet));
    return l ? h.work.dictionary.at(l + 1) : -1;
  };
  ASSERT_EQ(first(), 1);
  struct Case {
    const char* stmt;
    const char* input;
    int32_t element;  // the set's first selected element after the READ
    float a;
  };
  // The cases share one session and their order matters: the second and third expect element 3
  // because the first one selected it.
  const Case cases[] = {
      {"read values (m, a)", "3 5", 3, 5},
      {"read values (m, a)", "9 6", 3, 6},          // no such element: nothing changes, no error
      {"read values (m, a)", "east 7", 3, 7},       // no name either
      {"read values (\\4, m, a)", "xxx2 8", 2, 8},
      {"read values (m, \\3, a)", "9 4 2", 4, 2},  // a column item behind the set: where its name is read
  };
  for (const Case& c : cases) {
    // Index 13 is the first character behind the opening parenthesis, so a leading column item is
    // what changes the expected code.
    EXPECT_EQ(line(c.stmt), c.stmt[13] == '\\' ? kResumeListLine : kResumeListValue) << c.stmt;
    EXPECT_NE(line(c.input), kResumeListValue) << c.stmt;
    EXPECT_EQ(h.work.msgno, 0) << c.stmt << " " << fmtwritten;
    EXPECT_EQ(first(), c.element) << c.stmt << " / " << c.input;
    EXPECT_EQ(real("a"), c.a) << c.stmt;
  }
}

TEST_F(ReadList, AFileRunReadsItsOwnLines) {
  runfile("read values (a, b)\n4\n5\nc = a + b\n");
  EXPECT_EQ(real("c"), 9.0f) << fmtwritten;
}

}  // namespace
}  // namespace vendrika
