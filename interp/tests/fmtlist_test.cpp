/*
 * Checks how WRITE lists are laid out: repeat groups, column and page items, element labels and
 * page breaks between table blocks. Most cases type a statement and compare the window text it
 * leaves in fmtwritten; others hand-build code words or call the writing routines directly. These
 * share the session's line buffer, page counter and code area, so each test sets the ones it
 * depends on first.
 */
#include "interp/tablehead.h"
#include "interp/tests/fmtfixture.h"
#include "interp/writetext.h"
#include "platform/clock.h"

namespace vendrika {
namespace {

struct Lists : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    // The range fills s with 10, 20, 30, 40; n has a single element, so groups nested over it run
    // one pass each.
    lines({"sets", "m 4", "n 1", "end", "variables", "s (m) = (10, 40)", "end"});
  }
  std::string written(const std::string& stmt) {
    fmtwritten.clear();
    line(stmt);
    return fmtwritten;
  }
};

TEST_F(Lists, RepeatGroupsRunTheSetsElementsWithTheirLabels) {
  // Width 4 pads 10 to two blanks and two digits, hence the two spaces after each colon.
  EXPECT_EQ(written("write (m)(m ':' s:4 ' ')"), "M(1):  10 M(2):  20 M(3):  30 M(4):  40 \n");
  EXPECT_EQ(h.work.msgno, 0);
  // A column item cuts the line back.
  EXPECT_EQ(written("write ('abcdefghijklmno' \\10 'X')"), "abcdefghiX\n");
}

TEST_F(Lists, RepeatGroupsNestTenDeep) {
  int32_t n = entry("n", kClsSet);
  ASSERT_GT(n, 0);
  for (int32_t deep : {10, 11}) {
    tArea& c = h.work.codearea;
    int32_t at = c.fill;
    // The statement is stored as code words, one group header per level and as many ends, and run
    // from its first word.
    c.at(c.fill++) = 23;
    c.at(c.fill++) = kWriteLeft;
    for (int32_t k = 0; k < deep; ++k)
      for (int32_t w : {int32_t(kItemGroup), 1, n}) c.at(c.fill++) = w;
    for (int32_t k = 0; k < deep; ++k) c.at(c.fill++) = kItemGroupEnd;
    c.at(c.fill++) = 0;
    c.at(c.fill++) = 0;
    h.work.pc = at;
    // Calling writetext directly bypasses line(), which otherwise clears the last message.
    h.work.msgno = 0;
    writetext();
    EXPECT_EQ(h.work.msgno, deep == 10 ? 0 : kMsgGroupDepth) << deep;
    c.fill = at;
  }
}

TEST_F(Lists, ElementLabelsWithoutLabelVariables) {
  int32_t m = entry("m", kClsSet);
  struct {
    int32_t index, mode;
    const char* shows;
  } cases[] = {{3, 0, "M(3)"}, {3, -1, "3"}, {0, -1, "0"}};
  for (const auto& c : cases) {
    // wrtelem appends to the pending line, so it must start empty for each case.
    sessionstate().out.linelen = 0;
    wrtelem(m, c.index, 0, c.mode);
    EXPECT_EQ(std::string(linebuffer(), size_t(sessionstate().out.linelen)), c.shows) << c.index << " " << c.mode;
  }
  sessionstate().out.linelen = 0;
  wrtelem(m, 0, 0, 0);
  EXPECT_EQ(std::string(linebuffer(), size_t(sessionstate().out.linelen)), "Total");
  sessionstate().out.linelen = 0;
}

TEST_F(Lists, APageItemWritesThePageHeadByTheHeadingSetting) {
  clockvirtual(1797552000);  // 18 Dec 2026, 00:00 UTC
  // Word 9 holds the page number; from zero, the next head is Page 1.
  h.work.codearea.at(9) = 0;
  std::string out = written("write ('first' $ 'second')");
  EXPECT_NE(out.find("12/18/26 Page 1\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, 6), "first\n");
  EXPECT_NE(written("write ('x' $)").find("Page 2"), std::string::npos);
  line("select heading=off");
  EXPECT_EQ(written("write ('x' $ 'y')").find("Page"), std::string::npos);
  line("select heading=on");
  EXPECT_NE(written("write ('x' $ 'y')").find("Page"), std::string::npos);
  line("select heading=eject");
  EXPECT_EQ(written("write ('x' $ 'y')"), "x\n\ny\n");
  clockreal();
}

TEST_F(Lists, PrintedTableBlocksFillAPageThenANewOneStarts) {
  clockvirtual(1797552000);
  h.work.codearea.at(9) = 0;
  sessionstate().out.pagelength = 60;
  sessionstate().out.linecount = 0;
  tFmtState& f = sessionstate().fmt;
  f.tablemode = 0;
  f.newtable = 1;
  std::fill(f.options, f.options + 20, 0);
  f.options[1] = 4;  // PERCENT: its title
  std::vector<int32_t> pages;
  fmtwritten.clear();
  for (int32_t block = 0; block < 3; ++block) {
    pagebreak();
    // Read before the rows are written, this is the page each block starts on.
    pages.push_back(h.work.codearea.at(9));
    for (int32_t k = 0; k < 25; ++k) {
      addtext("row", 3, 0);
      wrtline();
    }
  }
  // The heading (page head, an empty line, the title) ends at line 3 and
  // the body starts at line 5; the second block follows on the same page,
  // the third starts page 2.
  EXPECT_EQ(f.headend, 3);
  EXPECT_EQ(pages, (std::vector<int32_t>{1, 1, 2}));
  // One title per page: the second block adds none.
  EXPECT_EQ(count("Percent of total"), 2) << fmtwritten;
  clockreal();
}

}  // namespace
}  // namespace vendrika
