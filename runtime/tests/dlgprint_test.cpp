/*
 * Tests file dialogs, printing to image files and run-time file names without a screen or a
 * printer. dialogscript sets the answer for a coming dialog, and dialoglog keeps what was shown;
 * with no answer scripted, a dialog counts as accepted. Window and drawing calls go through
 * winhooks, which the tests fill with lambdas. Script, log, hooks and name prefixes outlive a
 * test, so they are put back at its end.
 */
#include "runtime/dlgprint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dialogs.h"
#include "platform/print.h"
#include "runtime/rtfile.h"
#include "runtime/winhooks.h"

namespace vendrika {
namespace {

namespace fs = std::filesystem;

TEST(FileDialogs, AnswersAndBounds) {
  dialogclear();
  char path[DLGPATHMAX] = "start.txt";
  std::string longfilter(300, 'x');
  // The refusal comes before any dialog and looks like a cancel to the caller: a nonzero result
  // and an emptied path.
  EXPECT_NE(dlgfile(0, path, sizeof path, longfilter.c_str(), "T"), 0) << "too long a filter is a cancel";
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(dialoglog().empty()) << "no dialog was shown";

  std::strcpy(path, "start.txt");
  EXPECT_EQ(dlgfile(0, path, sizeof path, "Text|*.txt|All|*.*||", " "), 0);
  EXPECT_STREQ(path, "start.txt");
  ASSERT_EQ(dialoglog().size(), 1u);
  const auto& r = dialoglog()[0];
  EXPECT_EQ(r.kind, DLG_OPEN);
  EXPECT_EQ(r.title, "") << "a single blank shows the default title";
  // Labels and patterns alternate between the bars and a double bar ends the list, so four fields
  // make two filters.
  ASSERT_EQ(r.file.filters.size(), 2u);
  EXPECT_EQ(r.file.filters[1].first, "All");
  EXPECT_EQ(r.file.filters[1].second, "*.*");
  EXPECT_EQ(r.file.flags, uint32_t(FILEDLG_HIDEREADONLY | FILEDLG_CREATEPROMPT));

  dialogscript({false, ""});
  EXPECT_NE(dlgfile(0, path, sizeof path, "", "Pick"), 0);
  EXPECT_STREQ(path, "") << "a cancel empties the path";

  dlgoptions(1 | 4, "txt", " ");
  dialogscript({true, "/data/out.txt"});
  EXPECT_EQ(dlgfile(1, path, sizeof path, "", "Save"), 0);
  EXPECT_STREQ(path, "/data/out.txt");
  const auto& s = dialoglog().back();
  EXPECT_EQ(s.kind, DLG_SAVE);
  EXPECT_EQ(s.file.defaultext, "txt");
  EXPECT_EQ(s.file.flags, uint32_t(FILEDLG_FILEMUSTEXIST | FILEDLG_OVERWRITEPROMPT)) << "no multiselect on save";

  // A choice that does not fit the caller's buffer is refused, not cut.
  char small[8] = "a";
  dialogscript({true, "/a/much/longer/name"});
  EXPECT_NE(dlgfile(0, small, sizeof small, "", ""), 0);
  EXPECT_STREQ(small, "");
  std::string huge(400, 'n');
  dialogscript({true, huge});
  // A buffer of DLGPATHMAX bytes has its limit too: 400 characters are refused.
  EXPECT_NE(dlgfile(0, path, sizeof path, "", ""), 0);

  dlgopentest();
  EXPECT_EQ(dialoglog().back().title, "Open a File");
  EXPECT_EQ(dialoglog().back().text, "test.test");
  dialogclear();
}

TEST(FileDialogs, FrontWindowIsDeactivatedMeanwhile) {
  std::vector<std::pair<int, int>> calls;
  winhooks().curwinidx = [] { return 3; };
  winhooks().winactivate = [&](int w, int on) { calls.push_back({w, on}); };
  char path[DLGPATHMAX] = "x";
  dlgfile(0, path, sizeof path, "", "");
  // The winactivate lambda holds a reference to the local vector, so the hook must be emptied
  // before the test returns.
  winhooks().curwinidx = nullptr;
  winhooks().winactivate = nullptr;
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}}));
  dialogclear();
}

