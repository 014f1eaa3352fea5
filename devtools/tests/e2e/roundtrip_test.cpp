// Compile, write and compile again: a program written by klvc
// --write-program, run in a fresh session whose OPEN SEGMENT and END
// PROGRAM lines make the second segment file, has the same data area, and
// is written as the same text byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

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

// A tool's exit status, run in the folder where (so that what a program
// prints while it is compiled, charts say, stays in the test's own
// folder), what it says going to the file said.
int runin(std::vector<std::string> args, const std::string& where, const std::string& said = "/dev/null") {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// The record of each screen, pull-down, interface and look, by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> screens(const std::string& kzb) {
  return loaded(kzb, [] {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (int32_t l = 0; curmodules && l < kModuleLevels; ++l) {
      if (!modulestate().level[l].loaded()) continue;
      for (int32_t head : {kHeadScreens, kHeadPulldowns, kHeadInterfaces, kHeadPrefs})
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
    check(std::vector<std::string>{program}, code, dictionary);
  }
  // Program files compiled together into one segment file named by the
  // last, with klvc's further arguments.
  void check(const std::vector<std::string>& sources, bool code, bool dictionary,
             const std::vector<std::string>& more = {}, bool data = true) {
    const std::string& program = sources.back();
    const std::string name = dir + "/" + std::filesystem::path(program).stem().string();
    std::vector<std::string> args = {klvc, "--segment", name + ".kzb"};
    args.insert(args.end(), sources.begin(), sources.end());
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--pak", pak});
    ASSERT_EQ(runin(args, dir), 0) << program;
    const std::string text = name + ".txt";
    ASSERT_EQ(runin({klvc, "--write-program", name + ".kzb", text, "--pak", pak}, dir), 0) << program;
    // The written OPEN SEGMENT line names TEXT.kzb; klvc's own file stays
    // unused.
    ASSERT_EQ(runin({klvc, "--segment", dir + "/unused.kzb", text, "--pak", pak}, dir), 0)
        << readfile(text);
    const std::string second = text + ".kzb";
    ASSERT_TRUE(std::filesystem::exists(second));
    const auto a = areas(name + ".kzb"), b = areas(second);
    EXPECT_EQ(screens(name + ".kzb"), screens(second)) << "screens of " << program;
    const std::string again = name + ".again";
    ASSERT_EQ(runin({klvc, "--write-program", second, again, "--pak", pak}, dir), 0);
    const std::string t1 = readfile(text), t2 = readfile(again);
    EXPECT_EQ(t1.substr(t1.find('\n')), t2.substr(t2.find('\n'))) << program;
    EXPECT_EQ(t1.find('\r'), std::string::npos);
    // The data areas are equal word for word, and the dictionaries where
    // asked (a program that runs statements while it is compiled keeps no
    // value list for what they set, which the written text then gives).
    // The code past its head is compared where no procedure ran while the
    // program was compiled: a run leaves the exit word of each ELSE part
    // record at 0 (grades.klv calls its procedure at the top level).
    if (data) EXPECT_EQ(a[2], b[2]) << "data area of " << program;
    else EXPECT_EQ(a[2].size(), b[2].size()) << "data area of " << program;
    if (dictionary) {
      ASSERT_EQ(a[1].size(), b[1].size()) << "dictionary of " << program << "\n" << t1;
      for (size_t i = 0; i < a[1].size(); ++i) ASSERT_EQ(a[1][i], b[1][i]) << "dictionary word " << i << "\n" << t1;
    }
    if (!code) return;
    ASSERT_EQ(a[0].size(), b[0].size()) << "code area of " << program;
    EXPECT_TRUE(std::equal(a[0].begin() + kCodeHead, a[0].end(), b[0].begin() + kCodeHead))
        << "code area of " << program;
  }
  // Statements in a procedure behind the declarations, compared code for
  // code and found in the written text as the cases say.
  struct Written {
    const char* statement;
    const char* written;
  };
  void procedure(const std::string& name, std::string program, const std::vector<Written>& cases) {
    program += "procedure " + name + "\n";
    for (const Written& c : cases) program += std::string("  ") + c.statement + "\n";
    program += "end\nend program entry " + name + "\n";
    const std::string file = dir + "/" + name + ".klv";
    std::ofstream(file) << program;
    check(file, true, true);
    const std::string text = readfile(dir + "/" + name + ".txt");
    for (const Written& c : cases)
      EXPECT_NE(text.find(std::string("   ") + c.written), std::string::npos) << c.written << text;
  }
};

// The application itself, built as the build builds it: its pictures,
// looks, interface, bank variables, procedures and screens, written by klvc
// --write-program, compile back to the same areas and records and are
// written again the same.
TEST_F(RoundTrip, TheApplication) {
  check({VENDRIKA_SOURCE_DIR "/app/pictures.klv", VENDRIKA_SOURCE_DIR "/app/vendrika.klv",
         VENDRIKA_SOURCE_DIR "/app/screens.klv"},
        true, true, {"--entry", "vendrika"});
}

TEST_F(RoundTrip, TheExamples) {
  // grades, totals and report run statements while they are compiled: the values
  // those leave are written as initial values, whose lists the dictionary
  // then keeps as well.
  for (const char* p : {"grades.klv", "totals.klv", "report.klv"})
    check(std::string(VENDRIKA_SOURCE_DIR "/app/examples/") + p, false);
  // records' statements leave the last record moved in each file's record
  // buffer, which is no declared value and is not written: the data areas
  // differ there only.
  check(std::vector<std::string>{VENDRIKA_SOURCE_DIR "/app/examples/records.klv"}, false, false, {}, false);
  check(VENDRIKA_SOURCE_DIR "/app/examples/visits.klv", true, true);
  for (const char* p : {"charts.klv", "stats.klv", "tables.klv"})
    check(std::string(VENDRIKA_SOURCE_DIR "/app/examples/") + p, true, true);
  // growth's clock and its tabulated times are set by statements run while
  // it is compiled; its procedure reads them through RATE, LEVEL and the
  // clock's names.
  check(VENDRIKA_SOURCE_DIR "/app/examples/growth.klv", false);
  // solve's call leaves its last iterate in the unknowns of the equation
  // procedure, which every call fills again: not kept, so the data areas
  // differ there only.
  check(std::vector<std::string>{VENDRIKA_SOURCE_DIR "/app/examples/solve.klv"}, true, false, {}, false);
}

// Charts in a procedure: every kind and every option, BY, format hints,
// item lists of a lone text and of several items (which read to the end of
// the line), GRID alone and with options behind it, empty lists, and
// markers and labels of texts, whole numbers and variables with subscripts.
TEST_F(RoundTrip, Charts) {
  const std::vector<Written> cases = {
      {"plot line (sales) title 'Sales' xtitle 'Month' ytitle 'Amount' grid 3",
       "PLOT LINE (sales) TITLE \"Sales\" XTITLE \"Month\" YTITLE \"Amount\" GRID 3\n"},
      {"plot lines (sales, costs:8:2) by kind title ('Sales of ', cap)",
       "PLOT LINES (sales, costs:8:2) BY kind TITLE (\"Sales of \",cap)\n"},
      {"plot markers (sales, costs) markers ('o', 2, cap, -3) labels ('A', num, both(2,3)) grid (2.5) note",
       "PLOT MARKERS (sales, costs) MARKERS (\"o\", 2, cap, -3) LABELS (\"A\", num, both(2,3)) GRID (2.5) NOTE\n"},
      {"plot bars (both) by kind legend ('Profit', sales) vscale (-1.5, 10, 4) xtitle \"It's\"",
       "PLOT BARS (both) BY kind LEGEND (\"Profit\", sales) VSCALE (-1.5, 10, 4) XTITLE \"It's\"\n"},
      {"plot stacked (both) xscale (0, 1) ytitle (cap:6)", "PLOT STACKED (both) XSCALE (0, 1) YTITLE (cap:6)\n"},
      {"plot scatter (sales, costs) grid 0.125 ", "PLOT SCATTER (sales, costs) GRID 0.125\n"},
      {"plot sparse (sales) note title num", "PLOT SPARSE (sales) NOTE TITLE (num)\n"},
      {"plot pie (costs:5:1) markers () labels () legend () vscale ()",
       "PLOT PIE (costs:5:1) MARKERS () LABELS () LEGEND () VSCALE ()\n"},
  };
  procedure("charts", "sets\n  mon 4\n  kind 2\nend\nvariables\n  sales (mon) real\n  costs (mon) real\n"
                      "  both (kind, mon) real\n  cap text 8\n  num integer\nend\n",
            cases);
}

// Tables given in the statement and defined by name: each mode, variable
// rows with format words, texts and empty rows, empty dimensions, widths
// and titles of a lone text and of several items; SHOW with its own title.
TEST_F(RoundTrip, TablesOfRows) {
  const std::vector<Written> cases = {
      {"write table over (mon) rows (sales, 'Costs', *, costs:8:2)",
       "WRITE TABLE OVER (mon) ROWS (sales, \"Costs\", *, costs:8:2)\n"},
      {"browse over (mon, kind) rows (both) title 'Both' widths (12, 9.5)",
       "BROWSE OVER (mon, kind) ROWS (both) WIDTHS (12, 9.5) TITLE \"Both\"\n"},
      {"write table over (*) rows ('', sales) column title ('Sales of ', cap)",
       "WRITE TABLE OVER (*) ROWS (\" \", sales) COLUMN TITLE (\"Sales of \",cap)\n"},
      {"browse over () rows (num) value", "WRITE TABLE OVER () ROWS (num) VALUE\n"},
      {"show sums", "SHOW sums\n"},
      // The settings a printed table is written under.
      {"select heading=on, pfn 52", "SELECT HEADING=ON, PFN 52\n"},
      {"show sums browse title 'Sums'", "SHOW sums BROWSE TITLE \"Sums\"\n"},
      {"show each column title ('Sales of ', cap)", "SHOW each COLUMN TITLE (\"Sales of \",cap)\n"},
  };
  procedure("tables", "sets\n  mon 4\n  kind 2\nend\nvariables\n  sales (mon) real\n  costs (mon) real\n"
                      "  both (kind, mon) real\n  cap text 8\n  num integer\nend\n"
                      "define table\n  sums (mon) rows (sales, 'Costs', *, costs:8:2) widths (9, 8)\n"
                      "  each (mon, kind) rows (both) title ('Both ', cap)\nend\n",
            cases);
  const std::string text = readfile(dir + "/tables.txt");
  EXPECT_NE(text.find("DEFINE TABLE\n   sums (mon) ROWS (sales, \"Costs\", *, costs:8:2) WIDTHS (9, 8)\n"
                      "   each (mon, kind) ROWS (both) TITLE (\"Both \",cap)\nEND\n"),
            std::string::npos)
      << text;
}

// The record statements in a procedure: SELECT by a whole number, a text,
// a variable and a subscripted element; WRITE and READ with and without an
// item list of variables, elements, texts, formats and line breaks; CLEAR.
// The record variables are written in their files' blocks.
TEST_F(RoundTrip, RecordStatements) {
  const std::vector<Written> cases = {
      {"select direct, 2", "SELECT direct, 2\n"},
      {"select keyed, 'ab'", "SELECT keyed, \"ab\"\n"},
      {"select keyed, key", "SELECT keyed, key\n"},
      {"select direct, all(3)", "SELECT direct, all(3)\n"},
      {"write direct", "WRITE direct\n"},
      {"read keyed", "READ keyed\n"},
      {"write lines (n, m)", "WRITE lines (n,m)\n"},
      {"write lines ('Item', n:3, all(2):6:2, /, m)", "WRITE lines (\"Item\",n:3,all(2):6:2,/,m)\n"},
      {"read lines (n, all(4))", "READ lines (n,all(4))\n"},
      {"clear lines", "CLEAR lines\n"},
  };
  procedure("files",
            "files\n  direct \"d.dat\" direct (8)\n  keyed \"k.dba\" keyed (8, 4, 4)\n"
            "  lines \"l.txt\" text\nend\nsets\n  s 5\nend\n"
            "variables direct\n  part integer\n  price integer\nend\n"
            "variables keyed\n  key integer\n  value integer\nend\n"
            "variables\n  n integer\n  m integer\n  all (s) integer\nend\n",
            cases);
  // The record variables stand in their files' blocks, without values.
  const std::string text = readfile(dir + "/files.txt");
  EXPECT_NE(text.find("DEFINE VARIABLE direct\n   part INTEGER\n   price INTEGER\nEND\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   keyed \"k.dba\" KEYED (8, 4, 4)\n"), std::string::npos) << text;
}

// COPY in every form the compiler takes: name lists with catalogue
// numbers and ranges (a leading range mark too), exclusion lists (an empty
// one keeps its count word, an empty name list does not), a target file or
// set, and the form and DATA words; among the file definitions an
// external source.
TEST_F(RoundTrip, CopyStatementsAndExternalFiles) {
  const std::vector<Written> cases = {
      {"copy shop", "COPY shop\n"},
      {"copy shop ()", "COPY shop\n"},
      {"copy shop (sales, 12, 20-23) except (21) into list, data",
       "COPY shop (sales, 12, 20-23) INTO list EXCEPT (21), DATA\n"},
      {"copy shop (-5, 14-12, region)", "COPY shop (-5, 14-12, region)\n"},
      {"copy shop except ()", "COPY shop EXCEPT ()\n"},
      {"copy shop into other, file", "COPY shop INTO other, FILE\n"},
      {"copy shop, list", "COPY shop, LIST\n"},
      {"copy shop (month) into list, values", "COPY shop (month) INTO list, VALUES\n"},
      {"copy shop except (11-14), data, list", "COPY shop EXCEPT (11-14), LIST, DATA\n"},
      {"copy shop, import", "COPY shop, IMPORT\n"},
      {"copy shop (region) except (month) into s, import data",
       "COPY shop (region) INTO s EXCEPT (month), IMPORT, DATA\n"},
  };
  procedure("copies",
            "files\n  shop \"shop.dba\"\n  other \"other.dba\"\n  list \"list.txt\" text\n"
            "  feed \"feed.src\" external\n  raw \"raw.dba\" bank\nend\n"
            "sets\n  s 5\nend\n",
            cases);
  // An external source and a bank named as one are file definitions too.
  const std::string text = readfile(dir + "/copies.txt");
  EXPECT_NE(text.find("   feed \"feed.src\" EXTERNAL\n   raw \"raw.dba\"\nEND\n"), std::string::npos) << text;
}

// A set's TIME, ROW, COLUMN and KEY relations, set by SELECT lines as the
// program is compiled, are written as those lines behind the declarations;
// in a procedure they are SELECT options among others (TIME a statement of
// its own).
TEST_F(RoundTrip, SetRelations) {
  const std::vector<Written> cases = {
      {"select time s by v", "SELECT TIME s BY v\n"},
      {"select row s = lab, comma = on", "SELECT ROW s = lab, COMMA=ON\n"},
      {"select key k = w", "SELECT KEY k = w\n"},
      {"select comma = off, column s = v", "SELECT COMMA=OFF, COLUMN s = v\n"},
  };
  procedure("related",
            "sets\n  s 3\n  k 2\nend\nvariables\n  v (s) = (1, 2, 3)\n  lab (s) text 8\n  w (k)\nend\n"
            "select time s by v\nselect row s = lab\nselect column k = w, key s = v\n",
            cases);
  const std::string text = readfile(dir + "/related.txt");
  EXPECT_NE(text.find("END\n\nSELECT TIME s BY v\nSELECT ROW s = lab\nSELECT KEY s = v\nSELECT COLUMN k = w\n\n"),
            std::string::npos)
      << text;
}

// Interfaces: operations with and without descriptions, statement
// definitions with phrases, where:, emissions: (with a condition) and
// errors:, both shapes; statements calling the family are written as the
// statement that emits the call. An interface without statements still
// writes both shapes.
TEST_F(RoundTrip, Interfaces) {
  const std::string program = dir + "/gadgets.klv";
  std::ofstream(program) << "variables\n  w integer\nend\n"
                            "define interface gadget\n  define operations screens\n    closescreen\n"
                            "    enablecontrol \"Enable a control\"\n    enablescreen\n    screenwindow\n  end\n"
                            "  define statements\n"
                            "    \"shut\" \"gadget\" s.\n    where:\n    s := string\n    emissions:\n"
                            "    emit (s, family(0))\n    end\n"
                            "    \"probe\" \"gadget\" s \"into\" v.\n    where:\n    s := string\n    v := nameof integer\n"
                            "    emissions:\n    emit (s, v, family(3))\n    errors:\n    s (1 2) \"no such screen\"\n    end\n"
                            "    \"toggle\" \"gadget\" s [ \"on\" | \"off\" ] .\n    emissions:\n"
                            "    if (s) emit (s, byte(1), family(2))\n    else\n    emit (7L, -2, family(2))\n    endif\n    end\n"
                            "  end\n"
                            "  define shape glimmoral\n    enablecontrol 1 \"enable %1_\"\n  end\n"
                            "  define shape c\n    enablecontrol 1 \"enable(%1_);\"\n    screenwindow 2\n  end\n"
                            "end gadget\n"
                            "define interface bare\n  define operations files\n    first\n  end\nend bare\n"
                            "procedure main\n  shut gadget \"main\"\n  probe gadget \"main\" into w\nend\n"
                            "end program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/gadgets.txt");
  EXPECT_NE(text.find("DEFINE INTERFACE gadget\n   DEFINE OPERATIONS screens\n      CLOSESCREEN\n"
                      "      ENABLECONTROL  \"Enable a control\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("   \"PROBE\" \"GADGET\" s \"INTO\" v .\n      Where:\n         s := string\n"
                      "         v := nameof integer\n      Emissions:\n         emit (s, v, family(3))\n"
                      "      Errors:\n         s (1 2) \"no such screen\"\n      End\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("   DEFINE SHAPE Glimmoral\n      ENABLECONTROL 1 \"enable %1_\"\n   END Glimmoral\n"
                      "   DEFINE SHAPE C\n      ENABLECONTROL 1 \"enable(%1_);\"\n      SCREENWINDOW 2\n   END C\n"
                      "END gadget\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("DEFINE INTERFACE bare\n   DEFINE OPERATIONS files\n      FIRST\n   END OPERATIONS\n"
                      "   DEFINE SHAPE Glimmoral\n   END Glimmoral\n   DEFINE SHAPE C\n   END C\nEND bare\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("   shut gadget \"main\"\n   probe gadget \"main\" into w\n"), std::string::npos) << text;
}

// The search statements and pause call their families with a different
// number of operands each; a left-out giving, pages, from or with clause
// pushes 0 or the empty text and is written left out again.
TEST_F(RoundTrip, FamilyCalls) {
  const std::string program = dir + "/search.klv";
  const std::string body =
      "   load specification \"demo.spc\" into spec\n"
      "   free specification spec\n"
      "   free specification spec giving st\n"
      "   get specification queries of spec into t\n"
      "   get specification engines of spec into t\n"
      "   get specification domains of spec into t\n"
      "   get specification terms of spec into t\n"
      "   get specification excludes of spec into t\n"
      "   get specification weights of spec into t\n"
      "   get specification limits of spec into t\n"
      "   get specification settings of spec into t\n"
      "   get specification strings of spec into t\n"
      "   get number \"MaxPages\" of t into n\n"
      "   set number \"Threshold\" of t to n + 1 giving st\n"
      "   set text \"DatabaseName\" of t to \"r.dba\"\n"
      "   save specification spec as \"r.spc\" giving st\n"
      "   launch search \"demo.spc\" into p\n"
      "   launch search \"demo.spc\" pages n * 2 into p\n"
      "   check search p into n\n"
      "   pause 100\n"
      "   stop search p\n"
      "   prepare results \"r\" for \"demo\"\n"
      "   rank \"demo\" into \"r\" giving st\n"
      "   get ranking count \"kept\" into n\n"
      "   compute scores\n"
      "   compute scores giving st\n"
      "   open results page \"r.htm\" into p\n"
      "   open results page \"r.htm\" from \"r\" into p\n"
      "   add result \"a.htm\" title \"A\" score 7 to p giving st\n"
      "   add best results 10 from \"r\" to p\n"
      "   close results page p with \"end\" giving st\n"
      "   close results page p\n"
      "   open browser \"r.htm\"\n"
      "   close window\n";
  std::ofstream(program) << "variables\n  spec integer\n  t integer\n  n integer\n  p integer\n  st integer\nend\n"
                            "procedure main\n" << body << "end\nend program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/search.txt");
  EXPECT_NE(text.find("DEFINE PROCEDURE main\n" + body + "END main\n"), std::string::npos) << text;
}

