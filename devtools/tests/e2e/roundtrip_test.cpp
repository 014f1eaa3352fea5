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
#include "compiler/modarea.h"
#include "devtools/datasetrec.h"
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

// What fn reads from a segment file's main segment, loaded headless.
template <class F>
auto loaded(const std::string& kzb, F fn) {
  std::string why;
  EXPECT_TRUE(langload(&why, pak.c_str())) << why;
  tHeadless h;
  EXPECT_TRUE(headlesscreate(h));
  installfilehooks();
  dbopenunit(kzb.c_str(), 1, 0);
  EXPECT_EQ(pakop(-1), 0) << kzb;
  unitclose(1);
  auto out = fn();
  headlessfree(h);
  langfree();
  return out;
}

// The three areas.
std::vector<std::vector<int32_t>> areas(const std::string& kzb) {
  return loaded(kzb, [] {
    std::vector<std::vector<int32_t>> out;
    for (const tArea* a : {&workstate().codearea, &workstate().dictionary, &workstate().dataarea})
      out.emplace_back(a->word(0), a->word(0) + a->fill);
    return out;
  });
}

// The record of each screen and pull-down, by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> screens(const std::string& kzb) {
  return loaded(kzb, [] {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (int32_t l = 0; curmodules && l < kModuleLevels; ++l) {
      if (!modulestate().level[l].loaded()) continue;
      for (int32_t head : {kHeadScreens, kHeadPulldowns})
        eachname(modulestate().level[l], head, [&](const tNameRecord& r) {
          int32_t len = 0;
          const uint8_t* b = resourcebody(uint32_t(l) << 14 | uint32_t(r.value), head, &len);
          EXPECT_NE(b, nullptr) << r.folded;
          if (b) out.emplace_back(r.folded, std::vector<uint8_t>(b, b + len));
          return true;
        });
    }
    return out;
  });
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
  void check(const std::string& program, bool code, bool dictionary = false) {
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
    EXPECT_EQ(screens(name + ".kzb"), screens(second)) << "screens of " << program;
    const std::string again = name + ".again";
    ASSERT_EQ(testing::runtool({klvc, "--write-program", second, again, "--pak", pak}, true), 0);
    const std::string t1 = readfile(text), t2 = readfile(again);
    EXPECT_EQ(t1.substr(t1.find('\n')), t2.substr(t2.find('\n'))) << program;
    EXPECT_EQ(t1.find('\r'), std::string::npos);
    // The data areas are equal word for word, and the dictionaries where
    // asked (a program that runs statements while it is compiled keeps no
    // value list for what they set, which the written text then gives).
    // The code past its head is compared where no procedure ran while the
    // program was compiled: a run leaves the exit word of each ELSE part
    // record at 0 (grades.klv calls its procedure at the top level).
    EXPECT_EQ(a[2], b[2]) << "data area of " << program;
    if (dictionary) {
      ASSERT_EQ(a[1].size(), b[1].size()) << "dictionary of " << program << "\n" << t1;
      for (size_t i = 0; i < a[1].size(); ++i) ASSERT_EQ(a[1][i], b[1][i]) << "dictionary word " << i << "\n" << t1;
    }
    if (!code) return;
    ASSERT_EQ(a[0].size(), b[0].size()) << "code area of " << program;
    EXPECT_TRUE(std::equal(a[0].begin() + kCodeHead, a[0].end(), b[0].begin() + kCodeHead))
        << "code area of " << program;
  }
};