// Gives the print tests a folder named after the process id, so parallel runs stay apart, and a
// drawdc member that plays the current drawing target.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("prt" + std::to_string(::getpid()));
    // Clears leftovers of an earlier run. The folder is not created again here; that is left to
    // the printing code.
    fs::remove_all(dir);
    printsetfolder(dir.string());
    printsetpagesize(20, 10);
    winhooks().getdrawdc = [this] { return drawdc; };
    winhooks().setdrawdc = [this](uint32_t d) { drawdc = d; };
  }
  // The hooks capture this, so they are emptied before the fixture object goes away.
  void TearDown() override {
    winhooks().getdrawdc = nullptr;
    winhooks().setdrawdc = nullptr;
    printdcfree();
    printsetfolder("");
    fs::remove_all(dir);
    dialogclear();
  }
  // A start value that stands for the screen target; printing has to bring it back after the last
  // page.
  uint32_t drawdc = 77;
  fs::path dir;
};

TEST_F(PrintTest, TwoPagesMakeTwoFilesAndDrawOnThePage) {
  uint32_t dc = printdefaultdc();
  ASSERT_TRUE(printisdc(dc));
  EXPECT_EQ(printcurrentdc(), dc);
  int32_t w = 0, h = 0;
  printsize(&w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  printbegin();
  EXPECT_EQ(drawdc, dc) << "the page is the drawing target";
  printtext("first");
  printbegin();  // ends the first page within the same document
  // The texts belong to the open page, so the second printbegin starts with an empty list.
  EXPECT_EQ(printpagetexts(dc), std::vector<std::string>{});
  printtext("second");
  printend();
  EXPECT_EQ(drawdc, 77u) << "the old target is back";
  auto files = printfiles(dc);
  ASSERT_EQ(files.size(), 2u);
  // The last number in the name counts pages; the one before it stays 1 because both pages belong
  // to one document.
  EXPECT_EQ(fs::path(files[0]).filename(), "GLM_Printing-1-1.png");
  EXPECT_EQ(fs::path(files[1]).filename(), "GLM_Printing-1-2.png");
  for (auto& f : files) EXPECT_TRUE(fs::exists(f));
}

TEST_F(PrintTest, TestPagesAndDialogs) {
  uint32_t dc = 0;
  dialogscript({false, ""});
  printdlg(&dc);
  EXPECT_EQ(dc, 0u) << "cancelled";
  // The cancel used up the scripted answer, so this second dialog is accepted and yields a DC.
  printdlg(&dc);
  ASSERT_TRUE(printisdc(dc));
  EXPECT_EQ(dialoglog().back().printform, PRINTDLG_PRINT);

  // A page already open gets the test text and is ended.
  printbegindc(dc);
  printtestpagedc(dc);
  // The test page ends the page but not the document, which is why printenddc follows; still just
  // one file results.
  EXPECT_FALSE(printpageopen(dc));
  printenddc(dc);
  auto files = printfiles(dc);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files[0]).filename(), "GLM_Printing-1-1.png");
  // DCs from the print and setup dialogs are deleted one by one by the caller, while the default
  // DC goes with printdcfree.
  printdcdelete(dc);
  EXPECT_FALSE(printisdc(dc));

  uint32_t setup = printsetupdlg();
  EXPECT_TRUE(printisdc(setup));
  EXPECT_EQ(dialoglog().back().printform, PRINTDLG_SETUP);
  printdcdelete(setup);

  printdefaultdc();
  printtestpage();
  printend();
  // With no page open, printtestpage starts a document under its own name, so the file is
  // GLM_Test_Page and not GLM_Printing.
  EXPECT_EQ(fs::path(printfiles(printcurrentdc()).at(0)).filename(), "GLM_Test_Page-1-1.png");
  // Calls without a printer DC do nothing.
  printdcfree();
  printbegin();
  printtext("x");
  printend();
  // Both start at 5, so a sum of 0 shows that printsize writes zeros rather than leaving the
  // variables alone.
  int32_t w = 5, h = 5;
  printsize(&w, &h);
  EXPECT_EQ(w + h, 0);
}

