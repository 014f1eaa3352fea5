// Programs written in the shipped language, compiled and run by the command
// loop: what a programmer types must do what it says or be refused with a
// message, never run wrongly or lose a line.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

std::string shown;

struct Language : ::testing::Test {
  tHeadless h;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    // The work areas of the description's header, as the program has them.
    ASSERT_TRUE(headlesscreate(h, unitwords(areaunits(0, langdesc.areas[0])), unitwords(areaunits(1, langdesc.areas[1])),
                               unitwords(areaunits(2, langdesc.areas[2]))));
    shown.clear();
    outhooks.windowtext = outhooks.consoletext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
    outhooks.windownewline = outhooks.consolenewline = [] { shown += '\n'; };
    // A file run lists its reports on the output stream.
    installfilehooks();
    h.work.outstream = kOutStdout;
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    headlessfree(h);
    langfree();
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& t : text) {
      h.work.msgno = 0;
      headlesstype(t);
    }
  }
  // Runs the text as a statement file.
  void runfile(const std::string& text) {
    std::string path = ::testing::TempDir() + "/language-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".klv";
    std::ofstream(path, std::ios::binary) << text;
    h.work.outstream = kOutStdout;
    ASSERT_TRUE(headlessrunfile(path));
  }
  int32_t entry(const char* name, int32_t cls = kClsVariable) {
    return findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), cls);
  }
  float real(const char* name, int32_t k = 0) {
    int32_t e = entry(name);
    EXPECT_GT(e, 0) << name;
    if (e <= 0) return -1e30f;
    return std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3) + k));
  }
  int32_t errors() { return inputstate().errorcount; }
  // Whether message n was reported ("... error n").
  bool reported(int32_t n) { return shown.find("error " + std::to_string(n)) != std::string::npos; }
  std::vector<int32_t> data() {
    const tArea& d = h.work.dataarea;
    return std::vector<int32_t>(d.word(1), d.word(1) + (d.fill - 1));
  }
};

TEST_F(Language, SubscriptOutsideItsDimensionIsRefusedAndChangesNothing) {
  lines({"sets", "s 3", "t 2", "u 4", "big 40000", "end",
         "variables", "before", "a (s) = (1, 3)", "b (s) = (7)", "m (s, t) = (5)", "c (t, s, u) = (2)",
         "l (big)", "x", "i integer", "j integer", "after", "end",
         "i = 4", "j = 0", "x = 9"});
  ASSERT_EQ(errors(), 0) << shown;
  struct {
    const char* line;
  } cases[] = {
      // Computed, stored and fetched, in each dimension.
      {"a(i) = 77"}, {"x = a(i)"}, {"a(j) = 1"}, {"x = a(j - 1)"}, {"a(i + 10) = 2"},
      {"m(i, 1) = 9"}, {"m(1, i - 1) = 9"}, {"x = m(2, i)"}, {"x = m(j, 1)"},
      {"c(1, i, 1) = 3"}, {"c(2, 3, i + 1) = 3"}, {"x = c(i, 1, 1)"}, {"x = c(1, 1, j)"},
      // Constants that name no element.
      {"a(7) = 1"}, {"x = a(9)"}, {"m(4, 1) = 2"}, {"x = m(1, 3)"}, {"c(1, 1, 5) = 1"},
      // A variable of 30000 values or more takes whole numbers.
      {"l(i * 10001) = 1"}, {"x = l(40001)"}, {"x = l(j)"},
  };
  for (const auto& k : cases) {
    std::vector<int32_t> keep = data();
    shown.clear();
    int32_t had = errors();
    lines({k.line});
    EXPECT_EQ(errors(), had + 1) << k.line << "\n" << shown;
    EXPECT_TRUE(reported(558)) << k.line << "\n" << shown;
    EXPECT_TRUE(data() == keep) << k.line;
  }
  // Subscripts inside their dimensions still run.
  shown.clear();
  lines({"i = 3", "a(i) = 77", "x = a(i) + m(i, 2) + c(2, i, 4)", "l(i * 10000) = 4", "x = x + l(30000)"});
  EXPECT_EQ(errors(), 21) << shown;
  EXPECT_EQ(real("a", 2), 77.0f);
  EXPECT_EQ(real("x"), 77.0f + 5 + 2 + 4);
}

