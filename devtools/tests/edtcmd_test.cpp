// The editor's command step: line edits, cursor keys, the status row, the
// keys that do nothing, and leaving and starting again.
#include "devtools/tests/edtfixture.h"

namespace vendrika {
namespace {

using Editor = EdtFixture;

TEST_F(Editor, StartShowsTitleHintStatusAndOneEmptyBuffer) {
  start();
  EXPECT_EQ(row(0, 1, 11), "EDITOR Menu");
  EXPECT_EQ(row(1, 1, 12), "Alt-H,L:Help");
  // B and 1 at, the slash at R-5; the line number is
  // right-aligned in five cells, the count left-aligned.
  EXPECT_EQ(row(1, 58, 22), "B1   1   1     1/1    ");
  EXPECT_EQ(edcount(cur()), 1);
  EXPECT_EQ(cur().FileName, "");
  // The editor starts in buffer 1, although the buffers are numbered from 0 to 9.
  EXPECT_EQ(edt().curno, 1);
}

TEST_F(Editor, StatusRowKeepsB1ForEveryBufferAndAlignsNumbers) {
  start();
  fill(numbered(12));
  go(12);
  key(2);  // Right: column 2
  // The status row counts columns from 1 while Column counts from 0: one step right of the first
  // character shows as 2.
  EXPECT_EQ(row(1, 58, 22), "B1   1   2    12/12   ");
  key(32);  // F2: buffer 2 current
  EXPECT_EQ(edt().curno, 2);
  EXPECT_EQ(row(1, 58, 2), "B1");
  // The line number and the count follow the current buffer, here the single empty line of buffer
  // 2.
  EXPECT_EQ(row(1, 68, 12), "     1/1    ");
}

// The cursor column in "abc" at which Enter is pressed, the lines expected and the line the cursor
// ends on.
struct EnterCase {
  int col;
  std::vector<std::string> want;
  int line;
};

// At column 1 the text splits into a and bc, and at column 0 an empty line is left above. On the
// last character, column 2, Enter leaves the text whole and opens an empty line below, just as it
// does past the end at column 3.
TEST_F(Editor, EnterSplitsOnlyBeforeTheLastCharacter) {
  for (EnterCase c : {EnterCase{2, {"abc", ""}, 2}, EnterCase{1, {"a", "bc"}, 2}, EnterCase{0, {"", "abc"}, 2},
                      EnterCase{3, {"abc", ""}, 2}}) {
    SCOPED_TRACE(c.col);
    start();
    type("abc");
    key(5);
    for (int i = 0; i < c.col; ++i) key(2);
    key(16);
    EXPECT_EQ(lines(), c.want);
    EXPECT_EQ(edline(cur()), c.line);
    EXPECT_EQ(cur().Column, 0);
    key(58);
    key(58);
  }
}

TEST_F(Editor, SplitKeepsAMarkedLinesMarkOnBothHalves) {
  start();
  fill({"x", "hello world", "y"});
  go(2);
  key(11);
  // The second press on the same line closes a block of one line.
  key(11);
  for (int i = 0; i < 5; ++i) key(2);
  key(16);
  EXPECT_EQ(lines(), (std::vector<std::string>{"x", "hello", " world", "y"}));
  EXPECT_EQ(marks(), (std::vector<int>{0, 1, 1, 0}));
  // The marks move from the inserted line on: the range stays 2 to 2.
  EXPECT_EQ(edt().mark1, 2);
  EXPECT_EQ(edt().mark2, 2);
}

// Tab stops are eight columns apart. Tab goes from 5 to 8 and from 9 to 16, but stops at the end
// of a shorter line, here 6. Ctrl-Enter goes back to the nearest stop before the cursor: 9 gives
// 8, 8 gives 0, and 0 stays.
TEST_F(Editor, TabAndCtrlEnterMoveBetweenTabStops) {
  struct Case {
    std::string text;
    int from, cmd, want;
  };
  for (Case c : {Case{"0123456789abc", 5, 9, 8}, Case{"012345", 5, 9, 6}, Case{"0123456789abcdefghij", 9, 9, 16},
                 Case{"0123456789abc", 8, 10, 0}, Case{"0123456789abc", 9, 10, 8}, Case{"0123456789abc", 0, 10, 0}}) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.from) + " " + std::to_string(c.cmd));
    start();
    type(c.text);
    key(5);
    for (int i = 0; i < c.from; ++i) key(2);
    key(c.cmd);
    EXPECT_EQ(cur().Column, c.want);
    key(58);
    key(58);
  }
}