// Statements over whole variables and over the member a DO runs over are
// written as they were typed: the loops and element references the
// compiler made stay implied, and a text stored in a shorter one is cut
// by the store, not by the written text; a computed subscript is written
// without its check; OPEN STREAM, SORT and SELECT IF name their sets and
// variables.
TEST_F(RoundTrip, WholeVariablesAndSetMembers) {
  const std::string program = dir + "/rows.klv";
  const std::string body = "   select u *\n"
                           "   k = 0\n"
                           "   names(1) = \"Meadow\"\n"
                           "   marks = \"0\"\n"
                           "   DO u\n"
                           "      k = k + 1\n"
                           "      b = 0\n"
                           "      DO IF k <= 4\n"
                           "         b = f\n"
                           "         bt = tt\n"
                           "         DO IF bt = \" \"\n"
                           "            bt = \"none\"\n"
                           "         END DO IF\n"
                           "      END DO IF\n"
                           "   END DO\n"
                           "   OPEN STREAM (names) INTO k\n"
                           "   SORT u BY b DESCENDING\n"
                           "   SORT u BY f\n"
                           "   SELECT u IF b > 0\n"
                           "   names(k) = \"x\"\n"
                           "   k = f(k + 1)\n"
                           "   k = sum(u) (b(u))\n";
  std::ofstream(program) << "sets\n  u 10\n  e 3\nend\n"
                            "variables\n  k integer\n  f (u) integer\n  b (u) integer\n  tt (u) text 64\n"
                            "  bt (u) text 8\n  names (e) text 8\n  marks (e) text 1\nend\n"
                            "procedure main\n" + body + "end\nend program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/rows.txt");
  EXPECT_NE(text.find("DEFINE PROCEDURE main\n" + body + "END main\n"), std::string::npos) << text;
}

