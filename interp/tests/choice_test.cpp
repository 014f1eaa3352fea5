/*
 * Checks how an ASK block inside a procedure waits for a reply and picks a branch. Calling the
 * procedure runs it up to the question and returns kResumeChoice; the next line typed is then the
 * reply, and any other result means a branch was taken. Each branch sets x to its own value, which
 * shows which one ran.
 */
#include "interp/choice.h"

#include "interp/tests/fmtfixture.h"
#include "platform/window.h"

namespace vendrika {
namespace {

struct Choice : FmtSession {
  void define(const std::vector<std::string>& body) {
    lines({"variables", "x", "y", "z", "end", "procedure pick"});
    lines(body);
    // The first END closes the choice and the second the procedure; curproc is 0 only when both
    // were accepted.
    lines({"end", "end"});
    ASSERT_EQ(h.work.curproc, 0) << fmtwritten;
  }
};

const std::vector<std::string> kYesNo = {"ask 'Go on?' yes", "x = 1", "else no", "x = 2"};

TEST_F(Choice, ANameBranchTakesItsReply) {
  define(kYesNo);
  EXPECT_EQ(line("pick"), kResumeChoice);
  EXPECT_EQ(count("Go on?"), 1) << fmtwritten;
  EXPECT_NE(line("yes"), kResumeChoice);
  EXPECT_EQ(real("x"), 1.0f);
  EXPECT_EQ(h.work.openblock, 0);
  line("pick");
  EXPECT_NE(line("no"), kResumeChoice);
  EXPECT_EQ(real("x"), 2.0f);
}

TEST_F(Choice, NoMatchAtTheConsoleBeepsWithoutASecondPrompt) {
  define(kYesNo);
  line("pick");
  int beeps = pbeepcount();
  // The choice still waits after the wrong reply, so the next line is taken as another reply and
  // not as a statement.
  EXPECT_EQ(line("maybe"), kResumeChoice);
  EXPECT_EQ(pbeepcount(), beeps + 1);
  EXPECT_EQ(count("Go on?"), 1) << fmtwritten;
  EXPECT_NE(line("no"), kResumeChoice);
  EXPECT_EQ(real("x"), 2.0f);
}

TEST_F(Choice, NoMatchFromAFilePromptsAgain) {
  runfile(
      "variables\nx\nend\nprocedure pick\nask 'Go on?' yes\nx = 1\nelse no\nx = 2\nend\nend\n"
      "pick\nmaybe\nno\n");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(real("x"), 2.0f) << fmtwritten;
  // The file's "maybe" is used up as a reply, so the question is shown once for it and once more
  // for "no".
  EXPECT_EQ(count("Go on?"), 2) << fmtwritten;
}

TEST_F(Choice, AnyReplyBranchTakesAnEmptyLine) {
  define({"ask 'Press Enter'", "x = 5", "else yes", "x = 6"});
  line("pick");
  EXPECT_NE(line(""), kResumeChoice);
  EXPECT_EQ(real("x"), 5.0f);
  line("pick");
  EXPECT_NE(line("yes"), kResumeChoice);
  EXPECT_EQ(real("x"), 5.0f);  // the first branch takes any reply
}

TEST_F(Choice, NumbersAreRepliesAsNames) {
  define({"ask 'Which one?' 1", "x = 1", "else 2", "x = 2"});
  line("pick");
  EXPECT_NE(line("2"), kResumeChoice);
  EXPECT_EQ(real("x"), 2.0f);
}

TEST_F(Choice, ASelectionBranchSelectsTheReply) {
  lines({"sets", "s 5", "end"});
  define({"ask 'Which members?' select s", "x = 1", "else", "x = 2"});
  int32_t s = entry("s", kClsSet);
  ASSERT_GT(s, 0);
  line("pick");
  EXPECT_NE(line("2, 4"), kResumeChoice);
  EXPECT_EQ(real("x"), 1.0f);
  // The set's entry leads to its selection, stored as a count followed by the member numbers: 2,
  // then 2 and 4.
  int32_t l = h.work.dictionary.at(s + 3);
  ASSERT_EQ(h.work.dictionary.at(l), 2);
  EXPECT_EQ(h.work.dictionary.at(l + 1), 2);
  EXPECT_EQ(h.work.dictionary.at(l + 2), 4);
  // A reply that is no selection goes to the next branch, and the code
  // area is as before.
  int32_t fill = h.work.codearea.fill;
  line("pick");
  // The set has five members, so 9 selects nothing and the ELSE branch runs.
  EXPECT_NE(line("9"), kResumeChoice);
  EXPECT_EQ(real("x"), 2.0f);
  EXPECT_EQ(h.work.codearea.fill, fill);
}

TEST_F(Choice, AMemberNameBranchMakesAnAlias) {
  lines({"variables", "w", "a", "b", "end"});
  define({"ask 'Which variable?' alias w (a, b)", "x = 1", "else", "x = 2"});
  lines({"a = 3", "b = 7"});
  line("pick");
  EXPECT_NE(line("b"), kResumeChoice);
  EXPECT_EQ(real("x"), 1.0f);
  int32_t w = entry("w");
  EXPECT_EQ(h.work.dictionary.at(w + 1), 0);
  // The alias now refers to the entry of b itself.
  EXPECT_EQ(h.work.dictionary.at(w + 2), entry("b"));
  // A name not listed is no match.
  line("pick");
  // y is a declared variable, but only a and b are listed.
  EXPECT_NE(line("y"), kResumeChoice);
  EXPECT_EQ(real("x"), 2.0f);
}

}  // namespace
}  // namespace vendrika
