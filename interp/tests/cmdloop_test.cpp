#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "gui/sessions.h"
#include "interp/cmdloop.h"
#include "interp/headless.h"
#include "interp/lineedit.h"
#include "interp/stmtinput.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

struct CmdLoop : ::testing::Test {
  tHeadless h;
  std::vector<int32_t> errors;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
  }
  void TearDown() override {
    headlessfree(h);
    langfree();
  }
  int32_t line(const std::string& text) {
    h.work.msgno = 0;
    return headlesstype(text);
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& t : text) line(t);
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
  int32_t integer(const char* name) {
    int32_t e = entry(name);
    EXPECT_GT(e, 0) << name;
    return e > 0 ? h.work.dataarea.at(h.work.dictionary.at(e + 3)) : 0;
  }
};

TEST_F(CmdLoop, TypedAssignmentRunsAtOnceAndLeavesNoCode) {
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  lines({"variables", "x", "end"});
  int32_t fill = h.work.codearea.fill;
  EXPECT_EQ(line("x = 2 + 3"), kResumeNextLine);
  EXPECT_EQ(real("x"), 5.0f);
  EXPECT_EQ(h.work.codearea.fill, fill);
  EXPECT_EQ(h.work.msgno, 0);
}

TEST_F(CmdLoop, EditingKeysReachTheStatement) {
  lines({"variables", "x", "end"});
  // "x = 12", two lefts, "3", Enter: x = 132.
  for (char c : std::string("x = 12")) headlessevent(256 + c);
  headlessevent(KC_LEFT * 256);
  headlessevent(KC_LEFT * 256);
  headlessevent(256 + '3');
  headlessevent(kKeyEnter);
  EXPECT_EQ(real("x"), 312.0f);
}

TEST_F(CmdLoop, DeclarationBlockRampsAndFills) {
  lines({"sets", "s 10", "t 3", "end", "variables", "r (s) = (1, 10)", "f (s) = (5)", "c (s) = (7, 8, 9)", "n integer = (4)",
         "end"});
  for (int k = 0; k < 10; ++k) {
    EXPECT_FLOAT_EQ(real("r", k), float(k + 1)) << k;
    EXPECT_EQ(real("f", k), 5.0f) << k;
  }
  EXPECT_EQ(real("c", 0), 7.0f);
  EXPECT_EQ(real("c", 2), 9.0f);
  EXPECT_EQ(real("c", 3), 0.0f);
  EXPECT_EQ(integer("n"), 4);
  EXPECT_EQ(h.work.dictionary.at(entry("s", kClsSet) + 1), 10);
}

TEST_F(CmdLoop, RedefiningANameIsRefused) {
  lines({"sets", "s 3", "end", "variables", "x"});
  static std::string shown;
  shown.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
  line("s");
  outhooks = tOutHooks{};
  EXPECT_NE(shown.find(msgtext(150)), std::string::npos) << shown;
  // The block goes on after the report: a later line still declares.
  line("y");
  line("end");
  EXPECT_GT(entry("y"), 0);
  EXPECT_EQ(entry("s"), 0);
  line("x = 4");
  EXPECT_EQ(real("x"), 4.0f);
}

TEST_F(CmdLoop, TypedDoBlockRunsAtItsEnd) {
  lines({"sets", "s 3", "end", "variables", "n", "end"});
  line("do s");
  line("n = n + 1");
  EXPECT_EQ(real("n"), 0.0f);  // nothing runs before END
  EXPECT_NE(h.work.openblock, 0);
  line("end");
  EXPECT_EQ(real("n"), 3.0f);
  EXPECT_EQ(h.work.openblock, 0);
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
}

TEST_F(CmdLoop, TypedIfBlockRunsItsBodyWhenTheConditionHolds) {
  lines({"variables", "x", "y", "end", "x = 3"});
  lines({"if x < 1", "y = 1", "end"});
  EXPECT_EQ(real("y"), 0.0f);
  lines({"if x > 1", "y = 2", "end"});
  EXPECT_EQ(real("y"), 2.0f);
  EXPECT_EQ(h.work.openblock, 0);
}

