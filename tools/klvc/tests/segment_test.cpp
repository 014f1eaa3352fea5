// klvc --segment: program text into the main segment of a segment file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <cstdio>
#include <iterator>

#include "compiler/langdesc.h"
#include "compiler/lookup.h"
#include "compiler/lexer.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "runtime/fileunit.h"
#include "store/databank.h"
#include "store/segfile.h"
#include "tools/klvc/segment.h"
#include "interp/tests/e2e/promised.h"

using namespace vendrika;

namespace {

// Each test gets its own language load and its own folder, so segment files and program texts of
// one test can't reach another.
struct KlvcSegment : ::testing::Test {
  std::string dir;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char t[] = "/tmp/klvcsegXXXXXX";
    dir = mkdtemp(t);
  }
  void TearDown() override {
    langfree();
    std::filesystem::remove_all(dir);
  }
  std::string program(const std::string& name, const std::string& text) {
    std::string p = dir + "/" + name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // caller gets the path.
    std::ofstream(p) << text;
    return p;
  }
  std::vector<std::string> segments(const std::string& kzb) {
    uint32_t m;
    tBank* b = bankopen(kzb.c_str(), 1, &m);
    std::vector<std::string> names;
    // A file that can't be opened gives an empty list, which fails the comparison with {"(main)"}
    // instead of crashing.
    if (!b) return names;
    std::vector<tSegHead> all;
    segfilelist(&b->io, &all);
    for (auto& h : all) {
      char n[8];
      segname(h.name, n);
      names.push_back(n);
    }
    bankclose(b);
    return names;
  }
};

TEST_F(KlvcSegment, WritesTheMainSegmentAndLoadsBack) {
  std::string kzb = dir + "/t.kzb";
  std::string p = program("a.klv", "variables\ntotal\nend\ntotal = 42\n");
  std::string error;
  ASSERT_TRUE(klvcsegment(kzb, {p}, "", &error)) << error;
  EXPECT_EQ(segments(kzb), std::vector<std::string>{"(main)"});
  // Written again: replaced, not added.
  ASSERT_TRUE(klvcsegment(kzb, {p}, "", &error)) << error;
  EXPECT_EQ(segments(kzb), std::vector<std::string>{"(main)"});
  // A fresh session loads it: the variable is back with its value.
  tHeadless h;
  ASSERT_TRUE(headlesscreate(h));
  // Cleared first, so that the zero checked after the open speaks for the open alone.
  setmsg(0);
  dbopenunit(kzb.c_str(), 1, 0);
  ASSERT_EQ(msg(), 0);
  EXPECT_EQ(pakop(-1), 0);
  int32_t v = findsymbol(namecodeconst("total"), kClsVariable);
  ASSERT_GT(v, 0);
  // The dictionary word at v + 3 holds the variable's place in the data area.
  int32_t* cell = h.work.dataarea.word(h.work.dictionary.at(v + 3));
  float f;
  std::memcpy(&f, cell, 4);
  // The cell is accepted as the integer 42 or as the bit pattern of 42.0f, so the check doesn't
  // depend on the type an undeclared variable gets.
  EXPECT_TRUE(*cell == 42 || f == 42.0f) << *cell;
  // A value written back at stop survives the next load.
  *cell = 7;
  // -2 writes the session back to the file and -1 loads it, so this must come before the unit is
  // closed and the session freed.
  EXPECT_EQ(pakop(-2), 0);
  unitclose(1);
  headlessfree(h);
  tHeadless again;
  ASSERT_TRUE(headlesscreate(again));
  dbopenunit(kzb.c_str(), 1, 0);
  ASSERT_EQ(pakop(-1), 0);
  // Looked up afresh, because the index found before belonged to the dictionary of the freed
  // session.
  v = findsymbol(namecodeconst("total"), kClsVariable);
  ASSERT_GT(v, 0);
  // The raw word is compared, as a raw 7 was stored, whatever the variable's type.
  EXPECT_EQ(*again.work.dataarea.word(again.work.dictionary.at(v + 3)), 7);
  unitclose(1);
  headlessfree(again);
}