TEST_F(Editor, NoOpKeysChangeNothingAndShowNothing) {
  start();
  fill({"abc", "def"});
  key(2);
  key(2);
  key(2);  // end of line 1
  // Puts a known message on the screen first, so that any message from the keys below would show
  // as a difference.
  edtmsg(7);
  std::string msg = message(), screen = row(3) + row(4);
  key(49);  // F19 at the end of the line
  key(5);
  key(4);   // Backspace at column 0
  for (int cmd : {66, 67, 68, 0, 60, 200})  // Ctrl-X, Ctrl-C, Ctrl-V, F7 and F10 (no command), others
    key(cmd);
  EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(message(), msg);
  EXPECT_EQ(row(3) + row(4), screen);
}

// Deleting the last line leaves a buffer with no lines at all, unlike a new buffer with its one
// empty line. These commands have no line to work on and must say so instead of touching one.
TEST_F(Editor, CommandsNeedingLinesSayEmptyBuffer) {
  start();
  key(39);  // F9 deletes the only line
  EXPECT_EQ(edcount(cur()), 0);
  for (int cmd : {2, 3, 4, 9, 17, 20, 28, 49, 50, 51, 53}) {
    // Replaces the message of the previous command, which would otherwise let the next check pass
    // by itself.
    edtmsg(7);
    EXPECT_EQ(key(cmd), 48) << cmd;
    EXPECT_EQ(message(), "Empty buffer") << cmd;
  }
  // Typing does not need a line: it makes the first one itself.
  type("z");
  EXPECT_EQ(lines(), std::vector<std::string>{"z"});
}

TEST_F(Editor, TypingInsertOverwriteBackspaceAndDel) {
  start();
  type("hello");
  key(5);
  key(2);
  type("X");
  EXPECT_EQ(lines()[0], "hXello");
  // From column 2, Y and Z replace e and l. Backspace then removes Z and closes the gap even in
  // overwrite mode, and Del takes the l under the cursor.
  key(8);  // overwrite
  type("YZ");
  EXPECT_EQ(lines()[0], "hXYZlo");
  key(4);
  EXPECT_EQ(lines()[0], "hXYlo");
  key(7);
  EXPECT_EQ(lines()[0], "hXYo");
  EXPECT_EQ(row(3, 0, 6), "hXYo  ");
  EXPECT_TRUE(cur().BufFlags & kBufModified);
}

TEST_F(Editor, DelAtTheEndJoinsTheNextLineAndKeepsTheCursor) {
  start();
  fill({"one", "two", "three"});
  go(2);
  key(6);
  // Joining changes the line and the rows below it but must not move the cursor, which stays
  // between the two parts.
  int col = cur().Pane.curcol, r = cur().Pane.currow;
  key(7);
  EXPECT_EQ(lines(), (std::vector<std::string>{"one", "twothree"}));
  EXPECT_EQ(cur().Pane.curcol, col);
  EXPECT_EQ(cur().Pane.currow, r);
  EXPECT_EQ(row(4, 0, 10), "twothree  ");
  EXPECT_EQ(row(5, 0, 5), "     ");
  key(7);  // at the end of the last line: nothing
  EXPECT_EQ(edcount(cur()), 2);
}

// The joined line has 700 characters, far more than a screen row holds. The text must not be cut
// to what can be shown.
TEST_F(Editor, JoiningALongLineCutsNothing) {
  start();
  std::string a(300, 'a'), b(400, 'b');
  fill({a, b});
  key(6);
  key(7);
  EXPECT_EQ(lines(), std::vector<std::string>{a + b});
}