// Variables kept in a data bank stand in a block naming it, and are read
// by their bare names; WRITE takes iteration groups over sets and set
// labels: the program compiles back to the same code, dictionary and data.
TEST_F(RoundTrip, BankVariables) {
  const std::string program = dir + "/bank.klv";
  const std::string decl = "DEFINE FILE\n   db \"rows.dba\"\n   notes \"notes.txt\" TEXT\nEND\n\n"
                           "DEFINE SET\n   u(10)\nEND\n\n"
                           "DEFINE VARIABLE db\n   fs(u) INTEGER\n   tt(u), TYPE=String(8)\n"
                           "   tl(u), TYPE=String(64)\n   dc INTEGER\nEND\n\n"
                           "DEFINE VARIABLE\n   k INTEGER\n   b(u) INTEGER\n   bt(u), TYPE=String(8)\nEND\n\n";
  const std::string body = "   k = dc\n"
                           "   DO u\n"
                           "      DO IF k <= dc\n"
                           "         b = fs\n"
                           "         bt = tt\n"
                           "         DO IF bt = \" \"\n"
                           "            bt = tl\n"
                           "         END DO IF\n"
                           "      END DO IF\n"
                           "   END DO\n"
                           "   WRITE(\"Best\",\\48,\"Score\",(u)(/,bt:-44,b:8))\n"
                           "   WRITE(u,bt(2),(u)(/,fs:6))\n";
  std::ofstream(program) << "files\n  db 'rows.dba'\n  notes 'notes.txt' text\nend\nsets db\n  u 10\nend\n"
                            "variables db\n  fs (u) integer\n  tt (u) text 8\n  tl (u) text 64\n  dc integer\nend\n"
                            "variables\n  k integer\n  b (u) integer\n  bt (u) text 8\nend\n"
                            "procedure main\n" + body + "end\nend program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/bank.txt");
  EXPECT_NE(text.find(decl), std::string::npos) << text;
  EXPECT_NE(text.find("DEFINE PROCEDURE main\n" + body + "END main\n"), std::string::npos) << text;
}

