// The segment statements, READ SEGMENT, WRITE VALUE and READ VALUE typed at
// the console.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "headlessfixture.h"
#include "interp/segment.h"
#include "interp/stmtinput.h"

namespace vendrika {
namespace {

struct SegStmt : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    dbopenunit((dir + "/t.kzb").c_str(), 1, 1);
    ASSERT_EQ(h.work.msgno, 0);
    catchconsole();
  }
  void line(const std::string& text) {
    h.work.msgno = 0;
    shown.clear();
    headlesstype(text);
  }
  // The segment statements' compile step over the name, with the console's
  // line kept as the line editor left it.
  void segment(int32_t variant, const char* name) {
    tSessionState& s = *h.session;
    std::string keep(s.linebuf, sizeof s.linebuf);
    int32_t end = s.lineend, pos = s.scanpos;
    h.work.msgno = 0;
    setline(name);
    segmentend(variant);
    EXPECT_EQ(h.work.msgno, 0);
    std::memcpy(s.linebuf, keep.data(), keep.size());
    s.lineend = end;
    s.scanpos = pos;
  }
  int32_t& cell(const char* name, int32_t k) {
    return h.work.dataarea.at(h.work.dictionary.at(entry(name) + 3) + k);
  }
};

TEST_F(SegStmt, SegmentLoadedAndItsValuesWrittenAndReadBack) {
  segment(kSegOpen, "stock");
  for (const char* l : {"sets", "parts 3", "end", "variables", "count (parts) integer", "end"}) line(l);
  segment(kSegClose, "stock");
  ASSERT_EQ(entry("count"), 0);

  line("read segment stock");
  EXPECT_EQ(shown, "");
  ASSERT_GT(entry("count"), 0);
  EXPECT_GT(entry("parts", kClsSet), 0);

  cell("count", 2) = 17;
  line("write value stock");
  EXPECT_EQ(shown, "");
  cell("count", 2) = 5;
  line("read value stock");
  EXPECT_EQ(shown, "");
  EXPECT_EQ(cell("count", 2), 17);

  line("read segment nothere");
  EXPECT_NE(shown.find(msgtext(734)), std::string::npos) << shown;
  line("read segment");
  EXPECT_NE(shown, "");
}

TEST_F(SegStmt, SegmentStatementsCompileWriteAndRefuse) {
  // Opened and closed by their statements: the segment leaves the areas.
  for (const char* l : {"segment stock", "variables", "count", "end", "end segment stock"}) {
    line(l);
    EXPECT_EQ(h.work.msgno, 0) << l;
  }
  EXPECT_EQ(entry("count"), 0);
  line("read segment stock");
  EXPECT_GT(entry("count"), 0);
  // The closing name differs; nothing compiled; the twelfth open.
  struct Case {
    std::vector<const char*> lines;
    int32_t msg;
  } cases[] = {
      {{"segment a", "sets", "s 2", "end", "end segment b"}, kMsgSegNameDiffers},
      {{"segment a", "end segment a"}, kMsgSegEmpty},
      {{"end segment a"}, kMsgSegNoneOpen},
      {{"segment a", "end program"}, kMsgSegStillOpen},
      {{"segment 12"}, kMsgSegNoName},
  };
  for (const Case& c : cases) {
    h.session->segdepth = 0;
    for (const char* l : c.lines) line(l);
    EXPECT_NE(shown.find(msgtext(c.msg)), std::string::npos) << shown;
  }
  h.session->segdepth = 0;
  for (int i = 1; i <= kSegMaxOpen; ++i) {
    line("segment s" + std::to_string(i));
    ASSERT_EQ(h.work.msgno, 0) << i;
  }
  line("segment s12");
  EXPECT_NE(shown.find(msgtext(kMsgSegTooDeep)), std::string::npos) << shown;
  h.session->segdepth = 0;
}

TEST_F(SegStmt, EntryProcedureOfALoadedSegmentRunsInsideARunningProcedure) {
  const char* program[] = {
      "variables", "log", "end",
      "procedure main", "log = log + 1", "read segment extra", "log = log + 10", "write ('Back', log)", "end",
      // The segment's entry procedure calls one with an argument.
      "segment extra",
      "procedure twice (n)", "n = n * 2", "end",
      "procedure bonus", "log = log + 100", "call twice (log)", "write ('In bonus', log)", "end",
      "end segment extra entry bonus",
  };
  for (const char* l : program) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  EXPECT_EQ(entry("bonus", kClsProcedure), 0);
  line("main");
  // 1 + 100, doubled in the segment; 10 more back in main.
  EXPECT_EQ(shown, "In bonus     202\nBack     212\n");
  // Loaded from a procedure a second time: the segment is there already.
  line("main");
  EXPECT_EQ(shown, "In bonus     626\nBack     636\n");
  // Typed at command level the entry procedure runs once and the session
  // waits for the next line.
  line("read segment extra");
  EXPECT_EQ(shown, "In bonus   1,472\n");
  line("write ('Now', log)");
  EXPECT_EQ(shown, "Now   1,472\n");
}