// Esc and Alt-X both return 0, but they treat the session differently. After Esc the next start
// resumes the same buffers, marks and layout; after Alt-X it begins with ten buffers of one empty
// line each.
TEST_F(Editor, EscKeepsBuffersMarksAndLayoutAltXRenewsThem) {
  start();
  fill({"a", "b", "c"});
  go(2);
  key(11);
  key(11);
  key(32);  // F2: layout 5, buffer 2
  type("second");
  EXPECT_EQ(key(18), 0);
  EXPECT_EQ(workstate().msgno, 30);
  // Nothing in this test takes the message that Esc leaves, so it is reset by hand before the next
  // start.
  workstate().msgno = 0;
  start();
  EXPECT_EQ(edt().layout, 5);
  EXPECT_EQ(edt().curno, 2);
  EXPECT_EQ(lines(2), std::vector<std::string>{"second"});
  EXPECT_EQ(lines(1), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(edt().mark1, 2);
  // Buffers 1 and 2 are modified: the first Alt-X says so and stays.
  EXPECT_EQ(key(58), 48);
  EXPECT_NE(message().find("Buffer 1"), std::string::npos);
  EXPECT_EQ(key(58), 0);
  start();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lines(i), std::vector<std::string>{""}) << i;
    EXPECT_EQ(edt().buf[i].FileName, "");
  }
  EXPECT_EQ(edt().layout, 0);
  EXPECT_EQ(edt().mark1, 0);
}

TEST_F(Editor, AltXLeavesAtOnceWithoutModifiedBuffers) {
  start();
  EXPECT_EQ(key(58), 0);
}

// The warning counts for the very next key. Any other command in between, here Left, cancels it,
// and Alt-X has to be pressed twice again.
TEST_F(Editor, AnyKeyBetweenTwoAltXAsksAgain) {
  start();
  type("x");
  EXPECT_EQ(key(58), 48);
  key(3);
  EXPECT_EQ(key(58), 48);
  EXPECT_EQ(key(58), 0);
}

// This fixture puts no help file in place, so Alt-H and Alt-L show a message and stay in the
// command state. With the file they would wait in states 60 and 61.
TEST_F(Editor, HelpSaysThereIsNoneYet) {
  start();
  for (int cmd : {19, 59}) {
    edtmsg(7);
    EXPECT_EQ(key(cmd), 48);
    EXPECT_EQ(message(), "There is no help available at this time");
  }
}

TEST_F(Editor, NamePromptSetsTheWholeName) {
  start();
  EXPECT_EQ(key(30), 52);
  std::string name(70, 'n');
  EXPECT_EQ(answer(name), 48);
  EXPECT_EQ(cur().FileName, name);
  // The field shows what fits: from column 14 to R-22.
  EXPECT_EQ(row(1, 14, 44), std::string(44, 'n'));
  EXPECT_EQ(row(1, 58, 1), "B");
  EXPECT_EQ(key(30), 52);
  // An empty answer keeps the name instead of clearing it.
  EXPECT_EQ(answer(""), 48);
  EXPECT_EQ(cur().FileName, name);
}

TEST_F(Editor, MessagesWithNamesAreCutToTheMessageLine) {
  start();
  // The message takes the name from the line buffer. The message line has 67 cells, so after the
  // 12 characters of "Cannot open " there is room for 55 letters, and the rest of the text is
  // dropped.
  setline(std::string(100, 'f'));
  edtmsg(2);
  EXPECT_EQ(message(), "Cannot open " + std::string(55, 'f'));
  setline("x.txt");
  edtmsg(2);
  EXPECT_EQ(message(), "Cannot open x.txt; new file assumed");
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Editing must not depend on drawing. The checks use the buffer and the resume state, because the
// helpers row and message need a console to read from.
TEST_F(Editor, WorksWithoutAConsole) {
  curconsole = nullptr;
  start();
  type("abc");
  key(16);
  type("d");
  EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "d"}));
  EXPECT_EQ(key(18), 0);
  curconsole = &console;
}

}  // namespace
}  // namespace vendrika