TEST_F(KlvcSegment, FailuresNameTheirPlace) {
  std::string kzb = dir + "/t.kzb";
  std::string error;
  EXPECT_FALSE(klvcsegment(kzb, {program("b.klv", "variables\ntotal\nend\n)(*&\n")}, "", &error));
  EXPECT_NE(error.find("b.klv:4:"), std::string::npos) << error;
  // Here the entry name is a variable of the text, not a procedure.
  EXPECT_FALSE(klvcsegment(kzb, {program("c.klv", "variables\ntotal\nend\n")}, "total", &error));
  EXPECT_NE(error.find("message 164"), std::string::npos) << error;
  EXPECT_FALSE(klvcsegment(kzb, {dir + "/none.klv"}, "", &error));
  // A lone word that names nothing yet (a procedure defined further down)
  // is no statement: said, not compiled to nothing.
  EXPECT_FALSE(klvcsegment(kzb,
                           {program("d.klv",
                                    "variables\nx\nend\nprocedure first\nx = 1\nsecond\nend\n"
                                    "procedure second\nx = 2\nend\n")},
                           "first", &error));
  EXPECT_NE(error.find("d.klv:6:"), std::string::npos) << error;
  EXPECT_NE(error.find("287"), std::string::npos) << error;
}

TEST_F(KlvcSegment, TheTextsOwnEndProgramKeepsItsEntry) {
  std::string kzb = dir + "/t.kzb";
  std::string error;
  std::string p = program("e.klv", "variables\nn\nend\nprocedure go\nn = n + 1\nend\nend program entry go\n");
  // The entry argument is empty, so the entry can come only from the text's own last line.
  ASSERT_TRUE(klvcsegment(kzb, {p}, "", &error)) << error;
  tHeadless h;
  ASSERT_TRUE(headlesscreate(h));
  dbopenunit(kzb.c_str(), 1, 0);
  // Zeroed so that the value seen afterwards must have come from the load.
  h.session->entryproc = 0;
  EXPECT_EQ(pakop(-1), 0);
  EXPECT_EQ(h.session->entryproc, findsymbol(namecodeconst("go"), kClsProcedure));
  // Without this, the equality above would also hold if the procedure was not found and both sides
  // were 0.
  EXPECT_GT(h.session->entryproc, 0);
  unitclose(1);
  headlessfree(h);
}

}  // namespace

namespace vendrika {
namespace {

// What a command printed on its standard output.
std::string output(const std::string& command) {
  std::string text;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return "(not started)";
  for (int c; (c = std::fgetc(p)) != EOF;) text += char(c);
  if (pclose(p) != 0) text += "(failed)";
  return text;
}

TEST_F(KlvcSegment, CompiledExampleRunsItsEntryProcedureAndKeepsItsValues) {
  const std::string example = VENDRIKA_SOURCE_DIR "/app/examples/visits.klv";
  const std::string klvc = VENDRIKA_BINARY_DIR "/tools/klvc/klvc --pak " VENDRIKA_BINARY_DIR "/Vendrika.pak ";
  std::string kzb = dir + "/t.kzb";
  // An empty result means both that the compile printed nothing and that it exited with 0.
  ASSERT_EQ(output(klvc + "--segment " + kzb + " " + example + " --entry greet"), "");
  // Started as start-up starts it: the entry procedure prints.
  std::FILE* out = std::tmpfile();
  std::string error;
  // This start runs inside the test process and the next one in a process of its own, so the
  // counts can pass between them only through the file. The order matters: the second expected
  // text holds only after exactly one earlier start.
  ASSERT_TRUE(klvcstart(kzb, out, &error)) << error;
  std::rewind(out);
  std::string first;
  for (int c; (c = std::fgetc(out)) != EOF;) first += char(c);
  std::fclose(out);
  EXPECT_EQ(first, promised(example, "The first run prints"));
  // The counts written back at the stop are what the next start loads.
  EXPECT_EQ(output(klvc + "--start " + kzb), promised(example, "The second run"));
  // A file without an entry procedure says so.
  std::string plain = dir + "/plain.kzb";
  ASSERT_TRUE(klvcsegment(plain, {program("p.klv", "variables\nx\nend\n")}, "", &error)) << error;
  EXPECT_FALSE(klvcstart(plain, stdout, &error));
  EXPECT_NE(error.find("no entry procedure"), std::string::npos) << error;
}

}  // namespace
}  // namespace vendrika
