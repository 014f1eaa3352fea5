// Tables written by WRITE TABLE and BROWSE, read back from what the output
// line wrote.
#include "interp/tests/fmtfixture.h"
#include "interp/cmdloop.h"
#include "interp/lineedit.h"
#include "platform/clock.h"

namespace vendrika {
namespace {

struct Tables : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    clockvirtual(1766016000);  // 2025-12-18
    lines({"sets", "r 2", "p 2", "c 3", "year 3", "end", "variables", "a (r, p, c) = (1, 12)",
           "yr (year) = (2001, 2003)", "s (r, year) = (10, 60)", "x = 7", "d (r)", "end"});
    h.work.dictionary.at(entry("year", kClsSet) + 4) = entry("yr");  // year's time values
    line("select pfn 40");
  }
  void TearDown() override {
    clockreal();
    FmtSession::TearDown();
  }
  // What the statement writes, each line's trailing blanks dropped.
  std::string table(const std::string& stmt) {
    fmtwritten.clear();
    line(stmt);
    std::string out, l;
    for (char ch : fmtwritten) {
      if (ch != '\n') {
        l += ch;
        continue;
      }
      l.erase(l.find_last_not_of(' ') + 1);
      out += l + "\n";
      l.clear();
    }
    return out;
  }
};

// One block for each element of the page dimension; TOTAL alone totals
// every dimension, the pages too, under the label "Total".
TEST_F(Tables, ThreeDimensionsWithTotals) {
  EXPECT_EQ(table("write table a total"),
            "                         12/18/25 Page 1\n"
            "\n"
            "\n"
            "\n"
            "Total\n"
            "\n"
            "                      Total     C(1)\n"
            "   Total                 78       10\n"
            "   R(1)                  36        4\n"
            "   R(2)                  42        6\n"
            "\n"
            "Total\n"
            "\n"
            "                       C(2)     C(3)\n"
            "   Total                 26       42\n"
            "   R(1)                  12       20\n"
            "   R(2)                  14       22\n"
            "\n"
            "P(1)\n"
            "\n"
            "                      Total     C(1)\n"
            "   Total                 33        3\n"
            "   R(1)                  15        1\n"
            "   R(2)                  18        2\n"
            "                         12/18/25 Page 2\n"
            "\n"
            "\n"
            "\n"
            "P(1)\n"
            "\n"
            "                       C(2)     C(3)\n"
            "   Total                 11       19\n"
            "   R(1)                   5        9\n"
            "   R(2)                   6       10\n"
            "\n"
            "P(2)\n"
            "\n"
            "                      Total     C(1)\n"
            "   Total                 45        7\n"
            "   R(1)                  21        3\n"
            "   R(2)                  24        4\n"
            "\n"
            "P(2)\n"
            "\n"
            "                       C(2)     C(3)\n"
            "   Total                 15       23\n"
            "   R(1)                   7       11\n"
            "   R(2)                   8       12\n");
  EXPECT_EQ(h.work.msgno, 0);
}

// Derivations, titles and a DISPLAY variable over a two-dimensional table
// whose columns are years.
TEST_F(Tables, DerivedCellsTitlesAndHiddenRows) {
  const std::string body =
      "                       2002     2003\n"
      "   R(1)                 200       67\n"
      "   R(2)                 100       50\n";
  EXPECT_NE(table("write table s change = 1").find("Change in percent, 2001 to 2003\n\n" + body), std::string::npos);
  // Each row's share of its total along the years.
  std::string shares = table("write table s percent year title ('Shares')");
  // The Total column is the base the shares are taken of.
  EXPECT_NE(shares.find("Shares, 2001 to 2003\n\n                      Total     2001\n"
                        "   R(1)                  90       11\n"),
            std::string::npos)
      << shares;
  // d(1) = 0 hides row 1: its label stays, its cells are blank.
  line("d(2) = 1");
  std::string shown = table("write table s display d");
  EXPECT_NE(shown.find("   R(1)\n   R(2)                  20       40\n"), std::string::npos) << shown;
}

TEST_F(Tables, WidthsAndRefusals) {
  // A column wider than the line: a 5-character label and one cell of the
  // rest of the line (35) a page.
  std::string wide = table("write table a widths (6, 100)");
  EXPECT_NE(wide.find("\n                                    C(1)\nR(1)                                   1\n"),
            std::string::npos)
      << wide;
  struct Case {
    const char* stmt;
    int32_t msg;
  } cases[] = {
      {"write table a percent year", 524},  // year is no dimension of a
      {"write table a change = 1", 523},    // no dimension has time values
  };
  for (const Case& c : cases) {
    fmtwritten.clear();
    line(c.stmt);
    EXPECT_NE(fmtwritten.find("Run error " + std::to_string(c.msg)), std::string::npos) << c.stmt << ": " << fmtwritten;
    // The statement gave back what it took: the next table is whole.
    EXPECT_NE(table("write table x").find("X 7"), std::string::npos);
  }
}