// Parameters are written in the procedure's header, the own variables the
// header cannot declare (a type word, a text, a value) in a LOCAL block; an
// equation procedure is its header and one equation a line. Nothing runs
// while the program is compiled, so code, dictionary and data compare whole.
TEST_F(RoundTrip, ParametersAndEquationProcedures) {
  const std::string program = dir + "/roots.klv";
  std::ofstream(program) << "sets\n  k 2\nend\nvariables\n  x (k) = (1, 2)\n  g integer\nend\n"
                            "procedure roots (u (k)) equations\n  u(1) + u(2) - 3\n\n  u(1) - u(2) * 2.5 + 1\nend\n"
                            "procedure f (a, m (k), n integer, r real)\n  local\n    t integer\n    q\n"
                            "    z text 8\n    w = (4)\n  end\n  g = n + 1\nend\n"
                            "procedure main\n  f\n  g = 2\nend\nend program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/roots.txt");
  EXPECT_NE(text.find("DEFINE PROCEDURE roots (u(k)) EQUATIONS\n   u(1) + u(2) - 3\n   u(1) - u(2) * 2.5 + 1\n"
                      "END roots\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("DEFINE PROCEDURE f (a, m(k), n INTEGER, r)\n   LOCAL\n      t INTEGER\n      q\n"
                      "      z, TYPE=String(8)\n      w = (4)\n   END\n   g = n + 1\nEND f\n"),
            std::string::npos)
      << text;
}

// DIALOG, MENU TEXT and MENU VIEW inside a procedure: the text's lines are
// written back as typed, from the first column (leading blanks, runs of
// blanks and an empty line are the text's own), up to the closing line.
TEST_F(RoundTrip, MenuTextStatements) {
  const std::string program = dir + "/texts.klv";
  const std::string body = "   DIALOG \"help.tut\"\n"
                           "   MENU TEXT\nHello      there\n    indented\n\nendtext in lower case\n Endtext\nEndtext\n"
                           "   MENU VIEW\nsize 1\nEndtext\n"
                           "   c = 1\n";
  std::ofstream(program) << "variables\n  c\nend\nprocedure main\n" << body << "end\nend program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/texts.txt");
  EXPECT_NE(text.find("DEFINE PROCEDURE main\n" + body + "END main\n"), std::string::npos) << text;
}