TEST_F(RoundTrip, TheExamples) {
  // grades and totals run statements while they are compiled: the values
  // those leave are written as initial values, whose lists the dictionary
  // then keeps as well.
  for (const char* p : {"grades.klv", "totals.klv"}) check(std::string(VENDRIKA_SOURCE_DIR "/app/examples/") + p, false);
  check(VENDRIKA_SOURCE_DIR "/app/examples/visits.klv", false, true);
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

// Screens are written after the procedures their WHEN clauses run, each
// property that differs from its control type's default as a line, an
// overridden value as VALUEOF, and compile back to the same records.
TEST_F(RoundTrip, Screens) {
  const std::string program = dir + "/screens.klv";
  std::ofstream(program)
      << "variables\n  k integer\nend\n"
         "define datatype color\n  black\n  silver\n  grey\nend color\n"
         "define datatype yesno\n  no\n  yes\nend yesno\n"
         "define dataset control\nend control\n"
         // The window record is 48 bytes, as the window system reads it.
         "define control dialog\n  define properties\n    kind datatype = bytevalue\n"
         "    coordinates datatype = shortvalue(4)\n    toptoolbar datatype = screen\n"
         "    windowflags datatype = shortvalue\n    modal datatype = binaryflag(1) baseproperty = windowflags\n"
         "    backgroundcolor datatype = color\n    caption datatype = text\n"
         "    windowtype datatype = bytevalue initialvalue = 4\n    visible datatype = yesno initialvalue = yes\n"
         "    when datatype = executable\n    spare datatype = longvalue(6)\n    spare2 datatype = shortvalue(2)\n"
         "  end\nend dialog\n"
         "define control pushbutton\n  define properties\n    kind datatype = bytevalue initialvalue = 3\n"
         "    coordinates datatype = shortvalue(4)\n    backgroundcolor datatype = color initialvalue = silver\n"
         "    caption datatype = underlinedtext\n    repeat datatype = longvalue\n"
         "    datasource datatype = variable\n    visible datatype = yesno initialvalue = yes\n"
         "    when datatype = executable\n    lone datatype = binaryflag(2)\n  end\nend pushbutton\n"
         "procedure go\n  k = k + 1\nend\n"
         "define screen bar\n  coordinates [0, 0, 100, 20]\nend bar\n"
         "define screen main\n  caption = \"Ann's window\"\n  coordinates [10, 20, 300, 200]\n  toptoolbar = bar\n"
         "  windowflags = 3\n  backgroundcolor = grey\n  visible = no\n  windowtype = valueof(k)\n"
         "  when clicked do go\n  when help open commandwindow\n"
         "  define pushbutton ok\n    caption = \"O&K\"\n    coordinates [8, 8, 80, 24]\n    repeat = -5\n"
         "    datasource = k\n    backgroundcolor = silver\n"
         "    when doubleclicked do external \"ls -l\"\n    when clicked close screen\n  end\n"
         "  define pushbutton plain\n    coordinates [8, 40, 80, 24]\n    lone = yes\n    when rightclicked do bar\n  end\n"
         "end main\n"
         "end program entry go\n";
  check(program, false);
  const std::string text = readfile(dir + "/screens.txt");
  EXPECT_NE(text.find("END go\n\nDEFINE SCREEN bar\n   coordinates [0, 0, 100, 20]\nEND bar\n"), std::string::npos) << text;
  // A value equal to the type's default (silver) is not written; the help
  // event keeps its word.
  EXPECT_NE(text.find("   visible = no\n   WHEN Clicked DO go\n   WHEN help OPEN COMMANDWINDOW\n"
                      "   DEFINE pushbutton ok\n      coordinates [8, 8, 80, 24]\n      caption = \"O&K\"\n"
                      "      repeat = -5\n      datasource = k\n      WHEN DoubleClicked DO EXTERNAL \"ls -l\"\n"
                      "      WHEN Clicked CLOSE SCREEN\n   END ok\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("   windowtype = VALUEOF(k)\n"), std::string::npos) << text;
  // A flag that shares no other property's bytes is written on its own.
  EXPECT_NE(text.find("      WHEN RightClicked DO bar\n      lone = Yes\n   END plain\nEND main\n"), std::string::npos)
      << text;
}

// Folders and multicolumn list boxes, records of their own: their lines
// where they differ from the compiler's defaults, items and columns with
// their WHEN lists, compile back to the same records.
TEST_F(RoundTrip, FoldersAndColumnLists) {
  const std::string program = dir + "/pages.klv";
  std::ofstream(program)
      << 
         "variables\n"
         "  picks integer\n"
         "  sizes integer\n"
         "end\n"
         "define datatype color\n"
         "  black\n"
         "  silver\n"
         "end color\n"
         "define datatype yesno\n"
         "  no\n"
         "  yes\n"
         "end yesno\n"
         "define datatype alignment\n"
         "  left\n"
         "  center\n"
         "  right\n"
         "end alignment\n"
         "define dataset control\n"
         "end control\n"
         "define control dialog\n"
         "  define properties\n"
         "    kind datatype = bytevalue\n"
         "    spare datatype = longvalue(11)\n"
         "    last datatype = shortvalue\n"
         "    more datatype = bytevalue\n"
         "  end\n"
         "end dialog\n"
         "procedure go\n"
         "  picks = 1\n"
         "end\n"
         "define screen pagea\n"
         "  kind = 1\n"
         "end pagea\n"
         "define screen pages\n"
         "  define folders tabs\n"
         "    coordinates [0, 0, 100, 50]\n"
         "    visible = no\n"
         "    alignment = left\n"
         "    tabwidth = 40\n"
         "    tabheight = 12\n"
         "    autopaint = no\n"
         "    item \"&One\"\n"
         "      when clicked do pagea\n"
         "      when doubleclicked do go\n"
         "    item \"T&wo\"\n"
         "    item \"Three\"\n"
         "      when clicked do go\n"
         "  end\n"
         "  define multicolumnlistbox grid\n"
         "    coordinates [0, 60, 100, 40]\n"
         "    borderstyle = single\n"
         "    fontcolor = silver\n"
         "    horzscrollbar = no\n"
         "    taborder = 3\n"
         "    shortcutkey = \"&Grid\"\n"
         "    when clicked do go\n"
         "    selectionvector picks\n"
         "    column \"Name\"\n"
         "      columnwidth = 30\n"
         "      align = right\n"
         "      datasource sizes\n"
         "      whenheader clicked do go\n"
         "    column \"Size\"\n"
         "  end\n"
         "end pages\n"
         "end program entry go\n";
  check(program, false);
  const std::string text = readfile(dir + "/pages.txt");
  EXPECT_NE(text.find("      item \"&One\"\n         WHEN Clicked DO pagea\n         WHEN DoubleClicked DO go\n"
                      "      item \"T&wo\"\n      item \"Three\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("      column \"Name\"\n         columnwidth = 30\n         align = right\n"
                      "         datasource sizes\n         WHENHEADER Clicked DO go\n      column \"Size\"\n   END grid\n"),
            std::string::npos)
      << text;
}

// A pull-down: cascades within cascades, shortcuts behind a tab, WHEN
// clauses and flags, a cascade's flags after its end line; a screen names
// it as its menu.
TEST_F(RoundTrip, PullDowns) {
  const std::string program = dir + "/menus.klv";
  std::ofstream(program) << "variables\n"
         "  k integer\n"
         "end\n"
         "define dataset control\n"
         "end control\n"
         "define control dialog\n"
         "  define properties\n"
         "    kind datatype = bytevalue\n"
         "    menu datatype = menu\n"
         "    spare datatype = longvalue(11)\n"
         "    more datatype = bytevalue\n"
         "  end\n"
         "end dialog\n"
         "procedure go\n"
         "  k = 1\n"
         "end\n"
         "define pulldown bar\n"
         "  cascade \"&File\"\n"
         "    item \"&Search\\tCtrl+S\"\n"
         "      when clicked do go\n"
         "      checkmark = yes\n"
         "    item \"Plain\"\n"
         "      separator = yes\n"
         "      enabled = no\n"
         "    cascade \"More\"\n"
         "      item \"Deep\"\n"
         "        when clicked stop\n"
         "    end\n"
         "    separator = yes\n"
         "    enabled = no\n"
         "    item \"E&xit\\tAlt+F4\"\n"
         "      when clicked stop\n"
         "  end\n"
         "  item \"&Help\"\n"
         "    when clicked open commandwindow\n"
         "end bar\n"
         "define screen main\n"
         "  menu = bar\n"
         "end main\n"
         "end program entry go\n";
  check(program, false);
  const std::string text = readfile(dir + "/menus.txt");
  EXPECT_NE(text.find("      cascade \"More\"\n         item \"Deep\"\n            WHEN Clicked STOP\n      end\n"
                      "      separator = yes\n      enabled = no\n      item \"E&xit\\tAlt+F4\"\n"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("END bar\n"), text.find("DEFINE SCREEN main\n   menu = bar\nEND main\n")) << text;
}

// Declarations compile back to the same dictionary: a variable of the
// default type and one of each type word keep their type records where the
// source put them, and a value list is written as it was given (a ramp as
// its two ends), not as every value the data area holds.
TEST_F(RoundTrip, Dictionaries) {
  const std::string program = dir + "/decls.klv";
  std::ofstream(program) << "sets\n  s 5\nend\n"
                            "variables\n  plain\n  whole integer\n  r (s) = (35, 95)\n  one (s) = (2.5)\n"
                            "  n integer = (7)\n  all (s) integer = (1, 2, 3, 4, 5)\n  real2 real\nend\n"
                            "procedure main\n  plain = whole + 1\nend\nend program entry main\n";
  check(program, false, true);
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