// ORDER gives rows, then pages, then columns: (c, r, p) puts c down, r
// across and one block for each p.
TEST_F(Tables, OrderPicksRowsPagesAndColumns) {
  std::string t = table("write table a order (c, r, p)");
  EXPECT_NE(t.find("\nP(2)\n\n                       R(1)     R(2)\n"
                   "   C(1)                   3        4\n"
                   "   C(2)                   7        8\n"
                   "   C(3)                  11       12\n"),
            std::string::npos)
      << t;
}

// A table given in the statement: variable rows over their own sets, a
// text row, an empty row and a row without a row dimension (labelled by
// its variable), one block for each page element, columns by the year.
TEST_F(Tables, TableOfRowsWithTextAndEmptyRows) {
  lines({"variables", "u (year) = (1, 3)", "end"});
  EXPECT_EQ(table("write table over (year, p) rows (s, 'Costs', *, u:8:1) title 'Sums' widths (6, 8)"),
            "                         12/18/25 Page 1\n"
            "\n"
            "           Sums, 2001 to 2003\n"
            "\n"
            "P(1)\n"
            "\n"
            "               2001    2002    2003\n"
            "     R(1)        10      30      50\n"
            "     R(2)        20      40      60\n"
            "     Costs\n"
            "\n"
            "     U          1.0     2.0     3.0\n"
            "\n"
            "P(2)\n"
            "\n"
            "               2001    2002    2003\n"
            "     R(1)        10      30      50\n"
            "     R(2)        20      40      60\n"
            "     Costs\n"
            "\n"
            "     U          1.0     2.0     3.0\n");
  EXPECT_EQ(h.work.msgno, 0);
  // The statement gave back what it took: the next table is whole.
  EXPECT_NE(table("write table x").find("X 7"), std::string::npos);
}

TEST_F(Tables, TableOfRowsRefusals) {
  struct Case {
    const char* stmt;
    int32_t msg;
  } cases[] = {
      {"write table over (c) rows ()", 402},  // nothing to show
      {"write table over (c)", 402},          // no row list at all
  };
  for (const Case& c : cases) {
    fmtwritten.clear();
    line(c.stmt);
    EXPECT_NE(fmtwritten.find("error " + std::to_string(c.msg)), std::string::npos) << c.stmt << ": " << fmtwritten;
    EXPECT_NE(table("write table x").find("X 7"), std::string::npos);
  }
  // A row that is no variable is refused where it is written.
  fmtwritten.clear();
  line("write table over (c) rows (r)");
  EXPECT_EQ(fmtwritten.find("Run error"), std::string::npos) << fmtwritten;
  EXPECT_NE(fmtwritten.find("278"), std::string::npos) << fmtwritten;
}

// A table defined once and shown by name: its own title, or the one SHOW
// gives; the definition takes no code of the statements after it, so a
// statement run in between leaves it whole.
TEST_F(Tables, ShowOfADefinedTable) {
  lines({"define table", "sums (c) rows ('Blocks', a, *, x) title 'Sums' widths (6, 8)", "end"});
  EXPECT_NE(table("write table x").find("X 7"), std::string::npos);
  const std::string body =
      "\n"
      "               C(1)    C(2)    C(3)\n"
      "     Blocks\n"
      "     R(1)         1       5       9\n"
      "     R(2)         2       6      10\n"
      "\n"
      "     X            7       7       7\n";
  std::string own = table("show sums");
  EXPECT_NE(own.find("\n                  Sums\n" + body), std::string::npos) << own;
  std::string given = table("show sums title 'Given'");
  EXPECT_NE(given.find("\n                 Given\n" + body), std::string::npos) << given;
  EXPECT_EQ(h.work.msgno, 0);
  // A name that is no table is refused where it is written.
  fmtwritten.clear();
  line("show a");
  EXPECT_NE(fmtwritten.find("143"), std::string::npos) << fmtwritten;
}

// A DISPLAY variable whose values lie high in a large data area still
// hides its rows.
TEST(TablesLarge, DisplayVariableBeyondSixtyFourKWords) {
  std::string why;
  ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  tHeadless h;
  ASSERT_TRUE(headlesscreate(h, 1 << 18, 16384, 1 << 18));
  static std::string out;
  out.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { out.append(t, size_t(n)); };
  outhooks.windownewline = [] { out += '\n'; };
  for (const char* l : {"sets", "k 70000", "r 2", "c 2", "end", "variables", "big (k)", "d (r) = (0, 1)",
                        "a (r, c) = (1, 4)", "end", "select pfn 40"}) {
    h.work.msgno = 0;
    headlesstype(l);
  }
  int32_t d = findsymbol(namecodeof("d", 1, nullptr), kClsVariable);
  ASSERT_GT(d, 0);
  EXPECT_GT(h.work.dictionary.at(d + 3), 65537) << out;
  out.clear();
  headlesstype("write table a display d");
  // Row 1's label stays, its cells are blank.
  EXPECT_NE(out.find("   R(1)" + std::string(29, ' ') + "\n   R(2)                   2        4\n"), std::string::npos)
      << out;
  outhooks = tOutHooks{};
  headlessfree(h);
  langfree();
}