// The menus example, its statements moved into a procedure so that they
// are kept as code rather than run while it is compiled: its window
// series, its menus and its files stay definitions. Its library is a file
// the compile would write, and its key-script lines and the replies typed
// after a statement that asks answer a run: all are left out. Whatever
// statements the example holds, each line lands by its first words alone.
TEST_F(RoundTrip, TheMenusExample) {
  std::ifstream in(VENDRIKA_SOURCE_DIR "/app/examples/menus.klv");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_FALSE(lines.empty());
  auto trimmed = [](const std::string& l) {
    const size_t a = l.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : l.substr(a, l.find_last_not_of(' ') - a + 1);
  };
  std::string top, body;
  size_t i = 0;
  // Lines from i up to and with the first for which last holds.
  auto take = [&](std::string* to, auto last) {
    for (; i < lines.size(); ++i) {
      if (to) *to += lines[i] + "\n";
      if (last(lines[i])) {
        ++i;
        return;
      }
    }
  };
  auto isend = [&](const std::string& l) { return trimmed(l) == "end"; };
  auto isendtext = [](const std::string& l) { return l == "Endtext"; };
  auto starts = [](const std::string& t, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return t.rfind(w, 0) == 0; });
  };
  // Behind a statement that asks, a reply is a line of one word or number.
  bool replies = false;
  while (i < lines.size()) {
    const std::string t = trimmed(lines[i]);
    if (replies && !t.empty() && t[0] != '*' && t.find(' ') == std::string::npos) {
      ++i;
      continue;
    }
    replies = starts(t, {"menu fill", "menu edit", "select data"});
    if (t.empty() || t[0] == '*' || lines[i][0] == '#') {
      ++i;
    } else if (t == "variables" || t == "sets" || t == "files" || t.rfind("menu windows", 0) == 0) {
      take(&top, isend);
    } else if (t.rfind("menu library", 0) == 0) {
      take(nullptr, isend);
    } else if (t.rfind("menu define", 0) == 0) {
      if (t.find(" popup ") != std::string::npos) take(&top, isend);
      else take(&top, isendtext);
    } else if (starts(t, {"menu text", "menu view", "menu write"})) {
      take(&body, isendtext);
    } else {
      body += lines[i++] + "\n";
    }
  }
  const std::string program = dir + "/menus.klv";
  std::ofstream(program) << top << "procedure main\n" << body << "end\nend program entry main\n";
  check(program, true, true);
}

// Menus of every form: windows with and without frames, colours with
// bright and blink, a pop-up pair; a menu without windows, its prompt and
// justification, fields of all three markers; a menu whose submenus are
// defined in another order than they are named, with hot keys, help and
// actions. Submenus keep no names, so they are written under names of the
// writer's own.
TEST_F(RoundTrip, MenuDefinitions) {
  const std::string program = dir + "/forms.klv";
  const std::string defs =
      "MENU WINDOWS\n"
      "   plain (0, 0, 79, 24 white/black none/white/black white/navy green/black red/black)\n"
      "   boxed (5, 3, 40, 9 yellow/navy/bright/blink header/double/red/black white/navy green/black red/black) popup\n"
      "   notes (5, 12, 40, 14 black/white full/heavy/white/black white/navy green/black red/black)\n"
      "END\n\n"
      "MENU DEFINE pick prompt = off justify = right\n"
      "Name: @@@@@@   Size: ~~~   \\Go\\\n"
      "   second line      with a run\n"
      "Endtext\n\n"
      "MENU DEFINE tree popup boxed notes\n"
      " \\One\\  \\Two\\  \\Three\\\n"
      "Endtext\n"
      "field 1 select = \"\\\" help = 4 action = sm2\n"
      "The first\n"
      "Endtext\n"
      "field 2 select = '\"' action = sm3\n"
      "Endtext\n"
      "field 3 action = 7\n"
      "Endtext\n"
      "menu sm3\n"
      " \\Deep\\\n"
      "Endtext\n"
      "field 1 action = 9\n"
      "Endtext\n"
      "menu sm2\n"
      " \\Near\\\n"
      "Endtext\n"
      "end\n";
  std::ofstream(program) << "variables\n  c\nend\n"
                         << "menu windows\n"
                            "  plain (0, 0, 79, 24 white none/white white/navy)\n"
                            "  boxed (5, 3, 40, 9 yellow/navy/bright/blink header/double/red) popup\n"
                            "  notes (5, 12, 40, 14 black/white full/heavy)\n"
                            "end\n"
                            "menu define pick prompt = off justify = right\n"
                            "Name: @@@@@@   Size: ~~~   \\Go\\\n"
                            "   second line      with a run\n"
                            "Endtext\n"
                            "menu define tree popup boxed notes\n"
                            " \\One\\  \\Two\\  \\Three\\\n"
                            "Endtext\n"
                            "field 1 select = \\ help = 4 action = lower\n"
                            "The first\n"
                            "Endtext\n"
                            "field 2 select = '\"' action = upper\n"
                            "Endtext\n"
                            "field 3 action = 7\n"
                            "Endtext\n"
                            "menu upper\n"
                            " \\Deep\\\n"
                            "Endtext\n"
                            "field 1 action = 9\n"
                            "Endtext\n"
                            "menu lower\n"
                            " \\Near\\\n"
                            "Endtext\n"
                            "end\n"
                            "procedure main\n  menu choose tree c\nend\nend program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/forms.txt");
  EXPECT_NE(text.find(defs), std::string::npos) << text;
}