TEST_F(Language, DoOverAVariableIsRefusedWithItsBody) {
  lines({"sets", "s 4", "end", "variables", "v (s)", "n", "end"});
  runfile("do v\nn = n + 1\nend\nn = n + 10\n");
  EXPECT_TRUE(reported(440)) << shown;
  EXPECT_NE(shown.find(msgtext(440)), std::string::npos) << shown;
  // The body did not run; the line after the loop's END did.
  EXPECT_EQ(real("n"), 10.0f);
}

TEST_F(Language, DoSetIfAndUnlessRunTheMembersThatPass) {
  lines({"sets", "s 5", "end", "variables", "v (s) = (1, 5)", "w (s)", "n", "k", "end"});
  runfile(
      "do s if v > 2\nn = n + v\nend\n"
      "do s unless v > 2\nk = k + v\nw = 1\nend\n"
      "do s if v > 99\nn = n + 1000\nend\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("n"), 3.0f + 4 + 5);
  EXPECT_EQ(real("k"), 1.0f + 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(real("w", i), i < 2 ? 1.0f : 0.0f) << i;
  // Without its condition the loop is refused with its body, and no block
  // stays open behind it.
  runfile("do s if\nn = n + 100\nend\nn = n + 1\n");
  EXPECT_TRUE(reported(260)) << shown;
  EXPECT_EQ(real("n"), 3.0f + 4 + 5 + 1);
  EXPECT_EQ(h.work.openblock, 0);
}

TEST_F(Language, LoopWordsRunTheirPasses) {
  lines({"variables", "n", "k", "i", "t", "end"});
  runfile(
      "do times 4\nn = n + 1\ndo times 3\nk = k + 1\nend\nend\n"
      "do times 0\nn = n + 1000\nend\n"
      "do while i < 5\ni = i + 1\nend\n"
      "do until t > 6\nt = t + 2\nend\n"
      "do while i > 99\nn = n + 1000\nend\n"
      "n = n + 10\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("n"), 4.0f + 10);
  EXPECT_EQ(real("k"), 12.0f);
  EXPECT_EQ(real("i"), 5.0f);
  EXPECT_EQ(real("t"), 8.0f);
  EXPECT_EQ(h.work.openblock, 0);
}

TEST_F(Language, LoopForeverEndsByReturn) {
  runfile(
      "variables\nn\nk\nend\n"
      "procedure count\ndo forever\nn = n + 1\nif n > 6\nreturn\nend\nend\nend\n"
      "call count\nk = 1\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("n"), 7.0f);
  EXPECT_EQ(real("k"), 1.0f);
  EXPECT_EQ(h.work.curproc, 0);
  EXPECT_EQ(h.work.openblock, 0);
}

TEST_F(Language, LoopWordFormsThatAreWrongAreRefused) {
  lines({"sets", "s 3", "end", "variables", "n", "end"});
  struct Case {
    const char* line;
    int32_t msg;
  } cases[] = {{"do times", 262}, {"do times x", 262}, {"do forever 3", 266}, {"do while", 260},
               {"do over (s)", 791}, {"do each", 791}, {"do records", 791}, {"do 3", 792}};
  for (const auto& c : cases) {
    shown.clear();
    runfile(std::string(c.line) + "\nn = n + 1\nend\nn = n + 10\n");
    EXPECT_TRUE(reported(c.msg)) << c.line << "\n" << shown;
    EXPECT_EQ(h.work.openblock, 0) << c.line;
  }
  // No refused header opened a block or ran its body once.
  EXPECT_EQ(real("n"), 80.0f) << shown;
}

TEST_F(Language, RecursiveProcedureHasItsOwnParametersAndLocals) {
  runfile(
      "variables\nr\nk\nend\n"
      "procedure fib (n, res)\nlocal\na\nb\nm\nend\n"
      "if n < 2\nres = n\nelse\nm = n - 1\ncall fib (m, a)\nm = n - 2\ncall fib (m, b)\nres = a + b\nend\nend\n"
      "k = 10\ncall fib (k, r)\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("r"), 55.0f);
  EXPECT_EQ(real("k"), 10.0f);
  EXPECT_EQ(h.work.curproc, 0);
  EXPECT_TRUE(h.session->savedlocals.empty());
}

TEST_F(Language, AProcedureActiveBelowARecursionIsKnownAsActive) {
  // a -> b -> c -> c -> c -> a -> ...: when c, which calls itself, calls
  // a again, a is active further down and keeps its own x.
  runfile(
      "variables\nr\nstart\nend\n"
      "procedure a\nend\n"
      "procedure c (k, d, res)\nlocal\nj\nt\nend\n"
      "if k > 0\nj = k - 1\ncall c (j, d, t)\nres = t\nelse\ncall a (d, t)\nres = t\nend\nend\n"
      "procedure b (d, res)\nlocal\nk\nt\nend\nk = 2\ncall c (k, d, t)\nres = t\nend\n"
      "procedure a (d, res)\nlocal\nx\nm\nt\nend\n"
      "x = d\nt = 0\nif d > 0\nm = d - 1\ncall b (m, t)\nend\nres = x + t\nend\n"
      "start = 3\ncall a (start, r)\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("r"), 6.0f);  // 3 + 2 + 1 + 0
  EXPECT_EQ(h.work.curproc, 0);
  EXPECT_TRUE(h.session->callstack.empty());
  EXPECT_TRUE(h.session->savedlocals.empty());
}

TEST_F(Language, ProceduresCallEachOtherThroughADeclarationAhead) {
  // isodd is declared ahead with an empty body, so that iseven may call it;
  // its own definition gives it its body.
  const char* parity =
      "procedure isodd\nend\n"
      "procedure iseven (n, res)\nlocal\nm\nend\n"
      "if n = 0\nres = 1\nelse\nm = n - 1\ncall isodd (m, res)\nend\nend\n"
      "procedure isodd (n, res)\nlocal\nm\nend\n"
      "if n = 0\nres = 0\nelse\nm = n - 1\ncall iseven (m, res)\nend\nend\n";
  runfile(std::string("variables\nk\na\nb\nc\nend\n") + parity +
          "k = 7\ncall iseven (k, a)\nk = 10\ncall iseven (k, b)\ncall isodd (k, c)\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("a"), 0.0f);
  EXPECT_EQ(real("b"), 1.0f);
  EXPECT_EQ(real("c"), 0.0f);
  EXPECT_EQ(real("k"), 10.0f);
  EXPECT_TRUE(h.session->savedlocals.empty());
  // A procedure with a body is not declared again.
  runfile("procedure iseven\nend\n");
  EXPECT_TRUE(reported(150)) << shown;
}

TEST_F(Language, BodyOfAProcedureThatWasNotMadeIsSkipped) {
  runfile(
      "variables\nr\nend\n"
      "procedure a\nr = 1\nend\n"
      // Defined again: refused, and none of its lines runs at command level.
      "procedure a\nr = 2\nif r > 0\nr = 3\nend\nr = 4\nend\n"
      "r = r + 10\n");
  EXPECT_TRUE(reported(150)) << shown;
  EXPECT_NE(shown.find(msgtext(441)), std::string::npos) << shown;
  EXPECT_EQ(real("r"), 10.0f);
}

TEST_F(Language, NoLineOfAStatementFileIsSwallowed) {
  lines({"variables", "n", "end"});
  // Each line kind that used to start a wait for a key, which then read the
  // program's next lines as keys.
  struct {
    const char* line;
    int32_t errors;
  } cases[] = {{"123", 1}, {")", 1}, {";", 1}, {"#m", 0}, {"ask continue", 0}, {"#5", 1}};
  for (const auto& k : cases) {
    shown.clear();
    lines({"n = 0"});
    int32_t had = errors();
    runfile(std::string("n = 1\n") + k.line + "\nn = n + 1\nn = n + 10\n");
    EXPECT_EQ(errors(), had + k.errors) << k.line << "\n" << shown;
    EXPECT_EQ(reported(286), k.errors > 0) << k.line << "\n" << shown;
    EXPECT_EQ(real("n"), 12.0f) << k.line << "\n" << shown;
  }
}

TEST_F(Language, LongLinesRunWholeOrAreRefused) {
  lines({"variables", "x", "y", "end"});
  std::string terms = "1";
  for (int i = 1; i < 1500; ++i) terms += "+1";
  std::string toolong = "y = 1";
  while (toolong.size() < 6000) toolong += "+1";
  runfile("x = " + terms + "\n" + toolong + "\ny = y + 2\n");
  EXPECT_EQ(real("x"), 1500.0f) << shown;
  // The long line did not run in part: only the line after it did.
  EXPECT_EQ(real("y"), 2.0f);
  EXPECT_TRUE(reported(442)) << shown;
  EXPECT_EQ(errors(), 1) << shown;
  // A typed line of 12000 characters is refused whole as well.
  shown.clear();
  std::string typed = "x = 7";
  while (typed.size() < 12000) typed += "+1";
  lines({typed});
  EXPECT_EQ(real("x"), 1500.0f);
  EXPECT_TRUE(reported(442)) << shown.substr(0, 200);
  lines({"x = 3"});
  EXPECT_EQ(real("x"), 3.0f);
}

TEST_F(Language, SelectionsChooseTheMembersALoopVisits) {
  lines({"sets", "s 5", "end", "variables", "v (s) = (1, 5)", "n", "a", "b", "c", "d", "end"});
  runfile(
      "select s (2, 4)\ndo s\na = a + v\nend\n"
      "select s *\nselect s if v > 2\ndo s\nb = b + v\nend\n"
      "select s = 1\ndo s\nc = c + v\nend\n"
      "select s 3-5\nselect s if v < 5\ndo s\nd = d + v\nend\n"
      "compute 2 + 3\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("a"), 2.0f + 4);
  EXPECT_EQ(real("b"), 3.0f + 4 + 5);
  EXPECT_EQ(real("c"), 1.0f);
  EXPECT_EQ(real("d"), 3.0f + 4);
}

TEST_F(Language, EachRefusalNamesItsOwnCondition) {
  lines({"sets", "s 2", "end", "variables", "v (s)", "end"});
  struct {
    std::vector<std::string> text;
    int32_t message;
  } cases[] = {
      {{"sets", "a 0", "end"}, 445},          {{"sets", "b -4", "end"}, 445},
      {{"sets", "c 2.5", "end"}, 445},        {{"variables", "t text 0", "end"}, 443},
      {{"call nosuch"}, 444},                 {{"do v", "end"}, 440},
  };
  for (const auto& k : cases) {
    shown.clear();
    lines(k.text);
    EXPECT_TRUE(reported(k.message)) << k.text[0] << " " << k.message << "\n" << shown;
    EXPECT_NE(shown.find(msgtext(k.message)), std::string::npos) << shown;
  }
}

TEST_F(Language, AStatementFileIsReadToItsLastLine) {
  // More lines than the command loop's guard on steps that read nothing.
  std::string text = "variables\nn\nend\n";
  for (int i = 0; i < 120000; ++i) text += "n = n + 1\n";
  runfile(text);
  EXPECT_EQ(errors(), 0) << shown.substr(0, 300);
  EXPECT_EQ(real("n"), 120000.0f);
}

TEST_F(Language, CommentBehindAStatementIsDropped) {
  runfile("variables ;* the program's values\nx ;* one\nend\nx = 3 ;* three\nx = x * 2;*twice\n");
  EXPECT_EQ(errors(), 0) << shown;
  EXPECT_EQ(real("x"), 6.0f);
}

TEST_F(Language, AnIfChainRunLeavesItsCodeAsCompiled) {
  // An IF inside a later part, and a chain at the procedure's top.
  lines({"variables", "x", "y", "end",
         "procedure classify", "if x > 5", "y = 1", "else if x > 2", "if x > 3", "y = 2", "else", "y = 4", "end",
         "else", "y = 3", "end", "end"});
  ASSERT_EQ(errors(), 0) << shown;
  const tArea& c = h.work.codearea;
  std::vector<int32_t> stored(c.word(kCodeHead), c.word(c.fill));
  // Every part taken in turn, and again, so a part whose words a run
  // changed would go wrong the second time round.
  for (float x : {7.0f, 4.0f, 1.0f, 3.0f, 1.0f, 4.0f, 7.0f, 3.0f, 4.0f}) {
    h.work.dataarea.at(h.work.dictionary.at(entry("x") + 3)) = std::bit_cast<int32_t>(x);
    lines({"y = 0", "call classify"});
    EXPECT_EQ(real("y"), x > 5 ? 1.0f : x > 3 ? 2.0f : x > 2 ? 4.0f : 3.0f) << x;
    std::vector<int32_t> now(c.word(kCodeHead), c.word(kCodeHead + int32_t(stored.size())));
    for (size_t k = 0; k < stored.size(); ++k) EXPECT_EQ(now[k], stored[k]) << "word " << kCodeHead + int32_t(k) << " after x = " << x;
  }
  EXPECT_EQ(errors(), 0) << shown;
}

TEST_F(Language, AnAggregateRunsOverTheSetItsIndexNames) {
  lines({"sets", "s 3", "end", "variables", "v (s) = (1, 3)", "x", "y", "end", "x = 5"});
  ASSERT_EQ(errors(), 0) << shown;
  struct {
    const char* line;
    float y;
  } cases[] = {
      {"y = sum(s) (x * 2)", 30.0f},         // the term does not use the index
      {"y = sum(s) (v(s))", 6.0f},           // it does
      {"y = sum(k) (v(k) + x)", 21.0f},      // an index name that is no set
      {"y = 1 + sum(s) (sum(s) (x))", 46.0f},
  };
  for (const auto& k : cases) {
    shown.clear();
    lines({"y = -1", k.line});
    EXPECT_EQ(real("y"), k.y) << k.line << "\n" << shown;
  }
  EXPECT_EQ(errors(), 0) << shown;
  // An index that names no set, unused by the term, leaves nothing to run over.
  shown.clear();
  lines({"y = -1", "y = sum(k) (x * 2)"});
  EXPECT_TRUE(reported(401)) << shown;
  EXPECT_NE(shown.find(msgtext(401)), std::string::npos) << shown;
  EXPECT_EQ(real("y"), -1.0f);
}

TEST_F(Language, AFieldFormatMayFollowSubscripts) {
  lines({"sets", "s 3", "t 2", "end", "variables", "c (s) = (1.25, 3.75)", "m (s, t) = (2)", "y", "i integer",
         "end", "i = 3"});
  ASSERT_EQ(errors(), 0) << shown;
  struct {
    const char* subscripted;
    const char* value;  // the same value in a plain variable, written alike
    const char* plain;
  } cases[] = {
      {"write (c(2):6:1)", "y = c(2)", "write (y:6:1)"},
      {"write (c(i):8:3)", "y = c(3)", "write (y:8:3)"},
      {"write ('at', c(1):-7:2, '.')", "y = c(1)", "write ('at', y:-7:2, '.')"},
      {"write (m(2, 1):5:0)", "y = m(2, 1)", "write (y:5:0)"},
  };
  for (const auto& k : cases) {
    shown.clear();
    lines({k.value, k.plain});
    std::string want = shown;
    shown.clear();
    lines({k.subscripted});
    EXPECT_EQ(shown, want) << k.subscripted;
  }
  EXPECT_EQ(errors(), 0) << shown;
}

}  // namespace
}  // namespace vendrika