TEST_F(CmdLoop, ErrorsWithDebugOffAreReportedAndTheLoopGoesOn) {
  lines({"variables", "x", "end"});
  line("nosuch = 1");
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  EXPECT_EQ(h.work.msgno, 0);
  line("x = 7");
  EXPECT_EQ(real("x"), 7.0f);
  // END with nothing open.
  line("end");
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
}

TEST_F(CmdLoop, DebugOnPausesAndTraceEnds) {
  lines({"variables", "x", "end"});
  inputstate().debug = 1;
  line("nosuch = 1");
  EXPECT_EQ(h.expr.resumestate, 4);
  headlessevent(256 + 'a');  // any key but Esc goes on
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  line("x = 2");
  EXPECT_EQ(real("x"), 2.0f);
  inputstate().debug = 2;
  line("nosuch = 1");
  EXPECT_EQ(h.expr.resumestate, 0);
}

TEST_F(CmdLoop, ProceduresAreDefinedAndCalled) {
  lines({"variables", "x", "end", "procedure bump", "x = x + 10", "end"});
  EXPECT_EQ(real("x"), 0.0f);
  EXPECT_EQ(h.work.curproc, 0);
  line("call bump");
  line("call bump");
  EXPECT_EQ(real("x"), 20.0f);
  // The name alone calls it, as start-up types the entry procedure's name.
  line("bump");
  EXPECT_EQ(real("x"), 30.0f);
}

TEST_F(CmdLoop, LocalDeclarationsBelongToTheProcedure) {
  lines({"variables", "x", "end", "procedure twice", "local", "t = (4)", "end", "x = t * 2", "end"});
  EXPECT_EQ(h.work.curproc, 0);
  int32_t p = entry("twice", kClsProcedure);
  ASSERT_GT(p, 0);
  // The procedure keeps the chain of its own entries; the local chain is
  // empty again.
  int32_t t = h.work.dictionary.at(p + 4);
  ASSERT_GT(t, 0);
  EXPECT_EQ(uint32_t(h.work.dictionary.at(t - 1)), namecodeof("t", 1, nullptr));
  EXPECT_EQ(entry("t", kClsVariable2), 0);
  EXPECT_EQ(h.work.dictionary.at(p + 9), t);  // its first own entry
  line("twice");
  EXPECT_EQ(real("x"), 8.0f);
  // Outside a procedure a local block is refused, and variables inside one.
  line("local");
  lines({"procedure other", "variables"});
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  line("end");
}

TEST_F(CmdLoop, EscAtThePromptDeliversNothing) {
  lines({"variables", "x", "end"});
  for (char c : std::string("x = 9")) headlessevent(256 + c);
  headlessevent(KC_ESC * 256);
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  EXPECT_EQ(real("x"), 0.0f);
  line("x = 1");
  EXPECT_EQ(real("x"), 1.0f);
}