TEST_F(SegStmt, LoadNamingAnEntryProcedureReturnsBehindItself) {
  const char* program[] = {
      "variables", "log", "end",
      "procedure main", "read segment extra", "log = log + 10", "write ('Back', log)", "end",
      "segment extra",
      "procedure bonus", "log = log + 100", "end",
      "procedure greet", "log = log + 1", "write ('Hello', log)", "end",
      "end segment extra entry bonus",
  };
  for (const char* l : program) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  // The load in main names greet instead of the stored entry.
  int32_t main = entry("main", kClsProcedure);
  ASSERT_GT(main, 0);
  tArea& c = h.work.codearea;
  int32_t at = h.work.dictionary.at(main + 7);
  uint32_t extra = namecodeof("extra", 5, nullptr);
  while (at < c.fill && !(c.at(at) == 15 && uint32_t(c.at(at + 1)) == extra)) ++at;
  ASSERT_LT(at, c.fill);
  c.at(at + 2) = int32_t(namecodeof("greet", 5, nullptr));
  line("main");
  EXPECT_EQ(shown, "Hello       1\nBack      11\n");
  line("main");
  EXPECT_EQ(shown, "Hello      12\nBack      22\n");
}

TEST_F(SegStmt, ReadSegmentNamesTheProcedureToEnter) {
  const char* program[] = {
      "variables", "log", "end",
      "procedure main", "read segment (extra) entry greet", "log = log + 10", "write ('Back', log)", "end",
      "procedure plain", "read segment extra", "end",
      "segment extra",
      "procedure bonus", "log = log + 100", "write ('Bonus', log)", "end",
      "procedure greet", "log = log + 1", "write ('Hello', log)", "end",
      "end segment extra entry bonus",
  };
  for (const char* l : program) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  // The record: job, the segment's name code, the entry's name code or 0.
  tArea& c = h.work.codearea;
  uint32_t extra = namecodeof("extra", 5, nullptr);
  auto record = [&](const char* proc) {
    int32_t at = h.work.dictionary.at(entry(proc, kClsProcedure) + 7);
    while (at < c.fill && !(c.at(at) == 15 && uint32_t(c.at(at + 1)) == extra)) ++at;
    EXPECT_LT(at, c.fill) << proc;
    return at < c.fill ? c.at(at + 2) : -1;
  };
  EXPECT_EQ(uint32_t(record("main")), namecodeof("greet", 5, nullptr));
  EXPECT_EQ(record("plain"), 0);
  line("main");
  EXPECT_EQ(shown, "Hello       1\nBack      11\n");

  // Typed: the keyword may be left out; a name the segment does not hold
  // leaves the segment's own entry.
  struct Case {
    const char* line;
    const char* expect;
  } cases[] = {
      {"read segment (extra) entry greet", "Hello      12\n"},
      {"read segment (extra) greet", "Hello      13\n"},
      {"read segment (extra) entry nosuch", "Bonus     113\n"},
      {"read segment extra", "Bonus     213\n"},
  };
  for (const Case& k : cases) {
    line(k.line);
    EXPECT_EQ(shown, k.expect) << k.line;
  }
  // The keyword needs the name behind it.
  line("read segment (extra) entry");
  EXPECT_NE(shown, "");
  EXPECT_EQ(shown.find("Bonus"), std::string::npos) << shown;
}

TEST_F(SegStmt, ACallerWhoseCodeALoadOverwroteEndsTheRun) {
  // main is compiled after the segment, where the segment's code goes.
  const char* program[] = {
      "variables", "log", "end",
      "segment extra", "procedure bonus", "log = log + 100", "end", "end segment extra entry bonus",
      "procedure main", "log = log + 1", "read segment extra", "log = log + 10", "end",
  };
  for (const char* l : program) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  line("main");
  EXPECT_EQ(shown, "");
  line("write ('Now', log)");
  EXPECT_EQ(shown, "Now     101\n");
}

TEST_F(SegStmt, AnEntryProcedureLoadedAgainWhileItRunsReturnsToEachCaller) {
  const char* program[] = {
      "variables", "log", "depth", "end",
      "procedure again", "depth = depth + 1", "if depth < 2", "read segment extra", "end",
      "log = log + 1000", "end",
      "segment extra",
      "procedure bonus", "log = log + 1", "call again", "log = log + 10", "write ('Bonus', log)", "end",
      "end segment extra entry bonus",
  };
  for (const char* l : program) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  // The second bonus returns into again, which returns into the first.
  line("read segment extra");
  EXPECT_EQ(shown, "Bonus   1,012\nBonus   2,022\n");
  EXPECT_TRUE(h.session->callstack.empty());
}