// BROWSE of a scalar shows one line and waits for one key; the key ends
// the statement and the next line runs.
TEST_F(Tables, BrowseScalarWaitsOneKey) {
  fmtwritten.clear();
  EXPECT_EQ(line("browse x"), kResumeBrowseKey);
  EXPECT_NE(fmtwritten.find("X 7"), std::string::npos) << fmtwritten;
  EXPECT_NE(headlessevent(' '), kResumeBrowseKey);
  EXPECT_NE(table("write table x").find("X 7"), std::string::npos);
}

// BROWSE of a table on the console: one screen, then keys. Page Down goes
// to the next page of columns, then to the next page element; F8 swaps the
// function keys, so F3 steps the page dimension back; Esc ends the
// statement and gives back what it took.
TEST_F(Tables, BrowsingKeysTurnColumnsAndPages) {
  const int32_t fill = h.work.codearea.fill;
  auto screen = [&](int32_t event) {
    fmtwritten.clear();
    EXPECT_EQ(headlessevent(event), kResumeBrowseTable);
    return fmtwritten;
  };
  fmtwritten.clear();
  ASSERT_EQ(line("browse a total"), kResumeBrowseTable);
  const std::string first = fmtwritten;
  EXPECT_NE(first.find("Total\n\n                      Total     C(1)\n   Total                 78       10\n"),
            std::string::npos)
      << first;
  EXPECT_NE(screen(KC_PAGEDOWN * 256).find("                       C(2)     C(3)\n   Total                 26       42\n"),
            std::string::npos);
  EXPECT_NE(screen(KC_PAGEDOWN * 256).find("P(1)\n\n                      Total     C(1)\n"), std::string::npos);
  screen(11 * 256);  // F8
  EXPECT_EQ(screen(33 * 256), first);  // F3, now back one element
  EXPECT_NE(screen(KC_RIGHT * 256).find("                       C(1)     C(2)\n"), std::string::npos);
  EXPECT_EQ(headlessevent(KC_ESC * 256), kResumeNextLine);
  EXPECT_EQ(h.work.codearea.fill, fill);
  EXPECT_EQ(h.work.dimcount, 0);
  EXPECT_NE(table("write table x").find("X 7"), std::string::npos);
}

// WRITE TABLE follows SELECT BROWSE=: ON browses on the console, OFF
// prints again.
TEST_F(Tables, SelectBrowseSettingPicksTheMode) {
  line("select browse=on");
  EXPECT_EQ(line("write table a"), kResumeBrowseTable);
  EXPECT_EQ(headlessevent(KC_ENDKEY * 256), kResumeNextLine);
  line("select browse=off");
  EXPECT_NE(table("write table a").find("P(2)"), std::string::npos);
  // A listing that was on is left at a new page.
  line("select list=on");
  ASSERT_EQ(inputstate().listmode, 1);
  table("write table x");
  EXPECT_EQ(inputstate().listmode, -1);
}

// Editing on the console. COLUMN: each value goes down the column, and
// after the last row on at the top of the next one; text that is no number
// is asked for again; Esc in the middle of an input ends with 30 and gives
// back what the statement took.
TEST_F(Tables, ColumnEditingGoesDownThenOnToTheNextColumn) {
  lines({"variables", "t (r, c)", "end"});
  const int32_t fill = h.work.codearea.fill;
  ASSERT_EQ(line("write table t column"), kResumeBrowseTable);
  EXPECT_EQ(headlessevent(KC_ENTER * 256), kResumeBrowseCell);
  for (const char* v : {"5", "6", "seven", "7"}) EXPECT_EQ(line(v), kResumeBrowseCell) << v;
  EXPECT_EQ(real("t", 0), 5.0f);  // t(1, 1)
  EXPECT_EQ(real("t", 1), 6.0f);  // t(2, 1)
  EXPECT_EQ(real("t", 2), 7.0f);  // t(1, 2)
  EXPECT_EQ(headlessevent(KC_ESC * 256), kResumeNextLine);
  EXPECT_EQ(h.work.codearea.fill, fill);
  EXPECT_EQ(real("t", 3), 0.0f);
  EXPECT_NE(table("write table x").find("X 7"), std::string::npos);
}

// VALUE: one cell per Enter. With every column on the screen, Right in the
// last column goes to the first column of the next row; a typed character
// starts the input.
TEST_F(Tables, RightInTheLastVisibleColumnGoesToTheNextRow) {
  lines({"variables", "t (r, c)", "end"});
  ASSERT_EQ(line("write table t value widths (6, 9)"), kResumeBrowseTable);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(headlessevent(KC_RIGHT * 256), kResumeBrowseTable);
  EXPECT_EQ(headlessevent(KC_CHAR * 256 + '9'), kResumeBrowseCell);
  EXPECT_EQ(headlessevent(KC_ENTER * 256), kResumeBrowseTable);
  EXPECT_EQ(real("t", 1), 9.0f);  // t(2, 1)
  fmtwritten.clear();
  EXPECT_EQ(headlessevent(KC_ENDKEY * 256), kResumeNextLine);
  EXPECT_EQ(h.work.msgno, 0);
}

}  // namespace
}  // namespace vendrika
