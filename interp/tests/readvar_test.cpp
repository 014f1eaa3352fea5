#include "interp/readvar.h"

#include "interp/tests/fmtfixture.h"
#include "runtime/fileunit.h"

namespace vendrika {
namespace {

struct Read : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    lines({"sets", "a 3", "b 4", "end", "variables", "x (a, b)", "y", "t text 6", "end"});
  }
  // x(i, j) from 1: the first dimension runs fastest in storage.
  float x(int32_t i, int32_t j) { return real("x", (i - 1) + 3 * (j - 1)); }
  std::vector<float> all() {
    std::vector<float> v;
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 4; ++j) v.push_back(x(i, j));
    return v;
  }
  static std::vector<float> count() {
    std::vector<float> v;
    for (int32_t k = 1; k <= 12; ++k) v.push_back(float(k));
    return v;
  }
};

TEST_F(Read, OneLineHoldsOneRow) {
  EXPECT_EQ(line("read x"), kResumeRead);
  EXPECT_EQ(line("1 2 3 4"), kResumeRead);
  EXPECT_EQ(line("5, 6, 7, 8"), kResumeRead);
  EXPECT_NE(line("9 10 11 12"), kResumeRead);
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(all(), count());  // row i holds x(i, 1..4)
}

TEST_F(Read, DeclaredOrderReadsOneLinePerValueOfTheSecondDimension) {
  line("read x order");
  for (const char* l : {"1 5 9", "2 6 10", "3 7 11"}) EXPECT_EQ(line(l), kResumeRead);
  EXPECT_NE(line("4 8 12"), kResumeRead);
  EXPECT_EQ(all(), count());
}

TEST_F(Read, ShortLinesGoOnAndExtraValuesAreDropped) {
  line("read x");
  EXPECT_EQ(line("1 2"), kResumeRead);
  EXPECT_EQ(line("3 4"), kResumeRead);
  EXPECT_EQ(line("5 6 7 8 99 98"), kResumeRead);
  EXPECT_NE(line("3*9 12"), kResumeRead);  // a repeat prefix stands for three values
  std::vector<float> want = count();
  want[8] = want[9] = want[10] = 9;
  EXPECT_EQ(all(), want);
}

TEST_F(Read, ABadFieldAtTheConsoleAsksForTheLineAgain) {
  line("read x");
  line("1 2 3 4");
  line("5 6");
  fmtwritten.clear();
  EXPECT_EQ(line("7 seven"), kResumeRead);
  EXPECT_NE(fmtwritten.find("A value on this line cannot be read."), std::string::npos) << fmtwritten;
  EXPECT_NE(fmtwritten.find("Enter the whole line again."), std::string::npos) << fmtwritten;
  EXPECT_EQ(h.work.msgno, 0);
  // The walk is back where that line started: 5 6 took the row's first two.
  EXPECT_EQ(line("7 8"), kResumeRead);
  EXPECT_NE(line("9 10 11 12"), kResumeRead);
  EXPECT_EQ(all(), count());
}

TEST_F(Read, ABadFieldInAFileEndsTheRead) {
  runfile("read y\nseven\ny = y + 100\n");
  EXPECT_TRUE(said(kMsgNumberExpected)) << fmtwritten;
  runfile("read y\n42\n");
  EXPECT_EQ(real("y"), 42.0f);
  runfile("read t\n'ab cd'\n");
  int32_t e = entry("t");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.work.dataarea.word(h.work.dictionary.at(e + 3))), 6),
            "ab cd ");
}

TEST_F(Read, PromptNamesTheRow) {
  line("read x prompt");
  EXPECT_NE(fmtwritten.find(std::string(reinterpret_cast<const char*>(langtext(94) + 1), langtext(94)[0]) + "A(1)"),
            std::string::npos)
      << fmtwritten;
  line("1 2 3 4");
  EXPECT_NE(fmtwritten.find("A(2)"), std::string::npos) << fmtwritten;
}