// The statements that run menus and lists, in a procedure: operands of
// every kind (whole variables with and without dimensions, decimals,
// numbers given bare, texts in either quote, "-"), options in the order
// given; and menus kept as typed, whose leading blanks and runs are their
// own, one of them with pop-up windows, item descriptions and a submenu.
TEST_F(RoundTrip, MenuStatements) {
  const std::vector<Written> cases = {
      {"menu fill form width, price:2", "MENU FILL form width, price:2\n"},
      {"menu edit form width price:0", "MENU EDIT form width, price:0\n"},
      {"menu show form", "MENU SHOW form\n"},
      {"menu show form row, stock, price", "MENU SHOW form row, stock, price\n"},
      {"menu choose bar stock", "MENU CHOOSE bar stock\n"},
      {"menu choose pop n", "MENU CHOOSE pop n\n"},
      {"write menu form 40, -, 'a, b', price:1", "WRITE MENU form 40, -, 'a, b', price:1\n"},
      {"write menu form 1.50, \"it's\", '\"q\"', 007, 1., stock", "WRITE MENU form 1.50, \"it's\", '\"q\"', 007, '1.', stock\n"},
      {"write menu form", "WRITE MENU form\n"},
      {"subsystem bar item = 2", "SUBSYSTEM bar ITEM = 2\n"},
      {"subsystem bar item = n text = label", "SUBSYSTEM bar ITEM = n TEXT = label\n"},
      {"subsystem bar text = '12' item = 3", "SUBSYSTEM bar TEXT = '12' ITEM = 3\n"},
      {"select data size, stock", "SELECT DATA size, stock\n"},
      {"pick elements size view", "PICK ELEMENTS size\n"},
      {"pick elements colour choose", "PICK ELEMENTS colour CHOOSE\n"},
      {"pick elements size mark", "PICK ELEMENTS size MARK\n"},
      {"pick elements size all", "PICK ELEMENTS size ALL\n"},
      {"pick elements size screen", "PICK ELEMENTS size SCREEN\n"},
      {"pick names", "PICK NAMES\n"},
      {"pick names width, price, row", "PICK NAMES width, price, row\n"},
      {"pick names sets", "PICK NAMES SETS\n"},
      {"pick alias n from width, price", "PICK ALIAS n FROM width, price\n"},
      {"menu write notes\nline one\n   two    spaced\nEndtext", "MENU WRITE notes\nline one\n   two    spaced\nEndtext\n"},
      {"view file 'notes.txt'", "view file \"notes.txt\"\n"},
  };
  const std::string bar = "MENU DEFINE bar variable\n   \\Cut  \\ \\Copy \\   \\Paste\\\n second   line\nEndtext\n";
  procedure("menus",
            "sets\n  size 4\n  colour 3\nend\n"
            "variables\n  width = (20)\n  price\n  label text 8\n  n integer\n  stock (size, colour)\n"
            "  row (size)\nend\n"
            "files\n  notes \"notes.txt\" text\nend\n"
            "menu define form\n Width  @@@@@   Price ~~~~~~\n Name \\    \\   Open \\tail\nEndtext\n"
            "menu define bar variable\n   \\Cut  \\ \\Copy \\   \\Paste\\\n second   line\nEndtext\n"
            "menu windows\n  w1 (2, 2, 36, 4 white/blue full)\n  w2 (2, 7, 36, 7)\nend\n"
            "menu define pop popup w1 w2 variable\n \\One\\  \\Two\\\nEndtext\n"
            "field 1 action = 3\n   indented    help\nEndtext\nfield 2 action = sub\nEndtext\n"
            "menu sub\n  \\Deep\\\nEndtext\nfield 1 action = 4\nEndtext\nend\n",
            cases);
  const std::string text = readfile(dir + "/menus.txt");
  EXPECT_NE(text.find(bar), std::string::npos) << text;
  EXPECT_NE(text.find("MENU DEFINE pop variable popup w1 w2\n \\One\\  \\Two\\\nEndtext\n"
                      "field 1 action = 3\n   indented    help\nEndtext\n"),
            std::string::npos)
      << text;
}

// A menu kept as typed whose line cannot be written so as to read back
// the same (a field at the end of the line, closed by none: written with
// its closing backslash, it would be read one blank longer) stops the
// write with a message, never writing a menu that compiles otherwise.
TEST_F(RoundTrip, AMenuThatCannotBeWrittenStopsTheWrite) {
  const std::string program = dir + "/open.klv";
  std::ofstream(program) << "menu define open variable\n Name \\tail\nEndtext\n"
                            "procedure main\n  menu show open\nend\nend program entry main\n";
  ASSERT_EQ(runin({klvc, "--segment", dir + "/open.kzb", program, "--pak", pak}, dir), 0);
  const std::string said = dir + "/said.txt";
  EXPECT_NE(runin({klvc, "--write-program", dir + "/open.kzb", dir + "/open.txt", "--pak", pak}, dir, said), 0);
  EXPECT_NE(readfile(said).find("537"), std::string::npos) << readfile(said);
  EXPECT_EQ(readfile(dir + "/open.txt").find("MENU DEFINE open"), std::string::npos) << readfile(dir + "/open.txt");
}

