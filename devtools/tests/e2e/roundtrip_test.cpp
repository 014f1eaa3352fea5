// Compile, write and compile again: a program written by klvc
// --write-program, run in a fresh session whose OPEN SEGMENT and END
// PROGRAM lines make the second segment file, has the same data area, and
// is written as the same text byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "tools/toolrun.h"

namespace vendrika {
namespace {

const std::string klvc = VENDRIKA_BINARY_DIR "/tools/klvc/klvc";
const std::string pak = VENDRIKA_BINARY_DIR "/Vendrika.pak";

std::string readfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The three areas of a segment file's main segment, loaded headless.
std::vector<std::vector<int32_t>> areas(const std::string& kzb) {
  std::string why;
  EXPECT_TRUE(langload(&why, pak.c_str())) << why;
  tHeadless h;
  EXPECT_TRUE(headlesscreate(h));
  installfilehooks();
  dbopenunit(kzb.c_str(), 1, 0);
  EXPECT_EQ(pakop(-1), 0) << kzb;
  unitclose(1);
  std::vector<std::vector<int32_t>> out;
  for (const tArea* a : {&ws().codearea, &ws().dictionary, &ws().dataarea})
    out.emplace_back(a->word(0), a->word(0) + a->fill);
  headlessfree(h);
  langfree();
  return out;
}

struct RoundTrip : ::testing::Test {
  std::string dir;
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "rtXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // program compiled, written, the text compiled again and written again.
  void check(const std::string& program, bool code) {
    const std::string name = dir + "/" + std::filesystem::path(program).stem().string();
    ASSERT_EQ(testing::runtool({klvc, "--segment", name + ".kzb", program, "--pak", pak}, true), 0) << program;
    const std::string text = name + ".txt";
    ASSERT_EQ(testing::runtool({klvc, "--write-program", name + ".kzb", text, "--pak", pak}, true), 0) << program;
    // The written OPEN SEGMENT line names TEXT.kzb; klvc's own file stays
    // unused.
    ASSERT_EQ(testing::runtool({klvc, "--segment", dir + "/unused.kzb", text, "--pak", pak}, true), 0)
        << readfile(text);
    const std::string second = text + ".kzb";
    ASSERT_TRUE(std::filesystem::exists(second));
    const auto a = areas(name + ".kzb"), b = areas(second);
    const std::string again = name + ".again";
    ASSERT_EQ(testing::runtool({klvc, "--write-program", second, again, "--pak", pak}, true), 0);
    const std::string t1 = readfile(text), t2 = readfile(again);
    EXPECT_EQ(t1.substr(t1.find('\n')), t2.substr(t2.find('\n'))) << program;
    EXPECT_EQ(t1.find('\r'), std::string::npos);
    // The data areas are equal word for word. The dictionary is not
    // compared: a declaration keeps its written value list there (the
    // writer writes every value where the source gave a ramp, and the
    // values statements gave at compile time), and a TYPE= clause leaves
    // its type record 3 words further on than a type word does. The code
    // past its head is compared where no procedure ran while the program
    // was compiled: a run leaves the exit word of each ELSE part record
    // at 0 (grades.klv calls its procedure at the top level).
    EXPECT_EQ(a[2], b[2]) << "data area of " << program;
    if (!code) return;
    ASSERT_EQ(a[0].size(), b[0].size()) << "code area of " << program;
    EXPECT_TRUE(std::equal(a[0].begin() + kCodeHead, a[0].end(), b[0].begin() + kCodeHead))
        << "code area of " << program;
  }
};

TEST_F(RoundTrip, TheExamples) {
  for (const char* p : {"grades.klv", "totals.klv", "visits.klv"}) check(std::string(VENDRIKA_SOURCE_DIR "/app/examples/") + p, false);
}

// Reals of nine significant digits, nested loops and IF chains with ELSE
// parts in each other, whole numbers and texts with their values.
TEST_F(RoundTrip, AProgramOfItsOwn) {
  const std::string program = dir + "/own.klv";
  std::ofstream(program) << "sets\n  s 2\n  t 3\nend\n"
                            "variables\n  k\n  r (s) = (0.123456789, 98765.4321)\n  n integer = (7)\nend\n"
                            "procedure main\n  do s\n    do t\n      if k > 2.71828183\n        k = k - 0.123456789\n"
                            "      else if k >= 1\n        if k = 1\n          k = k * 1234567.89\n"
                            "        else\n          n = n + 1\n        end\n      else\n        k = -k / 3\n"
                            "      end\n    end\n    if n > 9\n      k = (k + 1) * 2 + sum(s) r(s)\n    end\n  end\nend\n"
                            "end program entry main\n";
  check(program, true);
}

// Data types and datasets are written before the procedures, in the order
// they were defined, and compile back: the data area holds the same
// initial values and the text written again is the same.
TEST_F(RoundTrip, DataTypesAndDatasets) {
  const std::string program = dir + "/shapes.klv";
  // The declarations first, as the writer writes them: their data comes
  // before the datasets' data.
  std::ofstream(program) << "variables\n  k integer = (3)\nend\n"
                            "define dataset control\nend control\n"
                            "define datatype shade\n  light\n  Dark\nend shade\n"
                            "define dataset gauge\n  define properties\n"
                            "    level datatype = bytevalue initialvalue = 9\n"
                            "    tone datatype = shade initialvalue = dark\n  end\n"
                            "  define variable reading\n    datatype = integer\n    initialvalue = 42\n  end\n"
                            "  define variable label\n    datatype = string(8)\n    initialvalue = \"dial\"\n  end\n"
                            "end gauge\n"
                            "define gauge dial\n  define variable extra\n    datatype = integer\n  end\nend dial\n"
                            "define datatype color\n  black\n  grey\nend color\n"
                            "define bitmap dot\n  PictureSize [3, 2]\n  BackGroundColor = grey\n  PictureImage =\n"
                            "  0A9\n  F10\nend dot\n"
                            "define bitmap wide\n  PictureSize [100, 1]\n  PictureImage =\n  " +
                                std::string(80, '7') + "\n  " + std::string(20, 'C') + "\nend wide\n"
                            "procedure main\n  k = k + 1\nend\nend program entry main\n";
  check(program, false);
  const std::string text = readfile(dir + "/shapes.txt");
  EXPECT_NE(text.find("DEFINE DATATYPE shade\n   light\n   Dark\nEND shade\n\nDEFINE DATASET gauge\n"), std::string::npos)
      << text;
  EXPECT_LT(text.find("END dial\n"), text.find("DEFINE PROCEDURE main"));
  // Pictures: the top row first, a background colour by name, rows broken
  // at 80 characters.
  EXPECT_NE(text.find("DEFINE BITMAP dot\n   PictureSize [3, 2]\n   BackGroundColor = grey\nPictureImage =\n0A9\nF10\n"
                      "END dot\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("PictureImage =\n" + std::string(80, '7') + "\n" + std::string(20, 'C') + "\nEND wide\n"),
            std::string::npos)
      << text;
}

// OPEN SEGMENT takes a quoted file and an optional STATUS of NEW or OLD;
// anything else is refused and no file is made.
TEST_F(RoundTrip, OpenSegmentRefusesWhatItCannotRead) {
  const std::string made = dir + "/made.kzb";
  for (const std::string& line : std::vector<std::string>{"OPEN SEGMENT", "OPEN SEGMENT \"" + made + "\", STATUS = MAYBE",
                                 "OPEN SEGMENT \"" + dir + "/ \"", "OPEN SEGMENT \"" + dir + "/\"",
                                 "OPEN SEGMENT \"" + made + "\" more", "OPEN SEGMENT \"" + made + "\", STATUS = OLD"}) {
    const std::string program = dir + "/open.klv";
    std::ofstream(program) << line << "\n";
    EXPECT_NE(testing::runtool({klvc, "--segment", dir + "/unused.kzb", program, "--pak", pak}, true), 0) << line;
    EXPECT_FALSE(std::filesystem::exists(made)) << line;
    EXPECT_FALSE(std::filesystem::exists(dir + "/ ")) << line;
  }
}

}  // namespace
}  // namespace vendrika