TEST_F(Read, AFileUnitNotOpenAsTextIsRefused) {
  lines({"files", "f '" + dir + "/values.txt'", "end"});
  fmtwritten.clear();
  EXPECT_NE(line("read y from f"), kResumeRead);
  EXPECT_TRUE(said(kMsgNotTextUnit)) << fmtwritten;
}

// A text file definition f, opened when first read.
struct ReadUnit : Read {
  void open(const std::string& text) {
    lines({"files", "f '" + file("values.txt", text) + "' text", "end"});
    ASSERT_GT(entry("f", kClsFile), 0);
  }
};

TEST_F(ReadUnit, LinesComeFromTheFileAtOnceAndItsEndIs722) {
  open("1 2 3 4\n5 6\n7 8\n9 10 11 12 99\n3*7\n");
  // Never waits for a console line: the whole variable comes from the file.
  EXPECT_NE(line("read x from f"), kResumeRead);
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(all(), count());
  EXPECT_EQ(h.work.inputmode, 0);
  // The next READ goes on at the next line; then the file ends.
  EXPECT_NE(line("read y from f"), kResumeRead);
  EXPECT_EQ(real("y"), 7.0f);
  fmtwritten.clear();
  EXPECT_NE(line("read y from f"), kResumeRead);
  EXPECT_TRUE(said(kMsgUnitEnd)) << fmtwritten;
  EXPECT_EQ(real("y"), 7.0f);
}

TEST_F(ReadUnit, AShortFileOrABadFieldEndsTheRead) {
  open("1 2 3 4\n5 six 7 8\n");
  fmtwritten.clear();
  EXPECT_NE(line("read x from f"), kResumeRead);
  EXPECT_TRUE(said(kMsgNumberExpected)) << fmtwritten;
  EXPECT_EQ(x(1, 4), 4.0f);
  // No text 95 asking again: a file is not a person.
  EXPECT_EQ(fmtwritten.find("Enter the whole line again."), std::string::npos) << fmtwritten;
  // Closed, the file is read from its start again; its last line without
  // a line feed is a line.
  line("clear f");
  file("values.txt", "1 2 3 4\n5 6 7 8");
  line("x(1, 4) = 0");
  fmtwritten.clear();
  EXPECT_NE(line("read x from f"), kResumeRead);
  EXPECT_EQ(x(1, 4), 4.0f);
  EXPECT_EQ(x(2, 4), 8.0f);
  EXPECT_TRUE(said(kMsgUnitEnd)) << fmtwritten;
}

TEST(FieldRead, ColumnsWidthsAndRepeats) {
  // fieldread works on the current session's line.
  tSessionState s;
  cursession = &s;
  tWorkState w;
  curwork = &w;
  auto set = [&](const char* t) {
    s.lineend = int32_t(std::strlen(t)) - 1;
    std::memcpy(s.linebuf, t, std::strlen(t));
    s.scanpos = 0;
  };
  set("  12  3*7,x");
  tField f = fieldread(0, s.lineend, false);
  EXPECT_TRUE(f.found);
  EXPECT_EQ(f.real, 12);
  f = fieldread(0, s.lineend, false);
  EXPECT_EQ(f.repeat, 3);
  EXPECT_EQ(f.real, 7);
  f = fieldread(0, s.lineend, false);
  EXPECT_EQ(w.msgno, kMsgNumberExpected);
  EXPECT_EQ(f.real, 0);
  w.msgno = 0;
  EXPECT_FALSE(fieldread(0, s.lineend, false).found);
  // Fixed width 4 from column 0, last column 9: the third field would pass it.
  set("   1 2.5    9");
  EXPECT_EQ(fieldread(4, 9, false).real, 1);
  EXPECT_EQ(fieldread(4, 9, false).real, 2.5);
  EXPECT_FALSE(fieldread(4, 9, false).found);
  cursession = nullptr;
  curwork = nullptr;
}

}  // namespace
}  // namespace vendrika