// The simulation clock inside a procedure: TIME with numbers and whole-
// number variables, RATE and LEVEL over tables whose times SELECT TIME
// gave, the clock's own names read, and RETURN.
TEST_F(RoundTrip, TheClock) {
  const std::string program = dir + "/clock.klv";
  const std::string body = "   TIME(1, 0, 10)\n   TIME(n, 2, last)\n   RATE (gain) INTO v\n   LEVEL (gain) INTO v\n"
                           "   v = DT + TIME + TSTART + TEND\n   RETURN\n";
  std::ofstream(program) << "sets\n  p 3\nend\nvariables\n  at (p) = (0, 5, 10)\n  gain (p) = (1, 2, 3)\n"
                            "  n integer = (1)\n  last integer = (9)\n  v\nend\nselect time p by at\n"
                            "procedure main\n" << body << "end\nend program entry main\n";
  check(program, true, true);
  const std::string text = readfile(dir + "/clock.txt");
  EXPECT_NE(text.find("SELECT TIME p BY at\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DEFINE PROCEDURE main\n" + body + "END main\n"), std::string::npos) << text;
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

// Data types, bitmaps, datasets and looks are written before the
// procedures, in the order they were defined, and compile back: the data area holds the same
// initial values and the text written again is the same.
TEST_F(RoundTrip, ResourcesBeforeProcedures) {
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
                            "define datatype alignment\n  left\n  center\nend alignment\n"
                            "define preferences windowsnt\n  gridx = 8\n  titleheight = 18\n"
                            "  captionalign = center\n  systembox [dot, wide]\nend windowsnt\n"
                            "procedure main\n  k = k + 1\nend\nend program entry main\n";
  check(program, false);
  const std::string text = readfile(dir + "/shapes.txt");
  EXPECT_NE(text.find("DEFINE DATATYPE shade\n   light\n   Dark\nEND shade\n\nDEFINE DATASET gauge\n"), std::string::npos)
      << text;
  EXPECT_LT(text.find("END dial\n"), text.find("DEFINE PROCEDURE main"));
  // A look: the settings that are not zero, values by name.
  EXPECT_NE(text.find("DEFINE PREFERENCES windowsnt\n   gridx = 8\n   captionalign = center\n   systembox [dot, wide]\n"
                      "   titleheight = 18\nEND windowsnt\n"),
            std::string::npos)
      << text;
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

// One control of every kind a control type may give, each with a value of
// every property kind that has a written form, and the folders and
// multicolumn list boxes of their own records: the screen compiles back to
// the same record.
TEST_F(RoundTrip, EveryKindOfControl) {
  const std::string program = dir + "/kinds.klv";
  std::ostringstream text;
  text << "variables\n  k integer\n  pick integer\nend\n"
          "define datatype color\n  black\n  silver\n  grey\nend color\n"
          "define datatype yesno\n  no\n  yes\nend yesno\n"
          "define datatype alignment\n  left\n  center\n  right\nend alignment\n"
          "define bitmap dot\n  PictureSize [1, 1]\n  PictureImage =\n  0\nend dot\n"
          "define dataset control\nend control\n"
          "define control dialog\n  define properties\n    kind datatype = bytevalue\n"
          "    coordinates datatype = shortvalue(4)\n    caption datatype = text\n"
          "    spare datatype = longvalue(9)\n    more datatype = bytevalue\n  end\nend dialog\n"
          "procedure go\n  k = k + 1\nend\n";
  const std::vector<int> kinds = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21};
  for (int kind : kinds)
    text << "define control c" << kind << "\n  define properties\n    kind datatype = bytevalue initialvalue = " << kind
         << "\n    coordinates datatype = shortvalue(4)\n    fill datatype = color initialvalue = silver\n"
            "    caption datatype = underlinedtext\n    tip datatype = text\n    count datatype = longvalue\n"
            "    picture datatype = bitmap\n    source datatype = variable\n    flags datatype = shortvalue\n"
            "    shown datatype = binaryflag(3) baseproperty = flags\n    when datatype = executable\n"
            "  end\nend c"
         << kind << "\n";
  text << "define screen main\n  caption = \"All\"\n  coordinates [0, 0, 400, 300]\n";
  for (int kind : kinds)
    text << "  define c" << kind << " x" << kind << "\n    coordinates [" << kind << ", " << 2 * kind
         << ", 40, 12]\n    fill = grey\n    caption = \"&K" << kind << "\"\n    tip = \"kind " << kind
         << "\"\n    count = " << -kind * 1000 << "\n    picture = dot\n    source = k\n    flags = " << kind
         << "\n    when clicked do go\n  end\n";
  text << "  define folders tabs\n    coordinates [0, 200, 100, 50]\n    item \"One\"\n    item \"Two\"\n  end\n"
          "  define multicolumnlistbox grid\n    coordinates [100, 200, 100, 50]\n    selectionvector pick\n"
          "    column \"Name\"\n  end\n"
          "end main\nend program entry go\n";
  std::ofstream(program) << text.str();
  check(program, false);
  const std::string written = readfile(dir + "/kinds.txt");
  EXPECT_NE(written.find("   DEFINE c20 x20\n      coordinates [20, 40, 40, 12]\n      fill = grey\n"
                         "      caption = \"&K20\"\n      tip = \"kind 20\"\n      count = -20000\n"
                         "      picture = dot\n      source = k\n"),
            std::string::npos)
      << written;
}

// A check box (kind 7) showing a picture and no caption has no Caption
// line; one given both keeps both, since leaving its caption out would
// lose it.
TEST_F(RoundTrip, CheckBoxWithAPicture) {
  const std::string program = dir + "/boxes.klv";
  std::ofstream(program) << "variables\n  k integer\nend\n"
                            "define bitmap tick\n  PictureSize [1, 1]\n  PictureImage =\n  0\nend tick\n"
                            "define dataset control\nend control\n"
                            "define control dialog\n  define properties\n    kind datatype = bytevalue\n"
                            "    coordinates datatype = shortvalue(4)\n    when datatype = executable\n    spare datatype = longvalue(9)\n"
                            "    more datatype = bytevalue\n  end\nend dialog\n"
                            "define control tickbox\n  define properties\n    kind datatype = bytevalue initialvalue = 7\n"
                            "    coordinates datatype = shortvalue(4)\n    caption datatype = underlinedtext\n"
                            "    picture datatype = bitmap\n    datasource datatype = variable\n  end\nend tickbox\n"
                            "procedure go\n  k = 1\nend\n"
                            "define screen main\n"
                            "  define tickbox pictured\n    coordinates [0, 0, 20, 20]\n    picture = tick\n"
                            "    datasource = k\n  end\n"
                            "  define tickbox both\n    coordinates [0, 30, 80, 20]\n    caption = \"&Both\"\n"
                            "    picture = tick\n  end\n"
                            "end main\nend program entry go\n";
  check(program, false);
  const std::string text = readfile(dir + "/boxes.txt");
  EXPECT_NE(text.find("   DEFINE tickbox pictured\n      coordinates [0, 0, 20, 20]\n      picture = tick\n"
                      "      datasource = k\n   END pictured\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("      caption = \"&Both\"\n      picture = tick\n   END both\n"), std::string::npos) << text;
}

// A property of three values is written as one line of three; a control
// whose kind byte no control type gives stops the write with 536 and names
// it, rather than leave it out.
TEST_F(RoundTrip, ArraysOfThreeAndControlsOfNoKnownKind) {
  const std::string head = "variables\n  k integer\nend\n"
                           "define dataset control\nend control\n"
                           "define control dialog\n  define properties\n    kind datatype = bytevalue\n"
                           "    coordinates datatype = shortvalue(4)\n    when datatype = executable\n"
                           "    spare datatype = longvalue(9)\n    more datatype = bytevalue\n  end\nend dialog\n"
                           "define control gauge\n  define properties\n    kind datatype = bytevalue initialvalue = 9\n"
                           "    coordinates datatype = shortvalue(4)\n    span datatype = shortvalue(3)\n  end\nend gauge\n"
                           "procedure go\n  k = 1\nend\n";
  const std::string program = dir + "/gauges.klv";
  std::ofstream(program) << head << "define screen main\n  define gauge g\n    span [1, -2, 300]\n  end\n"
                                    "end main\nend program entry go\n";
  check(program, false);
  const std::string text = readfile(dir + "/gauges.txt");
  EXPECT_NE(text.find("   DEFINE gauge g\n      span [1, -2, 300]\n   END g\n"), std::string::npos) << text;

  const std::string odd = dir + "/odd.klv";
  std::ofstream(odd) << head << "define screen main\n  define gauge g\n    kind = 99\n  end\nend main\n"
                                "end program entry go\n";
  ASSERT_EQ(testing::runtool({klvc, "--segment", dir + "/odd.kzb", odd, "--pak", pak}, true), 0);
  const std::string said = dir + "/said.txt";
  EXPECT_NE(runin({klvc, "--write-program", dir + "/odd.kzb", dir + "/odd.txt", "--pak", pak}, dir, said), 0);
  const std::string out = readfile(said);
  EXPECT_NE(out.find("message 536"), std::string::npos) << out;
  EXPECT_NE(out.find("kind 99"), std::string::npos) << out;
}

// A procedure that opens a screen follows it, and a screen whose WHEN
// clause runs a procedure follows that: screens and procedures are written
// in an order that compiles, as the source had them.
TEST_F(RoundTrip, ScreensAmongProcedures) {
  const std::string program = dir + "/among.klv";
  std::ofstream(program) << "variables\n  k integer\nend\n"
                            "define dataset control\nend control\n"
                            "define control dialog\n  define properties\n    kind datatype = bytevalue\n"
                            "    coordinates datatype = shortvalue(4)\n    when datatype = executable\n"
                            "    spare datatype = longvalue(9)\n    more datatype = bytevalue\n  end\nend dialog\n"
                            "define screen plain\n  coordinates [0, 0, 10, 10]\nend plain\n"
                            "procedure go\n  k = k + 1\nend\n"
                            "define screen front\n  coordinates [0, 0, 100, 50]\n  when clicked do go\nend front\n"
                            "procedure show\n  open screen front\n  k = 2\nend\n"
                            "define screen back\n  coordinates [0, 0, 100, 50]\n  when clicked do show\nend back\n"
                            "end program entry show\n";
  check(program, false);
  const std::string text = readfile(dir + "/among.txt");
  EXPECT_NE(text.find("END go\n\nDEFINE SCREEN plain\n"), std::string::npos) << text;
  EXPECT_NE(text.find("END front\n\nDEFINE PROCEDURE show\n   open screen front\n   k = 2\nEND show\n\n"
                      "DEFINE SCREEN back\n"),
            std::string::npos)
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

// BROWSE and WRITE TABLE in a procedure: each mode, every option and the
// options in any order, the numbers after "=" and an item list other than
// a lone text (which read to the end of the line) last, empty and repeated
// lists.
TEST_F(RoundTrip, Tables) {
  const std::vector<Written> cases = {
      {"browse a", "BROWSE a\n"},
      {"write table a", "WRITE TABLE a\n"},
      {"browse a value", "BROWSE a VALUE\n"},
      {"write table a row", "BROWSE a ROW\n"},
      {"browse a, total, column", "BROWSE a COLUMN, TOTAL\n"},
      {"write table a options total", "WRITE TABLE a, TOTAL\n"},
      {"write table a change = 1.5", "WRITE TABLE a, CHANGE = 1.5\n"},
      {"browse a growth = -0.1", "BROWSE a, GROWTH = -0.1\n"},
      {"write table a total moving = 3", "WRITE TABLE a, TOTAL, MOVING = 3\n"},
      {"write table a percent r title 'Shares' total (c)", "WRITE TABLE a, PERCENT r, TITLE \"Shares\", TOTAL (c)\n"},
      {"write table a order (c, r) display d widths (6, 9.5)",
       "WRITE TABLE a, ORDER (c, r), DISPLAY d, WIDTHS (6, 9.5)\n"},
      {"write table a order total () total (r, c)", "WRITE TABLE a, ORDER, TOTAL, TOTAL (r, c)\n"},
      {"write table a widths (-6, 0.125) title ('Sales of ', cap, n:3, /)",
       "WRITE TABLE a, WIDTHS (-6, 0.125), TITLE (\"Sales of \",cap,n:3,/)\n"},
      {"browse a row title ()", "BROWSE a ROW, TITLE ()\n"},
      {"write table a title 'x', title n", "WRITE TABLE a, TITLE \"x\", TITLE (n)\n"},
  };
  procedure("tables", "sets\n  r 2\n  c 3\nend\nvariables\n  a (r, c) real\n  d (r) real\n  cap text 8\n"
                      "  n integer\nend\n",
            cases);
}

// Texts holding quotes and backslashes, in item lists and titles, are
// written with escapes that read back; the lines behind them are still
// read (the statement reader once took the escaped quote as closing the
// text and swallowed the rest of the file).
TEST_F(RoundTrip, TextsHoldingQuotes) {
  const std::vector<Written> cases = {
      {"write ('say \"so\"')", "WRITE(\"say \\\"so\\\"\")\n"},
      {"write (\"it's\", n)", "WRITE(\"it's\",n)\n"},
      {"write ('both \\' and \" and \\\\')", "WRITE(\"both ' and \\\" and \\\\\")\n"},
      {"write table a title 'a \"b\"'", "WRITE TABLE a, TITLE \"a \\\"b\\\"\"\n"},
  };
  procedure("quotes", "sets\n  r 2\nend\nvariables\n  a (r) real\n  n integer\nend\n", cases);
}

// WRITE's pauses: for a key, timed, none (CLEAR), and before an item list.
// A list runs to the end of the written line, so a record in which
// anything follows a list has no written form: it stops the write with a
// message instead of writing a line that compiles otherwise.
TEST_F(RoundTrip, WritePauses) {
  const std::vector<Written> cases = {
      {"write pause", "WRITE PAUSE\n"},
      {"write pause 5", "WRITE PAUSE 5\n"},
      {"write pause -3", "WRITE PAUSE -3\n"},
      {"write clear", "WRITE CLEAR\n"},
      {"write pause 0", "WRITE CLEAR\n"},
      {"write pause 2 n", "WRITE PAUSE 2(n)\n"},
      {"write clear 'a'", "WRITE CLEAR(\"a\")\n"},
      {"write pause (n)", "WRITE PAUSE(n)\n"},
  };
  procedure("pauses", "variables\n  n integer\nend\n", cases);
  for (const char* line : {"write 'a' pause 2", "write 'a' center n"}) {
    const std::string program = dir + "/after.klv";
    std::ofstream(program) << "variables\n  n integer\nend\nprocedure main\n  " << line
                           << "\nend\nend program entry main\n";
    ASSERT_EQ(runin({klvc, "--segment", dir + "/after.kzb", program, "--pak", pak}, dir), 0) << line;
    const std::string said = dir + "/said.txt";
    EXPECT_NE(runin({klvc, "--write-program", dir + "/after.kzb", dir + "/after.txt", "--pak", pak}, dir, said), 0)
        << line;
    EXPECT_NE(readfile(said).find("537"), std::string::npos) << line << readfile(said);
  }
}

// Descriptions of sets and variables are written back where the writer
// puts them (behind the type, before the values) and compile to the same
// dictionary, apostrophes and commas inside them included.
TEST_F(RoundTrip, Descriptions) {
  const std::string program = dir + "/described.klv";
  std::ofstream(program) << "sets\n  s 3, \"Shops, all\"\n  t 2\nend\n"
                            "variables\n  r (s) = (1, 3), \"Sales, net\"\n  n integer \"It's\"\n  bare\nend\n"
                            "procedure main\n  bare = n + 1\nend\nend program entry main\n";
  check(program, false, true);
  const std::string text = readfile(dir + "/described.txt");
  EXPECT_NE(text.find("   s(3), \"Shops, all\"\n   t(2)\n"), std::string::npos) << text;
  EXPECT_NE(text.find(", \"Sales, net\" = ("), std::string::npos) << text;
  EXPECT_NE(text.find("   n INTEGER, \"It's\"\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vendrika
