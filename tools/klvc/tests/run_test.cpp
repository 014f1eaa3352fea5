#include "tools/klvc/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <bit>
#include <cstring>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/workarea.h"

namespace vendrika {
namespace {

struct KlvcRun : ::testing::Test {
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  }
  void TearDown() override { langfree(); }

  // Runs the statements and returns what was printed.
  std::string run(const std::string& program, const std::function<void()>& inspect = {}, bool screens = false) {
    std::string file = ::testing::TempDir() + "/klvcrun-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::ofstream(file) << program;
    std::FILE* out = std::tmpfile();
    std::string error;
    EXPECT_TRUE(klvcrun(file, out, &error, inspect, nullptr, screens)) << error;
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
    std::fclose(out);
    return text;
  }
};

float real(const char* name) {
  int32_t e = findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), kClsVariable);
  if (e <= 0) return -1e30f;
  return std::bit_cast<float>(workstate().dataarea.at(workstate().dictionary.at(e + 3)));
}

// --screens: the screen whenever the program waits for a key (its key-script
// lines answer) and at the end, with the highlighted runs under it.
TEST_F(KlvcRun, ScreensShowWhatAWaitingStatementShows) {
  std::string lib = ::testing::TempDir() + "/klvcscreens.tut";
  std::string program = "menu library \"" + lib + "\"\nHelp\nEndtext\npage \"Keys\"\nkeys text\nEndtext\n" +
                        "page \"Files\"\nfiles text\nEndtext\nend\n" + "dialog \"" + lib + "\"\n#r\n#!\n#e\n#e\n" +
                        "menu view\n";
  for (int i = 1; i <= 30; ++i) program += "line " + std::to_string(i) + "\n";
  program += "Endtext\n#n\n#e\nwrite 'done'\n";
  std::string out = run(program, {}, true);
  // The dialog's choice with its first item lit, then with the second.
  EXPECT_NE(out.find("--- screen\nHelp\n  Keys"), std::string::npos) << out;
  EXPECT_NE(out.find("highlighted row 1, columns 2-"), std::string::npos) << out;
  EXPECT_NE(out.find("--- screen\nfiles text\n"), std::string::npos) << out;
  // The view: lines 1 to 24 on its rows, then the last page.
  EXPECT_NE(out.find("--- screen\nline 1\nline 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("--- screen\nline 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("done\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  std::remove(lib.c_str());
}

TEST_F(KlvcRun, ProgramWithLoopAndProcedureRuns) {
  float n = 0, x = 0;
  std::string out = run(
      "sets\ns 3\nend\n"
      "variables\nn\nx\nend\n"
      "procedure bump\nx = x + 10\nend\n"
      "do s\nn = n + 1\nend\n"
      "call bump\ncall bump\n",
      [&] {
        n = real("n");
        x = real("x");
      });
  EXPECT_EQ(out, "");
  EXPECT_EQ(n, 3.0f);
  EXPECT_EQ(x, 20.0f);
}

TEST_F(KlvcRun, SessionHasTheWorkAreasOfTheDescriptionHeader) {
  // 90000 values fit the header's data area as they fit the program's.
  float last = 0;
  std::string out = run("sets\ns 90000\nend\nvariables\nv (s) = (1, 90000)\nend\n",
                        [&] { last = std::bit_cast<float>(workstate().dataarea.at(workstate().dictionary.at(
                                  findsymbol(namecodeof("v", 1, nullptr), kClsVariable) + 3) + 89999)); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(last, 90000.0f);
}

TEST_F(KlvcRun, FailingStatementIsReportedWithItsText) {
  std::string out = run("variables\nx\nend\nnosuch = 1\nx = 2\n");
  // The report names the number and its message text.
  size_t at = out.find(reinterpret_cast<const char*>(langtext(47) + 1), 0, langtext(47)[0]);
  ASSERT_NE(at, std::string::npos) << out;
  int n = std::atoi(out.c_str() + at + langtext(47)[0]);
  ASSERT_GT(n, 100) << out;
  EXPECT_FALSE(msgtext(n).empty());
  EXPECT_NE(out.find(msgtext(n)), std::string::npos) << out;
}

TEST_F(KlvcRun, CompileErrorsNameTheFilesLineAndColumn) {
  auto text = [](int32_t n) { return std::string(reinterpret_cast<const char*>(langtext(n) + 1), langtext(n)[0]); };
  // Comment and blank lines count; a statement continued onto the next line
  // names the line of the failing token.
  std::string out = run(
      "variables\nx\nend\n* a comment\n\n"
      "write (x,\n   nothere)\n"
      "  x = 1 + * 2\n");
  EXPECT_NE(out.find(text(47) + "101" + text(49) + "7" + text(50) + "4\n"), std::string::npos) << out;
  EXPECT_NE(out.find(text(52) + "nothere"), std::string::npos) << out;
  size_t second = out.find(text(49) + "8" + text(50) + "11\n");
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.find(text(51)), std::string::npos) << out;
}

TEST_F(KlvcRun, ExampleProgramPrintsWhatItsCommentsPromise) {
  std::FILE* out = std::tmpfile();
  std::string error;
  ASSERT_TRUE(klvcrun(VENDRIKA_SOURCE_DIR "/app/examples/totals.klv", out, &error)) << error;
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  // The title is centred in the 132-column line.
  EXPECT_EQ(text, std::string(59, ' ') +
                      "Monthly totals\n"
                      "Months:       10\n"
                      "Total:     1,450\n"
                      "Bonus:         2\n"
                      "First and last:     100     190\n"
                      "Above 1000\n");
}

TEST_F(KlvcRun, WriteListsOfTextsAndValues) {
  struct {
    const char* lines;
    const char* want;
  } cases[] = {
      {"write 'plain'\n", "plain\n"},
      {"write ('n = ', n, ' x = ', x:6:1)\n", "n =        4 x =    2.5\n"},
      {"write ('|', n:-4, '|', \\10, '*')\n", "|4   |   *\n"},
      // From a procedure, each time it is called.
      {"procedure show\nwrite ('n is ', n:-3, '.')\nend\ncall show\nn = 22\nshow\n", "n is 4  .\nn is 22 .\n"},
      // A failing item list is reported; the next statement runs.
      {"write ('a', nothere)\nwrite 'b'\n", nullptr},
  };
  for (const auto& k : cases) {
    std::string got = run(std::string("variables\nn integer\nx\nend\nn = 4\nx = 2.5\n") + k.lines);
    if (k.want) {
      EXPECT_EQ(got, k.want) << k.lines;
    } else {
      EXPECT_NE(got.find(msgtext(101)), std::string::npos) << got;
      EXPECT_EQ(got.substr(got.size() - 2), "b\n") << got;
    }
  }
}

TEST_F(KlvcRun, ProcedureWithArgumentsCopiesThemInAndBack) {
  // scale multiplies every element of a 3 x 2 table by a factor, counts the
  // calls in its third parameter and doubles its constant argument, which
  // the caller's 5 does not see.
  std::string out = run(
      "sets\nrows 3\ncols 2\nend\n"
      "variables\ngrid (rows, cols) = (1, 6)\nf\ncalls integer\nn integer\na\nb\nend\n"
      "procedure scale (m (rows, cols), k, c integer, five integer)\n"
      "do rows\ndo cols\nm(rows, cols) = m(rows, cols) * k\nend\nend\n"
      "c = c + 1\nfive = five * 2\n"
      "end\n"
      "f = 10\n"
      "do rows\nn = n + 1\nend\n"
      "call scale (grid, f, calls, 5)\n"
      "f = 0.5\n"
      "scale (grid, f, calls, 5)\n"
      "write ('rows', n, ' calls', calls)\n"
      "a = grid(1, 1)\nb = grid(3, 2)\n"
      "write ('first', a:6:1, ' last', b:6:1)\n"
      "write ('factor', f:6:1)\n");
  EXPECT_EQ(out,
            "rows       3 calls       2\n"
            "first   5.0 last  30.0\n"
            "factor   0.5\n");
}

TEST_F(KlvcRun, MissingFileIsAnError) {
  std::string error;
  EXPECT_FALSE(klvcrun("/nonexistent/prog.txt", stdout, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
TEST_F(KlvcRun, ReportExampleReadsItsLinesAndWritesItsPage) {
  std::FILE* out = std::tmpfile();
  std::string error;
  ASSERT_TRUE(klvcrun(VENDRIKA_SOURCE_DIR "/app/examples/report.klv", out, &error)) << error;
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  // The page head carries the day of the run, so it is looked at apart.
  size_t head = text.find(" Page 1\n");
  ASSERT_NE(head, std::string::npos) << text;
  EXPECT_EQ(text.substr(0, text.rfind('\n', head) + 1),
            "Detail by quarter?\n"
            "Regional sales\n"
            "\n"
            "REGION(1)    1,200   1,350   (400)   1,500\n"
            "REGION(2)        7       7       7       9\n"
            "REGION(3)    2,500   2,600   2,700   2,800\n"
            "Total:       14,280.0\n");
  EXPECT_EQ(text.substr(head), " Page 1\n\nEnd of report\n");
}

}  // namespace vendrika