TEST_F(CmdLoop, UnknownLineOnAFreshSessionGoesToTheEditor) {
  // A full line still fits when the editor's words are put in front.
  std::string text(kLineMax, 'q');
  h.session->lineend = kLineMax - 1;
  std::memcpy(h.session->linebuf, text.data(), text.size());
  h.expr.resumestate = 0;
  static std::string shown;
  shown.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
  outhooks.consoletext = outhooks.windowtext;
  outhooks.consolenewline = [] {};
  headlessevent(0);
  outhooks = tOutHooks{};
  // The line runs as "run editor ...": no editor program is found.
  EXPECT_NE(shown.find("Input file cannot be opened"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Near:"), std::string::npos) << shown;
  EXPECT_EQ(inputstate().browseopt, -1);
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
}

TEST_F(CmdLoop, RunOfACommandFileRunsItsStatementsAndReturns) {
  lines({"variables", "x", "end"});
  line("x = 5");
  std::string path = ::testing::TempDir() + "/steps.cmd";
  {
    // The file runs in fresh areas: its own declarations, not the caller's.
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("variables\nx\nend\nx = 7\nwrite \"ran\"\n", f);
    std::fclose(f);
  }
  static std::string shown;
  shown.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
  outhooks.consoletext = outhooks.windowtext;
  outhooks.consolenewline = [] {};
  uint32_t link = h.work.contextlink;
  int32_t dictfill = h.work.dictionary.fill, codefill = h.work.codearea.fill, datafill = h.work.dataarea.fill;
  uint32_t dictbase = h.work.dictionary.base;
  for (int32_t k = 1; k <= 3; ++k) {
    size_t before = shown.size();
    line("run " + path);
    EXPECT_EQ(h.work.msgno, 0) << k;
    EXPECT_NE(shown.find("ran", before), std::string::npos) << "[" << shown << "]";
    // Each run's context is gone once the file has ended.
    EXPECT_EQ(h.work.contextlink, link) << k;
    EXPECT_EQ(h.work.dictionary.base, dictbase) << k;
    EXPECT_EQ(h.work.dictionary.fill, dictfill) << k;
    EXPECT_EQ(h.work.codearea.fill, codefill) << k;
    EXPECT_EQ(h.work.dataarea.fill, datafill) << k;
    EXPECT_EQ(h.work.inputmode, 0);
    EXPECT_EQ(h.work.instream, 0);
    EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
    EXPECT_EQ(real("x"), 5.0f);
  }
  outhooks = tOutHooks{};
  std::remove(path.c_str());
}

TEST_F(CmdLoop, ACommandFileRunFromAnotherReturnsToIt) {
  std::string inner = ::testing::TempDir() + "/inner.cmd", outer = ::testing::TempDir() + "/outer.cmd";
  {
    std::FILE* f = std::fopen(inner.c_str(), "w");
    std::fputs("write \"inner\"\n", f);
    std::fclose(f);
    f = std::fopen(outer.c_str(), "w");
    std::fprintf(f, "run %s\nwrite \"after\"\n", inner.c_str());
    std::fclose(f);
  }
  static std::string shown;
  shown.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
  outhooks.consoletext = outhooks.windowtext;
  outhooks.consolenewline = [] {};
  uint32_t link = h.work.contextlink;
  int32_t codefill = h.work.codearea.fill;
  line("run " + outer);
  outhooks = tOutHooks{};
  size_t a = shown.find("inner"), b = shown.find("after");
  EXPECT_NE(a, std::string::npos) << shown;
  EXPECT_NE(b, std::string::npos) << shown;
  EXPECT_LT(a, b);
  EXPECT_EQ(h.work.contextlink, link);
  EXPECT_EQ(h.work.codearea.fill, codefill);
  EXPECT_EQ(h.work.inputmode, 0);
  EXPECT_EQ(h.work.instream, 0);
  std::remove(inner.c_str());
  std::remove(outer.c_str());
}

TEST_F(CmdLoop, KeysBetweenStatementsOfACommandFile) {
  struct Case {
    int32_t event, resume;
  } cases[] = {{(30 + 1) * 256, 0},              // F1 ends the program
               {kKeyEnter, kResumeNextLine},     // any other key goes on
               {256 + 'q', kResumeNextLine},
               {(30 + 7) * 256, kResumeNextLine}};  // F7 with nothing suspended goes on
  for (const Case& c : cases) {
    h.expr.resumestate = kResumeKey;
    inputstate().inputwait = 0;
    EXPECT_EQ(headlessevent(c.event), c.resume) << c.event;
  }
}

TEST_F(CmdLoop, DebugOnEscAbandonsTheCommandFile) {
  lines({"variables", "x", "end"});
  std::string path = ::testing::TempDir() + "/debug.pdm";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("nosuch = 1\nx = 5\n", f);
    std::fclose(f);
  }
  inputstate().debug = 1;
  ASSERT_TRUE(stmtfileopen(path.c_str(), 1, 1));
  inputstate().inputwait = 0;
  headlessevent(0);
  EXPECT_EQ(h.expr.resumestate, 4);
  headlessevent(KC_ESC * 256);
  EXPECT_EQ(h.work.inputmode, 0);
  EXPECT_EQ(h.work.instream, 0);
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  EXPECT_EQ(real("x"), 0.0f);  // the rest of the file did not run
}

TEST_F(CmdLoop, SessionsDriveTheLoopThroughItsHooks) {
  lines({"variables", "x", "end"});
  cmdloopinstall();
  for (char c : std::string("x = 4")) cmdloophooks.run(256 + c);
  cmdloophooks.run(KC_BACKSPACE * 256);  // leaves the delete as the follow-up event
  int32_t f = cmdloophooks.takefollowup();
  EXPECT_EQ(f, KC_DELETE * 256);
  EXPECT_EQ(cmdloophooks.takefollowup(), 0);
  cmdloophooks.run(f);
  cmdloophooks.run(256 + '6');
  cmdloophooks.run(kKeyEnter);
  EXPECT_EQ(real("x"), 6.0f);
  EXPECT_EQ(cmdloophooks.resumestate(), kResumeNextLine);
  int32_t fill = inputstate().histfill;
  EXPECT_GT(fill, 0);
  cmdloophooks.reset();
  EXPECT_EQ(cmdloophooks.resumestate(), 0);
  EXPECT_EQ(inputstate().histfill, fill);  // the history stays with the session
  cmdloophooks = tCmdLoopHooks{};
}

TEST_F(CmdLoop, PreprocessorStateBelongsToItsSession) {
  tHeadless other;
  ASSERT_TRUE(headlesscreate(other));
  std::string path = ::testing::TempDir() + "/open.pdm";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("#ifndef A\n", f);  // left open
    std::fclose(f);
  }
  ASSERT_TRUE(stmtfileopen(path.c_str(), 1, 1));
  inputstate().inputwait = 0;
  headlessevent(0);
  EXPECT_EQ(inputstate().condtop, 0);
  headlesscurrent(h);
  EXPECT_EQ(inputstate().condtop, -1);
  headlessfree(other);
  headlesscurrent(h);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

std::string reported;

struct ElseParts : CmdLoop {
  void SetUp() override {
    CmdLoop::SetUp();
    reported.clear();
    outhooks.windowtext = [](const char* t, int32_t n) { reported.append(t, size_t(n)); };
    outhooks.windownewline = [] { reported += '\n'; };
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    CmdLoop::TearDown();
  }
  bool said(int32_t m) { return reported.find(msgtext(m)) != std::string::npos; }
};

TEST_F(ElseParts, TheFirstPartWhoseConditionHoldsRuns) {
  lines({"variables", "x", "y", "z", "end"});
  struct Case {
    float x, y;
  } cases[] = {{7, 1}, {4, 2}, {1, 3}};
  for (const Case& c : cases) {
    h.work.dataarea.at(h.work.dictionary.at(entry("x") + 3)) = std::bit_cast<int32_t>(c.x);
    lines({"y = 0", "z = 0", "if x > 5", "y = 1", "else if x > 2", "y = 2", "else", "y = 3"});
    EXPECT_EQ(real("y"), 0.0f);  // nothing runs before END
    line("end");
    EXPECT_EQ(real("y"), c.y) << c.x;
    EXPECT_EQ(h.work.openblock, 0);
    EXPECT_EQ(h.work.msgno, 0);
  }
  // Without an ELSE nothing runs when no condition holds; an IF nested in a
  // later part keeps its own parts.
  lines({"x = 1", "y = 0", "if x > 5", "y = 1", "else if x > 2", "y = 2", "end"});
  EXPECT_EQ(real("y"), 0.0f);
  lines({"if x > 5", "y = 1", "else", "if x < 0", "y = 4", "else", "y = 5", "end", "z = 6", "end"});
  EXPECT_EQ(real("y"), 5.0f);
  EXPECT_EQ(real("z"), 6.0f);
  EXPECT_TRUE(reported.empty()) << reported;
}

TEST_F(ElseParts, PartsInsideAProcedureRunOnEveryCall) {
  lines({"sets", "s 4", "end", "variables", "x", "n", "big", "small", "end"});
  lines({"procedure classify", "if x > 2", "big = big + 1", "else", "small = small + 1", "end", "end"});
  lines({"do s", "x = x + 1", "call classify", "end"});
  EXPECT_EQ(real("big"), 2.0f);
  EXPECT_EQ(real("small"), 2.0f);
  EXPECT_TRUE(reported.empty()) << reported;
}

TEST_F(ElseParts, MisplacedPartsAreReportedAndTheLoopGoesOn) {
  lines({"sets", "s 2", "end", "variables", "y", "end"});
  line("else");
  EXPECT_TRUE(said(291)) << reported;
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  reported.clear();
  lines({"do s", "y = y + 1", "else"});
  EXPECT_TRUE(said(292)) << reported;
  line("end");
  EXPECT_EQ(real("y"), 2.0f);  // the loop is whole without the refused part
  reported.clear();
  lines({"if y > 1", "y = 10", "else if", "y = 20", "end"});
  EXPECT_EQ(real("y"), 10.0f);
  EXPECT_TRUE(reported.empty()) << reported;
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// The menu, block-line and DEFINE compilers are not part of this system:
// their wait states answer 536 and the session goes on with the next line.
TEST_F(ElseParts, CompilersNotBuiltAnswerAndTheLoopGoesOn) {
  lines({"variables", "x", "end"});
  for (int32_t rs : {37, 38, 39, 40, 41, 42, 43, 44, 46}) {
    reported.clear();
    h.expr.resumestate = rs;
    inputstate().inputwait = 0;
    headlesstype("x = x + 1");
    EXPECT_TRUE(said(536)) << rs << ": " << reported;
    EXPECT_EQ(h.expr.resumestate, kResumeNextLine) << rs;
    EXPECT_EQ(h.work.msgno, 0) << rs;
    line("x = x + 1");
    EXPECT_EQ(h.expr.resumestate, kResumeNextLine) << rs;
  }
  EXPECT_EQ(real("x"), 9.0f);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(ElseParts, DriverCommands) {
  // 7 (a stop code of 7): the statement interrupted by Esc is resumed.
  lines({"variables", "x", "end", "procedure p", "ask continue", "x = 1", "end"});
  EXPECT_EQ(line("p"), 11);  // waiting for a key
  EXPECT_EQ(headlessevent(KC_ESC * 256), kResumeNextLine);
  EXPECT_NE(h.work.suspendpc, 0);
  EXPECT_EQ(real("x"), 0.0f);
  EXPECT_EQ(headlessevent(KC_ESC * 256 + 7), 11);  // the ASK runs again
  EXPECT_EQ(headlessevent(256 + 'k'), kResumeNextLine);
  EXPECT_EQ(real("x"), 1.0f);
  EXPECT_EQ(h.work.suspendpc, 0);
  // A stop code that is no driver command changes nothing.
  EXPECT_EQ(headlessevent(KC_ESC * 256 + 77), kResumeNextLine);
  EXPECT_GT(entry("x"), 0);

  // 9 (the window system's stop request) between the statements of an
  // interactive command file: its command grammar stops the file and the
  // session is back at the console, its program gone as for every command
  // but 4 and 10.
  std::string path = ::testing::TempDir() + "/keys.cmd";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("x = 2\nx = 3\n", f);
    std::fclose(f);
  }
  auto between = [&] {
    ASSERT_TRUE(stmtfileopen(path.c_str(), 1, 1));
    h.expr.resumestate = kResumeKey;
    inputstate().inputwait = 0;
  };
  between();
  EXPECT_EQ(headlessevent(0x7E41), kResumeNextLine);
  EXPECT_EQ(h.work.inputmode, 0);
  EXPECT_EQ(h.work.instream, 0);
  EXPECT_EQ(inputstate().drivercmd, 10);
  EXPECT_EQ(entry("x"), 0);
  EXPECT_EQ(reported.find_first_not_of('\n'), std::string::npos) << reported;
  lines({"variables", "y", "end", "y = 6"});  // typed lines are statements again
  EXPECT_EQ(real("y"), 6.0f);

  // 2 (F2): the session starts afresh.
  between();
  EXPECT_EQ(headlessevent((30 + 2) * 256), kResumeNextLine);
  EXPECT_EQ(entry("y"), 0);
  EXPECT_EQ(h.work.instream, 0);
  EXPECT_EQ(h.work.inputmode, 0);
  lines({"variables", "y", "end", "y = 7"});
  EXPECT_EQ(real("y"), 7.0f);

  // 4 (F4): the command file goes on.
  between();
  headlessevent((30 + 4) * 256);
  EXPECT_EQ(real("y"), 7.0f);
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);

  // 1 (F1): the program ends.
  between();
  EXPECT_EQ(headlessevent((30 + 1) * 256), 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(ElseParts, ChoiceBranchesAreChainedBehindTheChoice) {
  lines({"variables", "x", "end", "procedure confirm"});
  int32_t at = h.work.codearea.fill;
  lines({"ask 'Go on?' yes", "x = 1", "else no", "x = 2", "else", "x = 3"});
  EXPECT_TRUE(reported.empty()) << reported;
  tArea& c = h.work.codearea;
  ASSERT_EQ(c.at(at), 19);
  EXPECT_EQ(h.work.openblock, at);
  EXPECT_EQ(c.at(at + 4), 6);  // the prompt's length, then its text
  EXPECT_EQ(std::memcmp(c.word(at + 5), "Go on?", 6), 0);
  // Three branches: [next, kind, pattern...], the last one kind 0.
  int32_t b1 = c.at(at + 2);
  ASSERT_GT(b1, at);
  EXPECT_EQ(c.at(b1 + 1), 1);
  EXPECT_EQ(uint32_t(c.at(b1 + 2)), namecodeof("yes", 3, nullptr));
  int32_t b2 = c.at(b1);
  ASSERT_GT(b2, b1);
  EXPECT_EQ(c.at(b2 - 1), 50);  // the part before ends with END
  EXPECT_EQ(c.at(b2 + 1), 1);
  EXPECT_EQ(uint32_t(c.at(b2 + 2)), namecodeof("no", 2, nullptr));
  int32_t b3 = c.at(b2);
  ASSERT_GT(b3, b2);
  EXPECT_EQ(c.at(b3), 0);
  EXPECT_EQ(c.at(b3 + 1), 0);
  line("end");
  EXPECT_EQ(c.at(at + 3), c.fill);  // END gives the choice its exit
  EXPECT_EQ(h.work.openblock, 0);
  line("end");
  EXPECT_EQ(h.work.curproc, 0);
  // Outside a procedure a choice is refused.
  reported.clear();
  line("ask 'Now?'");
  EXPECT_TRUE(said(289)) << reported;
  EXPECT_EQ(h.work.openblock, 0);
}

}  // namespace
}  // namespace vendrika

#include "compiler/lookup.h"
#include "runtime/fileunit.h"

namespace vendrika {
namespace {

// Declaration blocks for a file: "variables FILE" and "sets FILE" write the
// definitions to the file's data bank, and the variables take their places
// there at the block's end.
TEST_F(ElseParts, DeclarationsForAFileGoToItsBank) {
  std::string path = ::testing::TempDir() + "/declared.dba";
  std::remove(path.c_str());
  dbopenunit(path.c_str(), 2, 1);
  ASSERT_EQ(h.work.msgno, 0);
  uint32_t name = namecodeof("sales", 5, nullptr);
  int32_t file = dictappend(name, kClsFile, 14);
  ASSERT_GT(file, 0);
  h.work.dictionary.at(file + 10) = 2;
  lines({"sets file", "region 3", "end"});  // "file" is no file: refused
  EXPECT_TRUE(said(265)) << reported;
  reported.clear();
  lines({"sets sales", "region 3", "end", "variables sales", "price (region) = (5)", "units", "end"});
  EXPECT_EQ(reported.find_first_not_of('\n'), std::string::npos) << reported;
  EXPECT_EQ(h.work.dictionary.at(file + 8), 3);  // three definitions written
  for (const char* v : {"price", "units"}) {
    int32_t e = entry(v);
    ASSERT_GT(e, 0) << v;
    EXPECT_EQ(uint32_t(h.work.dictionary.at(e + 3)) >> 28, 2u) << v;  // its values are in the bank
    int32_t buf[64] = {};
    EXPECT_GT(dbcatalogread(2, int32_t(namecodeof(v, int32_t(std::strlen(v)), nullptr)), buf, 64), 0) << v;
  }
  // The initial values went with price.
  int32_t ref = h.work.dictionary.at(entry("price") + 3) & 0x0fffffff;
  int32_t vals[3] = {};
  ASSERT_EQ(unitreadwords(2, vals, 3, ref), 0);
  for (int32_t v : vals) EXPECT_EQ(std::bit_cast<float>(v), 5.0f);
  int32_t buf[64] = {};
  EXPECT_EQ(dbcatalogread(2, int32_t(namecodeof("region", 6, nullptr)), buf, 64), 5);
  EXPECT_EQ(buf[1], 3);
  // A block without a file keeps its variables in memory.
  lines({"variables", "plain", "end", "plain = 4"});
  EXPECT_EQ(real("plain"), 4.0f);
  unitclose(2);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vendrika

#include "textui/textwin.h"

namespace vendrika {
namespace {

struct PromptWindow : ElseParts {
  tConsole console;
  void SetUp() override {
    ElseParts::SetUp();
    ASSERT_TRUE(consoleinit(console));
    curconsole = &console;
  }
  void TearDown() override {
    curconsole = nullptr;
    consolefree(console);
    ElseParts::TearDown();
  }
  std::string row(int32_t r, int32_t from, int32_t n) {
    std::string t;
    for (int32_t c = from; c < from + n; ++c) t += char(scrcell(console.screenbuf, c, r) & 255);
    return t;
  }
};

// The prompting states edit in a framed window with their own prompt text,
// and the screen under the window comes back when the line is given.
TEST_F(PromptWindow, FramedPromptAndTheScreenPutBack) {
  const tTextWin& c = console.consolewin;
  int32_t mid = c.top + (c.bottom - c.top + 1) / 2;
  for (int32_t r = mid - 1; r <= mid + 1; ++r) winputs("under the window......................", 38, c.attr, 2, r);
  std::vector<std::string> before;
  for (int32_t r = mid - 1; r <= mid + 1; ++r) before.push_back(row(r, 0, 80));
  struct Case {
    int32_t state;
    const char* prompt;
  } cases[] = {{50, "Answer: "}, {51, "File name: "}, {53, "Find: "}, {54, "Go to line: "}, {57, "Replace with: "}, {58, "Key: "}};
  for (const Case& k : cases) {
    cmdprompt(k.state);
    ASSERT_TRUE(inputstate().promptopen) << k.state;
    const tTextWin& w = inputstate().promptwin;
    EXPECT_EQ(w.top, mid);
    EXPECT_EQ(scrcell(console.screenbuf, w.left - 1, w.top - 1) & 255, 218) << k.state;  // the frame
    EXPECT_EQ(row(mid, w.left, int32_t(std::strlen(k.prompt))), k.prompt) << k.state;
    for (char ch : std::string("abc")) headlessevent(256 + ch);
    EXPECT_EQ(row(mid, w.left + int32_t(std::strlen(k.prompt)), 3), "abc");
    headlessevent(kKeyEnter);
    EXPECT_FALSE(inputstate().promptopen);
    for (int32_t r = mid - 1; r <= mid + 1; ++r) EXPECT_EQ(row(r, 0, 80), before[size_t(r - mid + 1)]) << k.state;
    // Nothing waits in these states in this system: reported, and the
    // session reads statements again.
    EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  }
  // 13 prompts on the console line, without a window.
  cmdprompt(13);
  EXPECT_FALSE(inputstate().promptopen);
  headlessevent(kKeyEnter);
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A part refused because the code area is full: the system error abandons
// the block typed at command level with its code, and the next block typed
// starts afresh.
TEST_F(ElseParts, ABlockAbandonedForAFullCodeAreaLeavesNothingBehind) {
  lines({"variables", "x", "y", "end", "x = 0", "if x > 1", "y = 1"});
  // The words the part takes, measured on a block like it.
  int32_t before = h.work.codearea.fill;
  line("else if x < 5");
  int32_t words = h.work.codearea.fill - before;
  lines({"end", "y = 0"});
  int32_t fill = h.work.codearea.fill;
  lines({"if x > 1", "y = 1"});
  int32_t top = h.work.codearea.top;
  h.work.codearea.top = h.work.codearea.fill + words;
  line("else if x < 5");
  h.work.codearea.top = top;
  EXPECT_TRUE(said(563)) << reported;
  EXPECT_EQ(h.work.openblock, 0);
  EXPECT_EQ(h.work.codearea.fill, fill);
  line("y = 9");  // at command level again: runs at once
  EXPECT_EQ(real("y"), 9.0f);
  reported.clear();
  lines({"if x < 1", "y = 5", "else", "y = 6", "end"});
  EXPECT_EQ(real("y"), 5.0f);
  EXPECT_TRUE(reported.empty()) << reported;
  EXPECT_EQ(h.work.codearea.fill, fill);
}

}  // namespace
}  // namespace vendrika
