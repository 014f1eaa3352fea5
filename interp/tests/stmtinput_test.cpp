/*
 * Writes small script files, opens them with stmtfileopen and calls splitstmt until input is back
 * at the console, then compares what was delivered with an expected list. The statements() helper
 * drives that loop and puts error numbers among the statements, so their order is checked too.
 * Notices, nesting depths and wait states are read from the shared inputstate() and work. Two
 * tests go below the splitter, to kwfind and srcreadline, and pauses are stepped by hand. The last
 * fixture adds a console to check what a command file displays.
 */
#include <string>
#include <vector>

#include "interp/tests/inputfixture.h"
#include "runtime/outline.h"
#include "textui/console.h"
#include "textui/textwin.h"

namespace vendrika {
namespace {

struct StmtInput : InputFixture {
  // Every statement the splitter delivers from a file, up to the console.
  std::vector<std::string> statements(const std::string& path, int32_t mode = 1, int32_t cmdfile = 0) {
    std::vector<std::string> out;
    EXPECT_TRUE(stmtfileopen(path.c_str(), mode, cmdfile));
    // Bounds the calls: a splitter that never reaches the end gives a wrong list after 200 rounds
    // instead of hanging the test.
    for (int guard = 0; guard < 200; ++guard) {
      work.contflag = 0;
      work.msgno = 0;
      splitstmt();
      // Tested before the message and the statement are looked at, so the call that returns to the
      // console adds nothing to the list.
      if (inputstate().inputwait == 2) break;  // back at the console
      if (work.msgno) {
        // An error does not end the loop, since the splitter must recover: a bad statement
        // followed by B gives "!115", "B".
        out.push_back("!" + std::to_string(work.msgno));
        if (work.msgno == kErrEndOfInput) break;
        continue;
      }
      out.push_back(stmt());
      // The "stop" is stored before the loop ends, which is why expected lists for command files
      // finish with it.
      if (cmdfile && stmt() == "stop") break;
    }
    if (inputstate().inputwait == 2) inputstate().inputwait = 0;
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(StmtInput, MetacommandTableMatchesWordStarts) {
  struct Case {
    const char* text;
    int value;  // -1: no match
  } cases[] = {{"ifdef A", 0}, {"ifndef", 1}, {"elsedef B", 2}, {"elsendef", 3}, {"else", 4},
               {"endif", 5},   {"end", 5},    {"includeX", 6},  {"define X", -1}, {"If", -1}};
  for (const Case& c : cases) {
    // The result is an offset into the table, where the word's value is kept. Offset 0 means no
    // match, so it must not be confused with value 0, which belongs to ifdef.
    int32_t off = kwfind(metacmdtable, metacmdsize, c.text);
    if (c.value < 0) EXPECT_EQ(off, 0) << c.text;
    else {
      ASSERT_GT(off, 0) << c.text;
      EXPECT_EQ(metacmdtable[off], c.value) << c.text;
    }
  }
  const uint8_t empty[] = {0};
  EXPECT_EQ(kwfind(empty, 1, "ifdef"), 0);
}

TEST_F(StmtInput, ConditionBlocksTakeTheRightLines) {
  // Neither A nor B is defined, so #ifdef skips and #ifndef takes. In the third case #elsendef B
  // takes "c", and the #else after it must then be skipped. In the fourth the inner #ifndef B
  // would hold, but the outer block is already being skipped.
  struct Case {
    const char* text;
    V lines;
  } cases[] = {
      {"a\n#ifdef A\nb\n#endif\nc\n", {"a", "c"}},
      {"#ifndef A\nb\n#else\nc\n#endif\n", {"b"}},
      {"#ifdef A\nb\n#elsendef B\nc\n#else\nd\n#endif\n", {"c"}},
      {"#ifdef A\n#ifndef B\nb\n#else\nc\n#endif\nd\n#endif\ne\n", {"e"}},
      {"#ifdef A\nb\n#end\nc\n", {"c"}},
      {"#define X\n", {"#define X"}},
      {"#includeX\nq\n", {"q"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(statements(file("c" + std::to_string(n++), c.text)), c.lines) << c.text;
    EXPECT_EQ(inputstate().condtop, -1) << c.text;
  }
}

TEST_F(StmtInput, StrayEndifIsReportedAndSkipped) {
  // The stray line sets only the notice. With work.msgno left at 0, no "!" entry appears between
  // the two statements.
  EXPECT_EQ(statements(file("s", "a\n#endif\nb\n")), (V{"a", "b"}));
  EXPECT_EQ(inputstate().notice, "Missing #if.. metacommand#ifdef");
}

TEST_F(StmtInput, IncludesNestAndAMissingOneIsReported) {
  file("inner.txt", "i1\n");
  std::string mid = file("mid.txt", "m1\n#include " + dir + "/inner.txt\nm2\n");
  EXPECT_EQ(statements(file("top", "t1\n#include " + mid + "\n#include " + dir + "/nothere\nt2\n")),
            (V{"t1", "m1", "i1", "m2", "t2"}));
  EXPECT_EQ(inputstate().notice, "Unable to open the include file: " + dir + "/nothere");
  EXPECT_EQ(inputstate().includedepth, 0);
}

TEST_F(StmtInput, DeepNestingIsRefusedNotOverrun) {
  // A file that includes itself stops at the include limit.
  std::string self = dir + "/self";
  file("self", "s\n#include " + self + "\n");
  V got = statements(self);
  // The outermost file and kIncludeDepth nested copies deliver one "s" apiece; the include in the
  // deepest copy is the one refused.
  EXPECT_EQ(got.size(), size_t(kIncludeDepth + 1));
  EXPECT_EQ(inputstate().notice, "Include files nest too deep: " + self);

  // Eleven open conditions: the eleventh block is skipped whole, and its
  // #endif still pairs with it.
  std::string text;
  // All eleven conditions hold, so only the limit keeps "deep" out. If the first #endif closed the
  // tenth block instead, the last one would be stray and its notice would replace the one expected
  // below.
  for (int i = 0; i < 11; ++i) text += "#ifndef A\n";
  text += "deep\n";
  for (int i = 0; i < 11; ++i) text += "#endif\n";
  text += "after\n";
  EXPECT_EQ(statements(file("deep", text)), (V{"after"}));
  EXPECT_EQ(inputstate().notice, "Conditions nest too deep (at most 10)");
  EXPECT_EQ(inputstate().condtop, -1);
  EXPECT_EQ(inputstate().condover, 0);
}

TEST_F(StmtInput, LongPhysicalLinesArriveWholeOrNotAtAll) {
  std::string path = file("long", std::string(600, 'x') + "\n" + std::string(511, 'y') + "\r\n" +
                                      std::string(511, 'z') + "\n" + "tail\n");
  ASSERT_TRUE(stmtfileopen(path.c_str(), 1, 0));
  char buf[kLineBufSize];
  // Too long for the room given: passed over whole, its length told.
  ASSERT_EQ(srcreadline(buf, 512), 1);
  EXPECT_EQ(std::string(buf), "");
  // A line passed over still answers 1, as 0 is kept for the end of the file; overlong is what
  // tells it from an empty line.
  EXPECT_EQ(inputstate().overlong, 600);
  // Exactly the room, with or without a carriage return.
  ASSERT_EQ(srcreadline(buf, 512), 1);
  // 511 characters and the terminating zero fill the 512 bytes, so the line end is dropped. The
  // shorter "tail" keeps its newline.
  EXPECT_EQ(std::string(buf), std::string(511, 'y'));
  EXPECT_EQ(inputstate().overlong, 0);
  ASSERT_EQ(srcreadline(buf, 512), 1);
  EXPECT_EQ(std::string(buf), std::string(511, 'z'));
  ASSERT_EQ(srcreadline(buf, 512), 1);
  EXPECT_EQ(std::string(buf), "tail\n");
  EXPECT_EQ(srcreadline(buf, 512), 0);
  // With room enough the long line arrives in one piece.
  ASSERT_TRUE(stmtfileopen(path.c_str(), 1, 0));
  ASSERT_EQ(srcreadline(buf, kLineBufSize), 1);
  EXPECT_EQ(std::string(buf), std::string(600, 'x') + "\n");
}

TEST_F(StmtInput, ContinuationLinesJoin) {
  // A join puts one space between the lines and keeps the next line's own indent, hence the two
  // spaces in "F(A,  B)". A trailing + continues an assignment but not PRINT, and AND only in
  // capitals. A quote left open also continues, while an escaped quote outside a text opens none.
  struct Case {
    const char* text;
    V stmts;
  } cases[] = {
      {"X = A +\nB\n", {"X = A + B"}},
      {"PRINT A +\nB\n", {"PRINT A +", "B"}},
      {"WRITE A,\nB\n", {"WRITE A, B"}},
      {"F = G |\nH\n", {"F = G | H"}},
      {"IF A AND\nB\n", {"IF A AND B"}},
      {"IF A and\nB\n", {"IF A and", "B"}},
      {"X = F(A,\n B)\n", {"X = F(A,  B)"}},
      {"T = 'one\n  two'\n", {"T = 'one   two'"}},
      {"WRITE A ;* note\n", {"WRITE A"}},
      {"WRITE 'a;*b'\n", {"WRITE 'a;*b'"}},
      {"X = \\'A,\nB\n", {"X = \\'A, B"}},
      // An escaped quote inside a text neither closes it nor opens another.
      {"WRITE \"b\\\"c\"\nD\n", {"WRITE \"b\\\"c\"", "D"}},
      {"WRITE 'it\\'s',\nD\n", {"WRITE 'it\\'s', D"}},
      {"WRITE \"a\\\\\"\nD\n", {"WRITE \"a\\\\\"", "D"}},
      // A backslash before the line's last quote is a character of its own.
      {"field 1 select = \"\\\" help = 4\nD\n", {"field 1 select = \"\\\" help = 4", "D"}},
      {"  * comment\n\nA\n", {"A"}},
  };
  int n = 0;
  for (const Case& c : cases) EXPECT_EQ(statements(file("j" + std::to_string(n++), c.text)), c.stmts) << c.text;
}

TEST_F(StmtInput, QuotedTextsAreBoundedAcrossLines) {
  inputstate().maxquoted = 10;
  // The first line's 6 quoted characters fit the limit of 10; the 5 on the second line take the
  // total past it.
  EXPECT_EQ(statements(file("q", "T = 'abcdef\nghijk'\nB\n")), (V{"!115", "B"}));
  EXPECT_EQ(inputstate().stmtoff, 0);
}

// A statement still open when the file ends is reported, not dropped.
TEST_F(StmtInput, AStatementOpenAtTheEndOfItsFileIsReported) {
  // An open quote gives 202 and a pending continuation 583; in both cases the statement before it
  // has already been delivered.
  EXPECT_EQ(statements(file("oq", "A\nT = 'one\n")), (V{"A", "!202"}));
  EXPECT_EQ(statements(file("oc", "A\nWRITE B,\n")), (V{"A", "!583"}));
  EXPECT_EQ(inputstate().stmtoff, 0);
  EXPECT_EQ(statements(file("ocmd", "A\nWRITE B,\n"), 1, 1), (V{"A", "!583", "stop"}));
}

TEST_F(StmtInput, AJoinedStatementCannotOverrunTheLine) {
  std::string text;
  // Each line has only 481 characters, but twelve of them come to 5772 before joining spaces, so
  // it is the joined text that overflows.
  for (int i = 0; i < 12; ++i) text += std::string(480, 'a') + ",\n";
  text += "z\n";
  V got = statements(file("big", text));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], "!442");
  EXPECT_EQ(inputstate().stmtoff, 0);
}

TEST_F(StmtInput, StatementFileKeyScriptsAndEnd) {
  EXPECT_EQ(statements(file("k", "A\n#e\nB\n")), (V{"A", "End", "B"}));
  EXPECT_EQ(statements(file("m", "A\n#m\nB\n")), (V{"A", "!30", "B"}));
  // Mode 2 makes the end of the stream an error.
  EXPECT_EQ(statements(file("e", "A\n"), 2), (V{"A", "!722"}));
  // The failure is left in iostatus as well as in the message; in mode 1 the same end returns to
  // the console with no message.
  EXPECT_EQ(work.iostatus, 22);
}

TEST_F(StmtInput, StatementFileLinesAreListedWithNumbers) {
  std::string listing = dir + "/listing.txt";
  work.outstream = outopen(listing.c_str());
  ASSERT_GE(work.outstream, 2);
  inputstate().listmode = 1;
  inputstate().listnumbers = 1;
  // Longer than this listing, so a page break after the first heading comes from the '/' line and
  // not from a full page.
  sess->out.pagelength = 25;
  // The listing shows every line read, comments too; '/' asks for a new page.
  EXPECT_EQ(statements(file("l", "A = 1\n* note\n/\nB = 2\n")), (V{"A = 1", "B = 2"}));
  // The end of the file closed the listing.
  EXPECT_EQ(work.outstream, 0);
  std::ifstream in(listing);
  std::vector<std::string> got;
  for (std::string l; std::getline(in, l);) got.push_back(l);
  // Language texts are counted strings: byte 0 is the length and the characters follow.
  auto text = [](int32_t n) {
    const uint8_t* t = langtext(n);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
  };
  char first[64], third[64];
  // The fills are read after the run, which works because splitting alone compiles nothing into
  // these areas. The last number is the line in the file: B = 2 is 4, as the comment and the '/'
  // line count too.
  std::snprintf(first, sizeof first, "%5d%6d%6d%6d   A = 1", work.dataarea.fill, work.dictionary.fill,
                work.codearea.fill, 1);
  std::snprintf(third, sizeof third, "%5d%6d%6d%6d   B = 2", work.dataarea.fill, work.dictionary.fill,
                work.codearea.fill, 4);
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[0], "\f" + text(89));  // a new page first
  EXPECT_EQ(got[1], text(91));
  EXPECT_EQ(got[2], first);
  EXPECT_NE(got[3].find("* note"), std::string::npos);
  EXPECT_EQ(got.back(), third);
}

TEST_F(StmtInput, CommandFileEndsWithStopAndPausesOnHashLines) {
  std::string inc = file("inc.pdm", "FROM = INCLUDE\n");
  std::string path = file("run.pdm",
                          "* a note\n"
                          "#ifdef DEBUG\n"
                          "X = 1\n"
                          "#else\n"
                          "X = 2 +\n"
                          "3\n"
                          "#endif\n"
                          "#include " + inc + "\n"
                          "~QUIET\n"
                          "\n"
                          "LAST\n");
  // DEBUG is undefined, so the #else part runs. The '~' is removed from QUIET, and the blank line
  // arrives as an empty statement, whereas a statement file skips blank lines.
  EXPECT_EQ(statements(path, 1, 1), (V{"X = 2 + 3", "FROM = INCLUDE", "QUIET", "", "LAST", "stop"}));
  EXPECT_EQ(work.inputmode, 0);
  EXPECT_EQ(inputstate().cmdfilemode, 0);
  EXPECT_EQ(work.instream, 0);

  // A '#' line waits for a key, then runs.
  ASSERT_TRUE(stmtfileopen(file("p.pdm", "#PAUSED\n").c_str(), 1, 1));
  work.contflag = 0;
  // Stepped by hand because statements() would record the waiting call as a delivered statement.
  // The second call stands for the key press.
  splitstmt();
  EXPECT_EQ(inputstate().inputwait, 1);
  splitstmt();
  EXPECT_EQ(inputstate().inputwait, 0);
  EXPECT_EQ(stmt(), "PAUSED");
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A command file shows its lines in the current text window.
struct CommandFileOnConsole : StmtInput {
  tConsole console;
  void SetUp() override {
    StmtInput::SetUp();
    ASSERT_TRUE(consoleinit(console));
    curconsole = &console;
  }
  void TearDown() override {
    // Cleared before the console is freed, so that the global never points at released memory.
    curconsole = nullptr;
    consolefree(console);
    StmtInput::TearDown();
  }
  std::string row(int32_t r, int32_t n) {
    std::string t;
    // A screen cell holds the character in its low byte and the attribute above it; scrcell takes
    // the column before the row.
    for (int32_t c = 0; c < n; ++c) t += char(scrcell(console.screenbuf, c, r) & 255);
    return t;
  }
  int32_t attr(int32_t c, int32_t r) { return scrcell(console.screenbuf, c, r) >> 8; }
};

TEST_F(CommandFileOnConsole, CommentsInverseLinesShownPauseWaits) {
  ASSERT_TRUE(stmtfileopen(file("c.pdm", "*for you\nA = 1\n#B = 2\n").c_str(), 1, 1));
  work.contflag = 0;
  splitstmt();
  EXPECT_EQ(stmt(), "A = 1");
  EXPECT_EQ(row(0, 8), "for you ");
  int32_t normal = console.curtextwin.attr;
  // Inverse swaps the two halves of the attribute: 0x17 becomes 0x71.
  EXPECT_EQ(attr(0, 0), ((normal & 15) << 4) | (normal >> 4));  // shown inverse
  EXPECT_EQ(row(1, 6), "A = 1 ");
  EXPECT_EQ(attr(0, 1), normal);
  work.contflag = 0;
  splitstmt();
  EXPECT_EQ(inputstate().inputwait, 1);
  // The line is shown without its '#' before the key comes, while the statement is delivered only
  // by the next call.
  EXPECT_EQ(row(2, 6), "B = 2 ");
  const uint8_t* pause = langtext(129);
  EXPECT_EQ(row(console.statuswin.bottom, pause[0]), std::string(reinterpret_cast<const char*>(pause + 1), pause[0]));
  splitstmt();  // the key has come: the prompt goes, the line runs
  EXPECT_EQ(stmt(), "B = 2");
  EXPECT_EQ(row(console.statuswin.bottom, pause[0]), std::string(size_t(pause[0]), ' '));
}

}  // namespace
}  // namespace vendrika
