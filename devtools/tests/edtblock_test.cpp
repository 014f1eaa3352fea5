// Marks, blocks, the delete stack, going to a line, find and translate.
#include "devtools/tests/edtfixture.h"

namespace vendrika {
namespace {

using EditorBlocks = EdtFixture;

// Command 11 marks the start of the block at its first press and the end at its second. A third
// press clears the block, so this needs an editor with no block marked. The cursor stays on line
// b.
void markrange(int a, int b) {
  EdtFixture::go(a);
  EdtFixture::key(11);
  EdtFixture::go(b);
  EdtFixture::key(11);
}

TEST_F(EditorBlocks, CopyAndMoveRefuseTargetsInsideTheBlock) {
  struct Case {
    int cmd, at;
    bool refused;
  };
  for (Case c : {Case{13, 11, true}, Case{13, 12, false}, Case{13, 10, true}, Case{13, 9, false}, Case{14, 9, true},
                 Case{14, 13, false}, Case{14, 12, true}}) {
    SCOPED_TRACE(std::to_string(c.cmd) + " on " + std::to_string(c.at));
    start();
    fill(numbered(20));
    markrange(10, 12);
    EXPECT_EQ(message(), "Range of lines marked");
    go(c.at);
    key(c.cmd);
    if (c.refused) {
      EXPECT_EQ(message(), "Bad target");
      EXPECT_EQ(lines(), numbered(20));
    } else {
      EXPECT_EQ(edcount(cur()), c.cmd == 13 ? 23 : 20);
      // The cursor ends on the first inserted line. A copy at 12 gives 13. A move at 13 first
      // takes three lines away above the target, so 13 becomes 10 and the block starts at 11,
      // which is 13 - 2.
      EXPECT_EQ(edline(cur()), c.at + (c.cmd == 14 && c.at > 12 ? -2 : 1));
    }
    // The buffer is modified, so the first Alt-X warns and the second leaves. That renews the
    // buffers and clears the marks, and the next case starts without a block.
    key(58);
    key(58);
  }
}

TEST_F(EditorBlocks, CopyBelowTheBlocksLastLine) {
  start();
  fill(numbered(20));
  markrange(10, 12);
  go(12);
  key(13);
  auto v = lines();
  EXPECT_EQ(std::vector<std::string>(v.begin() + 9, v.begin() + 15),
            (std::vector<std::string>{"10", "11", "12", "10", "11", "12"}));
  // Copies are unmarked; the block stays where it was.
  EXPECT_EQ(marks()[12], 0);
  EXPECT_EQ(edt().mark1, 10);
  EXPECT_EQ(edt().mark2, 12);
}

TEST_F(EditorBlocks, MovesKeepTheirMarksOnTheMovedLines) {
  struct Case {
    int target, first;
  };
  for (Case c : {Case{5, 6}, Case{20, 18}}) {
    SCOPED_TRACE(c.target);
    start();
    fill(numbered(20));
    markrange(10, 12);
    go(c.target);
    key(14);
    auto v = lines();
    EXPECT_EQ(std::vector<std::string>(v.begin() + c.first - 1, v.begin() + c.first + 2),
              (std::vector<std::string>{"10", "11", "12"}));
    EXPECT_EQ(edt().mark1, c.first);
    EXPECT_EQ(edt().mark2, c.first + 2);
    auto m = marks();
    // Marks are kept twice: as a flag on each line and as the range mark1 to mark2. Three flags in
    // all show that none stayed behind at the old place.
    EXPECT_EQ(std::count(m.begin(), m.end(), 1), 3);
    EXPECT_EQ(m[size_t(c.first - 1)], 1);
    EXPECT_EQ(edline(cur()), c.first);
    key(58);
    key(58);
  }
}

TEST_F(EditorBlocks, MoveBetweenPanes) {
  start();
  fill({"a", "b", "c"});
  markrange(1, 2);
  key(32);  // buffer 2
  type("x");
  key(14);
  EXPECT_EQ(lines(2), (std::vector<std::string>{"x", "a", "b"}));
  EXPECT_EQ(lines(1), std::vector<std::string>{"c"});
  EXPECT_EQ(edt().markbuf, 2);
  EXPECT_EQ(edt().mark1, 2);
  EXPECT_EQ(edt().mark2, 3);
}

TEST_F(EditorBlocks, DeleteStackGivesLinesBackInTheirOrder) {
  start();
  fill({"a", "b", "c", "d", "e"});
  go(2);
  key(28);
  key(28);
  key(28);
  EXPECT_EQ(lines(), (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(edline(cur()), 2);
  for (int i = 0; i < 3; ++i) key(57);
  EXPECT_EQ(lines(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  key(57);  // the stack's first, empty line
  EXPECT_EQ(lines(), (std::vector<std::string>{"a", "", "b", "c", "d", "e"}));
  int beeps = pbeepcount();
  // With the stack used up the command beeps and leaves the six lines as they are.
  key(57);
  EXPECT_EQ(pbeepcount(), beeps + 1);
  EXPECT_EQ(edcount(cur()), 6);
}

// A block of one line has the same start and end. Deleting that line must reset the range and its
// buffer to 0, or they would refer to a line that is gone.
TEST_F(EditorBlocks, DeletingLineOneWithMarksOnItClearsThem) {
  start();
  fill({"a", "b"});
  markrange(1, 1);
  go(1);
  key(39);
  EXPECT_EQ(edt().mark1, 0);
  EXPECT_EQ(edt().markbuf, 0);
}

TEST_F(EditorBlocks, GoToLine) {
  start();
  fill({"a", "b", "c", "    d", "e", "f", "g", "h", "i", "j", "k", "l"});
  go(4);
  // Going to a line puts the cursor on its first nonblank character, here after four blanks.
  EXPECT_EQ(cur().Column, 4);
  key(53);
  answer("0");
  EXPECT_EQ(message(), "No line marked");
  markrange(3, 5);
  go(9);
  key(53);
  answer("0");
  EXPECT_EQ(edline(cur()), 3);
  key(53);
  answer("12a");
  EXPECT_EQ(message(), "Line number not well formed");
  key(53);
  answer("13");
  EXPECT_EQ(message(), "Out of range line number");
  EXPECT_EQ(edline(cur()), 3);
}

TEST_F(EditorBlocks, CtrlDInsideAndOutsideTheBlock) {
  start();
  fill(numbered(20));
  markrange(10, 12);
  go(15);
  key(15);
  EXPECT_EQ(edcount(cur()), 17);
  EXPECT_EQ(edline(cur()), 12);
  EXPECT_EQ(edtext(cur()), "15");
  EXPECT_EQ(edt().mark1, 0);
  key(15);
  EXPECT_EQ(message(), "No source block");
  markrange(3, 5);
  go(4);
  int top = cur().Pane.top;
  key(15);
  // When the cursor line itself goes, the cursor takes the line after the block, which moves up to
  // the row where the block began.
  EXPECT_EQ(edtext(cur()), "6");
  EXPECT_EQ(cur().Pane.currow, top + 2);  // the block's first line was on the third row
  EXPECT_EQ(cur().Column, 0);
  EXPECT_EQ(row(top + 2, 0, 3), "6  ");
}

TEST_F(EditorBlocks, SecondMarkInAnotherBufferIsRefused) {
  start();
  fill({"a", "b"});
  key(11);
  key(32);
  key(11);
  EXPECT_EQ(message(), "Start of block marked in other buffer");
  EXPECT_EQ(edt().mark1, 1);
  // A second mark of 0 means the block is still open. The refusal keeps the first mark, so the
  // block can still be finished in buffer 1.
  EXPECT_EQ(edt().mark2, 0);
}

TEST_F(EditorBlocks, ClearingFromAnotherPaneKeepsEachBuffersLine) {
  start();
  fill(numbered(10));
  markrange(3, 5);
  go(8);
  key(32);  // buffer 2
  key(11);  // clears the block of buffer 1
  EXPECT_EQ(message(), "Range of lines cleared");
  EXPECT_EQ(edline(edt().buf[1]), 8);
  EXPECT_EQ(edt().curno, 2);
  key(31);
  EXPECT_EQ(marks(), std::vector<int>(10, 0));
  EXPECT_EQ(edline(cur()), 8);
}

TEST_F(EditorBlocks, MarkedLinesShowInTheMarkColour) {
  start();
  fill({"aa", "bb", "cc"});
  markrange(2, 3);
  int top = cur().Pane.top;
  EXPECT_EQ(attr(0, top), cur().Pane.attr);
  EXPECT_EQ(attr(0, top + 1), cur().Pane.hiattr);
  EXPECT_EQ(attr(5, top + 1), cur().Pane.attr);  // blanks past the end stay plain
  key(11);
  EXPECT_EQ(message(), "Range of lines cleared");
  EXPECT_EQ(attr(0, top + 1), cur().Pane.attr);
}

using EditorFind = EdtFixture;

TEST_F(EditorFind, FindOnAndAfterAnOccurrence) {
  start();
  fill({"xx ab", "ab", "zz"});
  key(40);
  answer("ab");
  EXPECT_EQ(message(), "Found");
  EXPECT_EQ(edline(cur()), 1);
  EXPECT_EQ(cur().Column, 3);
  key(50);
  EXPECT_EQ(edline(cur()), 2);
  EXPECT_EQ(cur().Column, 0);
  key(50);  // wraps to line 1
  EXPECT_EQ(edline(cur()), 1);
  EXPECT_EQ(cur().Column, 3);
}

// A search that wraps all the way round to the occurrence it started from counts as a failure, and
// the cursor does not move.
TEST_F(EditorFind, TheOnlyOccurrenceIsNotFoundAgain) {
  start();
  fill({"one", "two ab", "three"});
  key(40);
  answer("ab");
  EXPECT_EQ(cur().Column, 4);
  key(50);
  EXPECT_EQ(message(), "Not found");
  EXPECT_EQ(edline(cur()), 2);
  EXPECT_EQ(cur().Column, 4);
}

TEST_F(EditorFind, SearchWrapsFromTheLastLine) {
  start();
  fill({"a", "needle", "b", "c"});
  go(4);
  key(40);
  answer("needle");
  EXPECT_EQ(edline(cur()), 2);
}

TEST_F(EditorFind, NoPatternAndLongPatternMessages) {
  start();
  key(50);
  EXPECT_EQ(message(), "No pattern");
  std::string p(100, 'q');
  // The pattern holds its length in the first byte and its text after it. The message is cut to 63
  // characters: 14 of fixed text and 49 of the 100 letters.
  edt().pattern[0] = 100;
  std::memcpy(edt().pattern + 1, p.data(), 100);
  edtmsg(12);
  EXPECT_EQ(message(), "Searching for " + std::string(63 - 14, 'q'));
}

// The replacement contains the pattern, so the search must continue after the inserted text and
// must stop on coming back to its start; otherwise it would go on replacing its own output. The
// second and third cases start in the middle and reach the earlier occurrences by wrapping.
TEST_F(EditorFind, GlobalTranslateReplacesEachOccurrenceOnce) {
  struct Case {
    std::vector<std::string> text;
    int line, col;
    std::vector<std::string> want;
  };
  for (Case c : {Case{{"aaa"}, 1, 0, {"aaaaaa"}}, Case{{"a a a"}, 1, 2, {"aa aa aa"}},
                 Case{{"a", "ba", "a"}, 2, 0, {"aa", "baa", "aa"}}}) {
    start();
    fill(c.text);
    go(c.line);
    key(5);
    for (int i = 0; i < c.col; ++i) key(2);
    // The values returned are resume states, not commands: 56 waits for the pattern, 57 for the
    // replacement, 49 for a decision at an occurrence, and 48 is the command state.
    EXPECT_EQ(key(55), 56);
    EXPECT_EQ(answer("a"), 57);
    EXPECT_EQ(answer("aa"), 49);
    EXPECT_EQ(message(), "l=local; g=global; Alt-X=exit; Other=skip");
    EXPECT_EQ(key(1, 'g'), 48);
    EXPECT_EQ(lines(), c.want);
    EXPECT_EQ(message(), "Not found");
    key(58);
    key(58);
  }
}

TEST_F(EditorFind, TranslateLocalSkipAndExit) {
  start();
  fill({"cat cat cat cat"});
  key(55);
  answer("cat");
  EXPECT_EQ(answer("dog"), 49);
  EXPECT_EQ(key(1, 'l'), 49);
  EXPECT_EQ(key(1, 'x'), 49);  // skip
  EXPECT_EQ(key(1, 'L'), 49);
  // While the translation asks, Alt-X ends just the translation and returns to state 48. The
  // fourth cat stays as it was.
  EXPECT_EQ(key(58), 48);
  EXPECT_EQ(lines()[0], "dog cat dog cat");
  // A shorter replacement.
  go(1);
  key(55);
  answer("dog");
  answer("d");
  EXPECT_EQ(key(1, 'g'), 48);
  EXPECT_EQ(lines()[0], "d cat d cat");
  // Eleven characters and a blank: the row must be cleared past the new, shorter end, or remains
  // of the old text would show.
  EXPECT_EQ(row(3, 0, 12), "d cat d cat ");
}

TEST_F(EditorFind, TranslatingWhatIsNotThereAsksNothing) {
  start();
  fill({"abc"});
  key(55);
  answer("zz");
  // Without an occurrence there is nothing to decide, so state 49 is skipped.
  EXPECT_EQ(answer("y"), 48);
  EXPECT_EQ(message(), "Not found");
  EXPECT_EQ(key(55), 56);
  // An empty pattern ends the command at once, before the replacement is asked for.
  EXPECT_EQ(answer(""), 48);
}

}  // namespace
}  // namespace vendrika