TEST_F(SegStmt, EndProgramWritesTheMainSegmentWithItsEntry) {
  for (const char* l : {"variables", "hits", "end", "procedure greet", "hits = hits + 1", "write ('Hits', hits)",
                        "end", "end program entry greet"}) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  EXPECT_EQ(shown, "");
  // A fresh session loads it as start-up does and finds the entry.
  unitclose(1);
  tHeadless other;
  ASSERT_TRUE(headlesscreate(other));
  dbopenunit((dir + "/t.kzb").c_str(), 1, 0);
  other.session->entryproc = 0;
  EXPECT_EQ(pakop(-1), 0);
  EXPECT_EQ(other.session->entryproc, entry("greet", kClsProcedure));
  shown.clear();
  headlesstype("greet");
  EXPECT_EQ(shown, "Hits       1\n");
  unitclose(1);
  headlessfree(other);
  headlesscurrent(h);
  dbopenunit((dir + "/t.kzb").c_str(), 1, 0);
}

TEST_F(SegStmt, ASegmentLoadedByATypedLineKeepsItsCode) {
  for (const char* l : {"variables", "visits", "end", "segment extra", "procedure greet", "visits = visits + 1",
                        "write ('V', visits)", "end", "end segment extra entry greet"}) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  line("read segment extra");
  EXPECT_EQ(shown, "V       1\n");
  // Lines typed later are compiled behind the loaded code, not over it.
  line("greet");
  EXPECT_EQ(shown, "V       2\n");
  line("visits = visits + 10");
  line("greet");
  EXPECT_EQ(shown, "V      13\n");
}

TEST_F(SegStmt, RunOfACompiledProgramStartsItsEntryProcedure) {
  for (const char* l : {"variables", "visits", "end", "procedure greet", "visits = visits + 1", "write ('V', visits)",
                        "end", "end program entry greet"}) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  unitclose(1);
  std::filesystem::copy_file(dir + "/t.kzb", dir + "/prog.xeq");
  line("visits = 40");
  line("run " + dir + "/prog.xeq");
  EXPECT_EQ(shown, "V       1\n");
  // The program is there to call until its STOP gives the caller back.
  line("greet");
  EXPECT_EQ(shown, "V       2\n");
  line("stop");
  line("write ('Back', visits)");
  EXPECT_EQ(shown, "Back      40\n");
  dbopenunit((dir + "/t.kzb").c_str(), 1, 0);
}

TEST_F(SegStmt, RunFromAStatementFileFindsByExtensionAndComesBack) {
  for (const char* l : {"variables", "visits", "end", "procedure greet", "visits = visits + 1", "write ('V', visits)",
                        "end", "end program entry greet"}) {
    line(l);
    ASSERT_EQ(h.work.msgno, 0) << l << ": " << shown;
  }
  unitclose(1);
  std::filesystem::copy_file(dir + "/t.kzb", dir + "/p.xeq");
  // A command file, a file that is no text, and a statement file that lies
  // only along the search path.
  file("x.pdm", "write 'Commands'\n");
  std::ofstream(dir + "/bin.stm", std::ios::binary) << std::string("\x7f" "ELF\x02\x01\0\0n = 0\n", 13);
  std::filesystem::create_directory(dir + "/onpath");
  file("onpath/pathonly.stm", "n = 0\n");
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir + "/onpath:" + path).c_str(), 1);
  std::filesystem::path keep = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  h.work.outstream = kOutStdout;
  std::string main = file("main.klv",
                          "variables\nn\nend\n"
                          "n = 40\n"
                          "run ./p.xeq\n"
                          "n = n + 100\n"
                          "run ./x.pdm\n"
                          "n = n + 10000\n"
                          "run ./bin.stm\n"
                          "run pathonly.stm\n"
                          "run pathonly\n"
                          "write ('Last', n)\n");
  ASSERT_TRUE(headlessrunfile(main));
  std::filesystem::current_path(keep);
  setenv("PATH", path.c_str(), 1);
  // The program ran its entry procedure once over its own values, then
  // every later line of the file ran, the command file's line as well.
  EXPECT_NE(shown.find("V       1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Commands"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Last  10,140"), std::string::npos) << shown;
  EXPECT_NE(shown.find(msgtext(541)), std::string::npos) << shown;
  // Neither name is found: the search path is not searched.
  size_t first = shown.find(msgtext(746));
  ASSERT_NE(first, std::string::npos) << shown;
  EXPECT_NE(shown.find(msgtext(746), first + 1), std::string::npos) << shown;
  dbopenunit((dir + "/t.kzb").c_str(), 1, 0);
}

}  // namespace
}  // namespace vendrika