TEST(RunTimeNames, MappedThroughTheEnvironment) {
  ::unsetenv("KALVIRO6_PRN");
  ::unsetenv("KALVIRO6_TMP");
  // No variable is set here, so "$." and "_." give the built-in prefix plus extension. Names where
  // the dot does not directly follow the sign pass through unchanged.
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"$.prn", "kalviro6.prn"}, {"_.tmp", "kalviro6.tmp"}, {"Data.TXT", "Data.TXT"},
      {"$x.prn", "$x.prn"},      {"$", "$"},                 {"", ""},
  };
  for (auto& c : cases) EXPECT_STREQ(rtfilename(c.name), c.want) << c.name;
  ::setenv("KALVIRO6_PRN", "/dev/Printer 1", 1);
  EXPECT_STREQ(rtfilename("$.prn"), "/dev/Printer 1");
  EXPECT_STREQ(rtfilename("$.PRN"), "/dev/Printer 1");
  ::setenv("KALVIRO6_TMP", "/tmp/Scratch", 1);
  EXPECT_STREQ(rtfilename("_.tmp"), "/tmp/Scratch");
  // The language description's prefixes replace the built-in ones.
  rtsetprefixes("vend_", "Vend.");
  ::setenv("vend_prn", "lower", 1);
  // The extension's case is adapted for the lookup: PRN finds vend_prn here, while prn found
  // KALVIRO6_PRN above. No variable exists for log, so the second prefix is used: "Vend." + "log".
  EXPECT_STREQ(rtfilename("$.PRN"), "lower");
  EXPECT_STREQ(rtfilename("$.log"), "Vend.log");
  rtsetprefixes(nullptr, nullptr);
  ::unsetenv("KALVIRO6_PRN");
  ::unsetenv("KALVIRO6_TMP");
  ::unsetenv("vend_prn");
  std::string huge(5000, 'a');
  // A name that is too long gives an empty string, not a shortened name that could point to
  // another file.
  EXPECT_STREQ(rtfilename(huge.c_str()), "");

  char buf[16] = "notes";
  EXPECT_EQ(defaultext(buf, sizeof buf, "glm"), 0);
  EXPECT_STREQ(buf, "notes.glm");
  // An extension already there is kept, and the result is the position of its dot: 5 in
  // "notes.glm".
  EXPECT_EQ(defaultext(buf, sizeof buf, "txt"), 5);
  char dotdir[32] = "a.d/file";
  // The dot in "a.d" belongs to the directory, so the name still counts as having no extension.
  EXPECT_EQ(defaultext(dotdir, sizeof dotdir, "x"), 0);
  EXPECT_STREQ(dotdir, "a.d/file.x");
  char tight[8] = "abcdef";
  // "abcdef.x" needs 9 bytes with its terminator; with 8 the call fails and leaves the name as it
  // was.
  EXPECT_EQ(defaultext(tight, sizeof tight, "x"), -1);
  EXPECT_STREQ(tight, "abcdef");

  char p[32] = "dir.v/name.old";
  // The result is the length of the new path, 14 characters; a size of 10 cannot hold it.
  EXPECT_EQ(pathmerge(p, sizeof p, "new"), 14);
  EXPECT_STREQ(p, "dir.v/name.new");
  EXPECT_EQ(pathmerge(p, 10, "new"), -1);
  EXPECT_EQ(pathmerge(nullptr, 10, "x"), -1);

  EXPECT_EQ(dsopen("Vendrika", 0, 0, 0), 0u);
  EXPECT_EQ(dsreadnext(1), -1);
  EXPECT_EQ(engnone(5, 1234), 1234u);
}

}  // namespace
}  // namespace vendrika
