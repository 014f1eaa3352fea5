// A set's relations named by SELECT: TIME, ROW, COLUMN and KEY each set
// their own header word of the set; ROW's variable labels the set's
// members where they are written; a wrong operand is refused and changes
// nothing.
#include "headlessfixture.h"

namespace vendrika {
namespace {

struct SetRelation : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    h.work.outstream = kOutStdout;
    catchconsole();
    lines({"sets", "s 3", "end", "variables", "v (s) = (1, 2, 3)", "lab (s) text 8", "end", "lab(1) = 'North'",
           "lab(2) = 'South'", "lab(3) = 'East'"});
  }
};

TEST_F(SetRelation, EachRelationSetsItsOwnHeaderWord) {
  const int32_t s = entry("s", kClsSet), v = entry("v"), lab = entry("lab");
  ASSERT_GT(s, 0);
  struct Case {
    const char* line;
    int32_t word, target;
  } cases[] = {
      {"select time s by v", 4, v},
      {"select row s = lab", 5, lab},
      {"select column s = v", 6, v},
      {"select key s = lab, comma = on", 7, lab},
  };
  for (const Case& c : cases) {
    lines({c.line});
    EXPECT_EQ(h.work.msgno, 0) << c.line << shown;
    EXPECT_EQ(dict(s + c.word), c.target) << c.line;
  }
  for (int32_t w = 4; w <= 7; ++w) dict(s + w) = 0;
  // The set must come first and the variable behind "=".
  for (const char* bad : {"select row s", "select row lab = s", "select column s = nothing", "select key v = lab"}) {
    shown.clear();
    lines({bad});
    EXPECT_NE(shown.find("Compile error"), std::string::npos) << bad;
    for (int32_t w = 4; w <= 7; ++w) EXPECT_EQ(dict(s + w), 0) << bad;
  }
}

TEST_F(SetRelation, RowLabelsTheMembersWhereTheyAreWritten) {
  EXPECT_EQ(out({"write (s)(/, s, v)"}), "\nS(1)       1\nS(2)       2\nS(3)       3\n");
  lines({"select row s = lab"});
  EXPECT_EQ(out({"write (s)(/, s, v)"}), "\nNorth       1\nSouth       2\nEast       3\n");
}

}  // namespace
}  // namespace vendrika
