/*
 * Exercises the SELECT statement in two ways: as source text, typed by line or run as a file, and
 * as hand-made records that go straight to selectoptions. The record route reaches operands such
 * as an unknown option number or an entry outside the dictionary. Results are read from the state
 * SELECT changes: the number format, the page settings, set header words, output files and the
 * program counter. Messages are looked for in the captured output or in msgno.
 */
#include "interp/selectopt.h"

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interp/tests/fmtfixture.h"
#include "platform/print.h"
#include "runtime/format.h"
#include "runtime/rtfile.h"

namespace vendrika {
namespace {

// Copies the current number format once the base session is up and puts it back before that
// session is torn down, so options switched by one test do not carry into the next.
struct Select : FmtSession {
  tNumFormat keep;
  void SetUp() override {
    FmtSession::SetUp();
    keep = *fmtcurrent();
    h.work.outstream = kOutStdout;
  }
  void TearDown() override {
    *fmtcurrent() = keep;
    FmtSession::TearDown();
  }
  // Runs a hand-made SELECT record (the words behind the job word); the
  // index of its last word.
  int32_t record(const std::vector<int32_t>& words) {
    tArea& c = h.work.codearea;
    int32_t at = c.fill;
    c.at(c.fill++) = 5;
    for (int32_t w : words) c.at(c.fill++) = w;
    // The counter starts on the job word itself, not on the first operand. Records are added
    // behind each other and fill is never wound back: with fill at 100 and seven words, the job
    // word is at 100, the words at 101 to 107, and 107 is returned.
    h.work.pc = at;
    h.work.msgno = 0;
    selectoptions();
    return c.fill - 1;
  }
  // Keeps the float's bit pattern, so real(3) is a different word from the integer 3.
  static int32_t real(float f) { return std::bit_cast<int32_t>(f); }
  std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Select, CommaAndMinusFormatNegativeNumbers) {
  lines({"variables", "x", "end", "x = -1234.5"});
  struct {
    const char* select;
    const char* shows;
  } cases[] = {
      {"select comma=on, minus=on", "(1,234.50)"},
      {"select comma=off, minus=off", "-1234.50"},
      {"select comma=on minus=off", "-1,234.50"},
  };
  // Each case sets both options, so none depends on what the case before it left.
  for (const auto& c : cases) {
    fmtwritten.clear();
    line(c.select);
    EXPECT_EQ(h.work.msgno, 0) << c.select << fmtwritten;
    line("write x:12:2");
    EXPECT_NE(fmtwritten.find(c.shows), std::string::npos) << c.select << ": " << fmtwritten;
  }
}

TEST_F(Select, PageWidthAndLengthWithinTheirLimits) {
  struct {
    const char* select;
    int32_t width;
  } cases[] = {{"select pfn 60", 60}, {"select pfn 5000", kMaxPageWidth}, {"select pfn 0", 1}};
  // Widths out of range are brought to the nearest limit rather than refused: 5000 becomes
  // kMaxPageWidth and 0 becomes 1.
  for (const auto& c : cases) {
    line(c.select);
    EXPECT_EQ(sessionstate().out.pagewidth, c.width) << c.select;
  }
  line("select pagelength=40");
  EXPECT_EQ(sessionstate().out.pagelength, 40);
}

TEST_F(Select, AWordThatNamesNoOptionIsRefused) {
  line("select colour=on");
  EXPECT_FALSE(fmtwritten.empty());
  EXPECT_EQ(fmtcurrent()->flags, keep.flags);
}

TEST_F(Select, AnUnknownOptionStopsTheRecordAtItsEnd) {
  // Both flags are cleared first, so a flag found set afterwards can only come from this record.
  fmtcurrent()->flags &= ~(FMT_COMMAS | FMT_PARENS);
  // COMMA=ON, option 23, MINUS=ON: only the first is applied.
  int32_t last = record({2, 1, 23, 0, 28, 1, 0});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(h.work.pc, last);
  EXPECT_TRUE(fmtcurrent()->flags & FMT_COMMAS);
  EXPECT_FALSE(fmtcurrent()->flags & FMT_PARENS);
  EXPECT_TRUE(said(kMsgUnknownOption)) << fmtwritten;
  // A whole program goes on with the statement behind the SELECT.
  fmtwritten.clear();
  runfile("variables\nx\nend\nselect comma=on\nx = 3\nwrite x\n");
  EXPECT_NE(fmtwritten.find("3"), std::string::npos) << fmtwritten;
}

TEST_F(Select, FormatSettingsAndSetEntriesAreChecked) {
  int32_t sigdigits = fmtcurrent()->sigdigits;
  // Both operands of option 38 are floats: the setting's index, here 3 for sigdigits, then its new
  // value, 9.
  record({38, real(3), real(9), 0});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(fmtcurrent()->sigdigits, 9);
  fmtcurrent()->sigdigits = sigdigits;
  for (float i : {0.0f, 13.0f, -1.0f}) {
    record({38, real(i), real(1), 0});
    EXPECT_EQ(h.work.msgno, kMsgFormatSetting) << i;
  }
  lines({"sets", "s 4", "end"});
  int32_t s = entry("s", kClsSet);
  ASSERT_GT(s, 0);
  record({54, 2, -s, 7, 0});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(h.work.dictionary.at(s + 5), 7);
  // SELECT TIME names the set by its entry as it stands.
  record({54, 2, s, 8, 0});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(h.work.dictionary.at(s + 5), 8);
  // Negated, this operand is fill + 10, an entry beyond the filled part of the dictionary.
  record({54, 2, -h.work.dictionary.fill - 10, 7, 0});
  EXPECT_EQ(h.work.msgno, kMsgNotASet);
  record({54, 2, -s, -1, 0});
  EXPECT_EQ(h.work.msgno, kMsgNegativeEntry);
}

TEST_F(Select, OutputIsMadeAfreshThenAppendedTo) {
  // In a file run the written lines go to the output file.
  std::string f = dir + "/out.txt", g = dir + "/other.txt";
  runfile("select output '" + f + "'\nwrite 'one'\nselect output '" + f + "'\nwrite 'two'\n" +
          "select output '" + g + "'\nwrite 'g'\nselect output '" + g + "'\nwrite 'h'\n" +
          "select output ''\n");
  EXPECT_EQ(slurp(f), "one\ntwo\n");
  EXPECT_EQ(slurp(g), "g\nh\n");
  runfile("select output '" + f + "'\nwrite 'three'\nselect output ''\n");
  EXPECT_EQ(slurp(f), "three\n");  // another file came between: made afresh
  fmtwritten.clear();
  runfile("select output '" + dir + "/no/such/folder/x'\n");
  EXPECT_TRUE(said(kMsgNoOutputFile)) << fmtwritten;
}

TEST_F(Select, SpoolThenOffPrintsThePages) {
  // The print folder and the environment variable outlive the session, so both are undone at the
  // end.
  std::string keepfolder = printfolder();
  printsetfolder(dir + "/print");
  setenv("KALVIRO6_PRN", (dir + "/spool.prn").c_str(), 1);
  std::string spool = rtfilename("$.prn");
  runfile("select printer=spool\nwrite 'spooled line'\nselect printer=off\nwrite 'shown again'\n");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(inputstate().printmode, 0);
  EXPECT_NE(fmtwritten.find("shown again"), std::string::npos) << fmtwritten;
  EXPECT_EQ(slurp(spool), "spooled line\n") << spool;
  int pages = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/print"))
    pages += e.path().extension() == ".png";
  EXPECT_EQ(pages, 1);
  unsetenv("KALVIRO6_PRN");
  printsetfolder(keepfolder);
}

}  // namespace
}  // namespace vendrika
