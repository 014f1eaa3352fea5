// klvc as a person runs it: its exit status and what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/png.h"

namespace vendrika {
namespace {

struct Result {
  int status = -1;
  std::string text;  // standard output and standard error together
};

// Runs klvc with the arguments, in the folder cwd when one is given.
Result klvc(const std::string& args, const std::string& cwd = "") {
  std::string command = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + VENDRIKA_BINARY_DIR "/tools/klvc/klvc " + args + " 2>&1";
  Result r;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  for (int c; (c = std::fgetc(p)) != EOF;) r.text += char(c);
  int w = pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

std::string program(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + "/klvc-e2e-" + name + ".klv";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const std::string kPak = "--pak " VENDRIKA_BINARY_DIR "/Vendrika.pak ";

TEST(KlvcE2e, RunWithOneRunErrorExitsNonZeroAndNamesTheError) {
  std::string file = program("runerror",
                             "sets\ns 3\nend\nvariables\na (s)\ni integer\nend\n"
                             "i = 4\na(i) = 1\nwrite 'after'\n");
  Result r = klvc(kPak + "--run " + file);
  EXPECT_EQ(r.status, 1) << r.text;
  EXPECT_NE(r.text.find("558"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("Subscript out of range"), std::string::npos) << r.text;
  // The lines after the failing one still ran.
  EXPECT_NE(r.text.find("after"), std::string::npos) << r.text;
  // A clean program exits 0.
  r = klvc(kPak + "--run " + program("clean", "variables\nx\nend\nx = 1\nwrite x\n"));
  EXPECT_EQ(r.status, 0) << r.text;
  // A compile error counts as well.
  r = klvc(kPak + "--run " + program("compileerror", "variables\nx\nend\nx = \n"));
  EXPECT_EQ(r.status, 1) << r.text;
}

// An interface's statements extend the language of the text that defines
// it: each calls the error family, which runs headless. A line with only
// the first phrase of a statement is not taken.
TEST(KlvcE2e, RunOfAnInterfaceThatAddsStatements) {
  std::string file = program("interface",
                             "define interface codes\n"
                             "  define operations errors\n    setcode\n    getcode\n  end\n"
                             "  define statements\n"
                             "    \"remember\" \"code\" n.\n    where:\n    n := integer\n"
                             "    emissions:\n    emit (n, family(3))\n    end\n"
                             "    \"recall\" \"code\" v.\n    where:\n    v := nameof integer\n"
                             "    emissions:\n    emit (v, family(0))\n    end\n"
                             "  end\n"
                             "end codes\n"
                             "variables\n  x integer\nend\n"
                             "remember code 42\nrecall code x\nwrite ('code', x:3)\n");
  Result r = klvc(kPak + "--run " + file);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_NE(r.text.find("code 42"), std::string::npos) << r.text;
  r = klvc(kPak + "--run " + program("halfphrase", std::string(std::istreambuf_iterator<char>(
                                                      std::ifstream(file).rdbuf()),
                                                  {}) + "remember 7\n"));
  EXPECT_EQ(r.status, 1) << r.text;
  EXPECT_NE(r.text.find("287"), std::string::npos) << r.text;
}

TEST(KlvcE2e, StartOfAProgramWithARunErrorExitsNonZero) {
  std::string file = program("startrun",
                             "sets\ns 2\nend\nvariables\na (s)\ni integer\nend\n"
                             "procedure go\ni = 5\na(i) = 1\nend\nend program entry go\n");
  std::string kzb = ::testing::TempDir() + "/klvc-e2e-start.kzb";
  std::remove(kzb.c_str());
  Result r = klvc(kPak + "--segment " + kzb + " " + file);
  ASSERT_EQ(r.status, 0) << r.text;
  r = klvc(kPak + "--start " + kzb);
  EXPECT_EQ(r.status, 1) << r.text;
  EXPECT_NE(r.text.find("558"), std::string::npos) << r.text;
  std::remove(kzb.c_str());
}

TEST(KlvcE2e, HelpListsEveryModeAndWrongArgumentsFail) {
  Result r = klvc("--help");
  EXPECT_EQ(r.status, 0) << r.text;
  for (const char* mode : {"--eval", "--run", "--repl", "--segment", "--start", "--compile", "--recognise",
                           "--fixture", "--help", "--pak"})
    EXPECT_NE(r.text.find(mode), std::string::npos) << mode << "\n" << r.text;
  for (const char* bad : {"", "--nosuch", "--run"}) {
    Result b = klvc(bad);
    EXPECT_EQ(b.status, 2) << bad << "\n" << b.text;
    EXPECT_NE(b.text.find("--segment"), std::string::npos) << bad << "\n" << b.text;
  }
}

TEST(KlvcE2e, CompileListsStatementsOfTheShippedLanguage) {
  // The description found as the other modes find it: here, in the working
  // folder of the build.
  Result r = klvc("--compile 'write x' --compile 'write (v(2):6:1)'", VENDRIKA_BINARY_DIR);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(r.text.find("message"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("job 23 write"), std::string::npos) << r.text;
  // The item of the second line: its descriptor and the field format 6:1.
  EXPECT_NE(r.text.find("word " + std::to_string(6 * 256 + 2)), std::string::npos) << r.text;
  // A line that does not compile gives its message and a failing status.
  r = klvc(kPak + "--compile 'write nosuch'");
  EXPECT_EQ(r.status, 1) << r.text;
  EXPECT_NE(r.text.find("message 101: Name is not known"), std::string::npos) << r.text;
}

// --print DIR: pages printed by the program land in DIR.
TEST(KlvcE2e, PrintFolderTakesThePrintedPages) {
  std::string dir = ::testing::TempDir() + "/klvc-e2e-print";
  std::string run = ::testing::TempDir() + "/klvc-e2e-printrun";
  std::string clear = "rm -rf '" + dir + "' '" + run + "'";
  ASSERT_EQ(std::system(clear.c_str()), 0);
  ASSERT_EQ(std::system(("mkdir -p '" + run + "'").c_str()), 0);
  std::string file = program("spool", "select printer=spool\nwrite 'a printed line'\nselect printer=off\n");
  // Run in a folder of its own: the spool file is made in the working folder.
  Result r = klvc(kPak + "--print " + dir + " --run " + file, run);
  EXPECT_EQ(r.status, 0) << r.text;
  std::ifstream page(dir + "/spool-1-1.png", std::ios::binary);
  EXPECT_TRUE(page.good()) << r.text;
  (void)std::system(clear.c_str());
}

// The charts example under GRAPHICS=PLOTTER: one printed page per PLOT,
// each a different picture.
TEST(KlvcE2e, ChartsExampleWritesItsPages) {
  std::string dir = ::testing::TempDir() + "/klvc-e2e-charts";
  std::string clear = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(clear.c_str()), 0);
  Result r = klvc(kPak + "--print " + dir + " --run " VENDRIKA_SOURCE_DIR "/app/examples/charts.klv");
  EXPECT_EQ(r.status, 0) << r.text;
  std::vector<std::string> pages;
  for (const char* name : {"chart-1-1.png", "chart-2-1.png", "chart-3-1.png"}) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    ASSERT_TRUE(in.good()) << name << "\n" << r.text;
    pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(pages[0], pages[1]);
  EXPECT_NE(pages[1], pages[2]);
  std::ifstream extra(dir + "/chart-4-1.png");
  EXPECT_FALSE(extra.good()) << "one page per PLOT";
  (void)std::system(clear.c_str());
}

// --screenshot: the chart window a program opened, drawn on a headless
// desktop written at the end. The screen needs the application's control
// definitions, taken from its text up to the dialog control.
TEST(KlvcE2e, ScreenshotWritesTheDesktopWithTheProgramsChart) {
  std::ifstream app(VENDRIKA_SOURCE_DIR "/app/vendrika.klv");
  std::string text, line;
  while (std::getline(app, line)) {
    text += line + "\n";
    if (line == "end dialog") break;
  }
  ASSERT_NE(line, "") << "app/vendrika.klv has no dialog control";
  text +=
      "define screen scrnkalvirochart\n  caption = \"Chart\"\n  coordinates [100, 100, 400, 300]\n"
      "  backgroundcolor = white\n  windowtype = 4\nend scrnkalvirochart\n"
      "sets\ns 4\nend\nvariables\nv (s) = (3, -1, 4, 2)\nend\n"
      "plot bars (v) title 'Four values' legend ('Values')\n";
  std::string shot = ::testing::TempDir() + "/klvc-e2e-shot.png";
  std::remove(shot.c_str());
  Result r = klvc(kPak + "--run " + program("screenshot", text) + " --screenshot " + shot);
  ASSERT_EQ(r.status, 0) << r.text;
  pngimage im;
  ASSERT_TRUE(pngread(shot, im));
  ASSERT_EQ(im.width, 1024);
  ASSERT_EQ(im.height, 768);
  // Inside the window: white paper and black lines; outside it only the
  // desktop's colour.
  auto count = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += im.pixels[size_t(y * im.width + x)] == colour;
    return n;
  };
  EXPECT_GT(count(110, 110, 490, 390, 0xFFFFFF), 40000);
  EXPECT_GT(count(110, 110, 490, 390, 0x000000), 1000);
  uint32_t desk = im.pixels[0];
  EXPECT_EQ(count(520, 0, 1024, 768, desk), (1024 - 520) * 768);
  // A picture that cannot be written is an error.
  r = klvc(kPak + "--run " + program("screenshot", text) + " --screenshot /nonexistent/dir/shot.png");
  EXPECT_EQ(r.status, 1) << r.text;
  EXPECT_NE(r.text.find("cannot write /nonexistent/dir/shot.png"), std::string::npos) << r.text;
  // Without --run there is nothing to take.
  r = klvc(kPak + "--screenshot " + shot);
  EXPECT_EQ(r.status, 2) << r.text;
  std::remove(shot.c_str());
}

}  // namespace
}  // namespace vendrika
