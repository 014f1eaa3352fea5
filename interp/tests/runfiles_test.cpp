// RUN of command files from command files, typed in a session: each file
// reads on behind the RUN once the file it ran has ended, in its own mode.
#include <string>

#include "headlessfixture.h"
#include "interp/cmdstate.h"
#include "interp/stmtinput.h"

namespace vendrika {
namespace {

// Runs small command files through a headless session and checks that a file which runs another
// one carries on behind that statement. The tests write the files first, start them by a typed
// RUN, by a direct run of the file or by opening it as the session's input, and then search the
// text gathered in `shown`. Afterwards they look at the input state and work state, which should
// be back at zero once each file has ended.
struct RunFiles : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    catchconsole();
  }
};

TEST_F(RunFiles, EachFileReadsOnInItsOwnModeAfterTheOneItRan) {
  struct Case {
    const char* outer;
    const char* inner;
  } cases[] = {{"outer.pdm", "inner.pdm"}, {"outer.pdm", "inner.cmd"}, {"outer.cmd", "inner.pdm"},
               {"outer.cmd", "inner.cmd"}};
  for (const Case& c : cases) {
    // A fresh session for each pair.
    headlessfree(h);
    ASSERT_TRUE(headlesscreate(h));
    // The inner file is written first because its path becomes part of the outer file's text.
    std::string inner = file(c.inner, "write 'inner'\n");
    std::string outer = file(c.outer, "write 'before'\nrun " + inner + "\nwrite 'after'\nwrite 'last'\n");
    shown.clear();
    headlesstype("run " + outer);
    std::string want = "before\ninner\nafter\nlast\n";
    // Lines a command file shows as it reads them are not what is checked.
    std::string got;
    // Gathers each expected line at most once, in this fixed order, so the comparison proves
    // presence only; the order of inner and after is checked by position below. The newline in the
    // pattern keeps an echoed statement from matching: in "write 'inner'" a quote stands between
    // the word and the line end.
    for (const char* w : {"before\n", "inner\n", "after\n", "last\n"}) {
      size_t at = shown.find(w);
      if (at != std::string::npos) got += w;
    }
    EXPECT_EQ(got, want) << c.outer << " " << c.inner << ": " << shown;
    size_t a = shown.find("inner\n"), b = shown.find("after\n");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << shown;
    // Both have ended: the console reads again.
    EXPECT_EQ(inputstate().cmdfilemode, 0) << c.outer << " " << c.inner;
    EXPECT_EQ(h.work.inputmode, 0) << c.outer << " " << c.inner;
    EXPECT_EQ(h.work.instream, 0) << c.outer << " " << c.inner;
  }
}

TEST_F(RunFiles, RunInlineGivesTheCallerItsReaderBack) {
  struct Case {
    const char* name;
    // In the stopped cases `want` still holds the caller's later lines: STOP ends the inlined
    // file, not the file or procedure that ran it.
    std::string outer, inner, want;
  } cases[] = {
      {"top level", "write 'before'\nrun inline %s\nwrite 'after'\n", "write 'inner'\n", "before\ninner\nafter\n"},
      {"stopped", "write 'before'\nrun inline %s\nwrite 'after'\n", "write 'inner'\nstop\nwrite 'never'\n",
       "before\ninner\nafter\n"},
      {"procedure",
       "procedure p\nwrite 'p1'\nrun inline %s\nwrite 'p2'\nend\ncall p\nwrite 'after'\n",
       "write 'inner'\n", "p1\ninner\np2\nafter\n"},
      {"procedure stopped",
       "procedure p\nwrite 'p1'\nrun inline %s\nwrite 'p2'\nend\ncall p\nwrite 'after'\n",
       "write 'inner'\nstop\nwrite 'never'\n", "p1\ninner\np2\nafter\n"},
  };
  for (const Case& c : cases) {
    headlessfree(h);
    ASSERT_TRUE(headlesscreate(h));
    std::string inner = file("inner.stm", c.inner);
    std::string outer = c.outer;
    // Each outer text needs its one %s, since replace throws when find returns npos.
    outer.replace(outer.find("%s"), 2, inner);
    std::string path = file("outer.stm", outer);
    shown.clear();
    h.work.outstream = kOutStdout;
    ASSERT_TRUE(headlessrunfile(path));
    EXPECT_EQ(shown.find("never"), std::string::npos) << c.name << ": " << shown;
    // Each wanted line in its order.
    size_t from = 0, at = 0;
    // `w` is the start of a wanted line and `at` its newline: for "before\ninner\n" they are 0 and
    // 6, then 7 and 12. `from` moves past the start of each match, so the next line must appear
    // later; a missing line leaves it where it was and the rest are still looked for.
    for (size_t w = 0; (at = c.want.find('\n', w)) != std::string::npos; w = at + 1) {
      size_t seen = shown.find(c.want.substr(w, at - w), from);
      EXPECT_NE(seen, std::string::npos) << c.name << ": " << c.want.substr(w, at - w) << " in " << shown;
      if (seen != std::string::npos) from = seen + 1;
    }
    // No procedure may stay current or suspended, which matters most where STOP came while p was
    // running.
    EXPECT_EQ(h.work.suspendpc, 0) << c.name;
    EXPECT_EQ(h.work.curproc, 0) << c.name;
  }
}

TEST_F(RunFiles, AStopInAStatementFileEndsItsReading) {
  std::string f = file("stops.cmd", "write 'one'\nstop\nwrite 'two'\n");
  h.work.outstream = kOutStdout;
  // A file ended by STOP still counts as run, so the call returns true.
  ASSERT_TRUE(headlessrunfile(f));
  EXPECT_EQ(shown.find("two"), std::string::npos) << shown;
  EXPECT_NE(shown.find("one"), std::string::npos) << shown;
}

TEST_F(RunFiles, ACommandFileOpenedByTheSessionReadsOnAfterOneItRan) {
  std::string inner = file("inner.pdm", "write 'inner'\n");
  std::string outer = file("outer.pdm", "run " + inner + "\nwrite 'after'\n");
  ASSERT_TRUE(stmtfileopen(outer.c_str(), 1, 1));
  inputstate().inputwait = 0;
  h.work.outstream = kOutStdout;
  // This one event has to carry the reading through both files, as nothing else drives the session
  // before the checks.
  headlessevent(0);
  size_t a = shown.find("inner\n"), b = shown.find("after\n");
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << shown;
  EXPECT_EQ(inputstate().cmdfilemode, 0);
  EXPECT_EQ(h.work.instream, 0);
}

}  // namespace
}  // namespace vendrika
