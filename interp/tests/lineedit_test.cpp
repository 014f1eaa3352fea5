/*
 * Drives the line editor key by key and checks the line, cursor, scroll and history that it leaves
 * in the session and input state. An edit begins with a lineedit call that returns 0 and then
 * takes its keys through the fixture, until Enter is answered with its own class. Later tests
 * replace the keys with a file opened by stmtfileopen, whose lines are plain text or key scripts
 * after a #. The last fixture adds a console, so that the drawn prompt and line can be read back
 * from the screen buffer.
 */
#include <string>
#include <vector>

#include "interp/tests/inputfixture.h"
#include "textui/console.h"
#include "textui/textwin.h"

namespace vendrika {
namespace {

struct LineEdit : InputFixture {
  void start() {
    // Zero asks for a new edit; lineedit then returns 0 and leaves inputwait at 2 while it waits
    // for keys.
    inputstate().inputwait = 0;
    ASSERT_EQ(lineedit(nullptr, 0, 0), 0);
    ASSERT_EQ(inputstate().inputwait, 2);
  }
  // Sends a key that is not a character, as its class times 256. The answer is the bare class, so
  // Enter gives KC_ENTER.
  int32_t k(int32_t cls) { return key(cls * 256); }
  // Types a line and ends it with Enter.
  void enter(const std::string& text) {
    start();
    type(text);
    ASSERT_EQ(k(KC_ENTER), KC_ENTER);
  }
};

TEST_F(LineEdit, InsertAndOverwrite) {
  start();
  type("abc");
  k(KC_LEFT);
  k(KC_LEFT);
  type("x");
  EXPECT_EQ(k(KC_ENTER), KC_ENTER);
  EXPECT_EQ(edited(), "axbc");
  EXPECT_EQ(sess->lineend, 4);

  start();
  type("abc");
  k(KC_LEFT);
  k(KC_LEFT);
  // Switches to overwriting: x now replaces the b under the cursor, where the first half pushed it
  // to the right.
  k(KC_INSERT);
  type("x");
  k(KC_ENTER);
  EXPECT_EQ(edited(), "axc");
}

TEST_F(LineEdit, BackspaceAtTheStartDeletesTheFirstCharacter) {
  start();
  type("abc");
  k(KC_HOME);
  k(KC_BACKSPACE);
  k(KC_ENTER);
  EXPECT_EQ(edited(), "bc");
  start();
  type("abc");
  k(KC_BACKSPACE);
  k(KC_ENTER);
  EXPECT_EQ(edited(), "ab");
}

TEST_F(LineEdit, TabStops) {
  struct Case {
    int from, cls, to;
  } cases[] = {{3, KC_TAB, 8}, {8, KC_BACKTAB, 0}, {11, KC_BACKTAB, 8}, {17, KC_TAB, 20}, {20, KC_TAB, 20},
               {0, KC_BACKTAB, 0}};
  for (const Case& c : cases) {
    start();
    type(std::string(20, 'a'));
    k(KC_HOME);
    for (int i = 0; i < c.from; ++i) k(KC_RIGHT);
    k(c.cls);
    EXPECT_EQ(sess->scanpos, c.to) << c.from << " " << c.cls;
    k(KC_ESC);
  }
}

TEST_F(LineEdit, LongLinesScrollTheField) {
  start();
  type(std::string(100, 'q'));
  int32_t width = inputstate().fieldwidth;
  EXPECT_EQ(width, 80);
  // The cursor stands behind the last character, at 100, and the field's last column is 79, so 21
  // characters are scrolled off.
  EXPECT_EQ(inputstate().scroll, 100 - width + 1);  // the cursor stays on the right edge
  k(KC_HOME);
  EXPECT_EQ(inputstate().scroll, 0);
  k(KC_END);
  EXPECT_EQ(sess->scanpos - inputstate().scroll, width - 1);
  k(KC_ENTER);
  EXPECT_EQ(edited(), std::string(100, 'q'));
}

TEST_F(LineEdit, TheLineStopsAtTheBufferEnd) {
  // Leaves 10 bytes of the buffer, too few for the 20 characters typed below.
  inputstate().stmtoff = kLineBufSize - 10;
  start();
  type(std::string(20, 'z'));
  EXPECT_EQ(sess->lineend, lineeditmax());
  k(KC_ENTER);
  EXPECT_EQ(sess->linebuf[kLineBufSize - 1], 0);
}

TEST_F(LineEdit, History) {
  enter("");
  EXPECT_EQ(inputstate().histfill, 0);  // an empty line is not kept
  start();
  k(KC_UP);  // nothing to show: the line stays
  EXPECT_EQ(sess->lineend, 0);
  k(KC_ESC);

  enter("first");
  enter("second");
  start();
  k(KC_UP);
  EXPECT_EQ(edited(), "second");
  k(KC_UP);
  EXPECT_EQ(edited(), "first");
  k(KC_DOWN);
  EXPECT_EQ(edited(), "second");
  k(KC_PAGEUP);
  EXPECT_EQ(edited(), "first");
  k(KC_ERASE);
  EXPECT_EQ(sess->lineend, 0);
  k(KC_PAGEDOWN);
  // The recalled line has its cursor at the start, so the character goes in front of it.
  type("!");
  EXPECT_EQ(k(KC_ENTER), KC_ENTER);
  EXPECT_EQ(edited(), "!second");

  // Lines over 255 characters are not kept; a full history drops its oldest lines.
  int32_t fill = inputstate().histfill;
  enter(std::string(300, 'L'));
  EXPECT_EQ(inputstate().histfill, fill);
  for (int i = 0; i < 5; ++i) enter(std::string(200, char('a' + i)));
  EXPECT_LE(inputstate().histfill, kHistorySize);
  start();
  k(KC_PAGEUP);
  // The oldest line left is the second of the five: the a line and all the shorter ones before it
  // made room.
  EXPECT_EQ(edited(), std::string(200, 'b'));
  k(KC_ESC);
}

TEST_F(LineEdit, KeyScripts) {
  struct Case {
    char c1, c2;
    int32_t result;
  } cases[] = {{'5', 0, 35 * 256}, {'2', '0', 50 * 256}, {'2', '5', 25}, {'0', 0, 0},  {'!', 0, 0x1000},
               {'#', 'a', 'a' + 256}, {'@', 'a', 12 * 256}, {'@', 'j', 0}, {'l', 0, 3 * 256}, {'E', 0, 17 * 256},
               {'c', 0, 0},        {'?', 0, 0},        {'%', 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(keyscript(c.c1, c.c2), c.result) << c.c1 << c.c2;
  // A letter and a digit: the key that many times.
  EXPECT_EQ(keyscript('x', '3'), 7 * 256);
  // The repeat count outlives the call: these two calls ignore their own letter and finish the
  // three x keys, and only the fourth call gives the key of a.
  EXPECT_EQ(keyscript('a', 0), 7 * 256);
  EXPECT_EQ(keyscript('a', 0), 7 * 256);
  EXPECT_EQ(keyscript('a', 0), 5 * 256);
}

TEST_F(LineEdit, PromptReadFromAFile) {
  ASSERT_TRUE(stmtfileopen(file("r", "#x3\n#?\n\n#25\n").c_str(), 1, 0));
  std::vector<int32_t> got;
  for (int i = 0; i < 6; ++i) {
    promptread("? ", 2);
    got.push_back(inputstate().event);
  }
  // #x3 serves three prompts from one line, #? and the empty line together give a single 0x1000,
  // and the end of the file gives the last event and sets inputmode back to 0.
  EXPECT_EQ(got, (std::vector<int32_t>{7 * 256, 7 * 256, 7 * 256, 0x1000, 25, 18 * 256}));
  EXPECT_EQ(work.inputmode, 0);
}

TEST_F(LineEdit, KeyWaitInAFileTakesOnlyAKeyScript) {
  // A program line is no key: the wait ends with Enter and the line is
  // read next as it stands.
  ASSERT_TRUE(stmtfileopen(file("p", "n = n + 1\n#m\n").c_str(), 1, 0));
  promptread("? ", 2);
  EXPECT_EQ(inputstate().event, 0x1000);
  char buf[kLineBufSize];
  ASSERT_EQ(srcreadline(buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), "n = n + 1");
  promptread("? ", 2);
  EXPECT_EQ(inputstate().event, 18 * 256);
}

TEST_F(LineEdit, FileLinesAndEndScript) {
  ASSERT_TRUE(stmtfileopen(file("f", "#e\nHELLO\n").c_str(), 1, 0));
  // Cleared only once, because a file line completes the edit within the call and no wait for keys
  // begins.
  inputstate().inputwait = 0;
  EXPECT_EQ(lineedit(nullptr, 0, 0), KC_ENDKEY);
  EXPECT_EQ(edited(), "End");
  EXPECT_EQ(lineedit(nullptr, 0, 0), KC_ENTER);
  EXPECT_EQ(edited(), "HELLO");
  EXPECT_EQ(lineedit(nullptr, 0, 0), KC_ESC);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// With a console the prompt and the line are drawn into the screen buffer.
struct LineEditOnConsole : LineEdit {
  tConsole console;
  void SetUp() override {
    LineEdit::SetUp();
    ASSERT_TRUE(consoleinit(console));
    curconsole = &console;
    console.curtextwin.currow = 3;
  }
  void TearDown() override {
    // Detached before it is freed, so that curconsole never points at a released console.
    curconsole = nullptr;
    consolefree(console);
    LineEdit::TearDown();
  }
  std::string row(int32_t r, int32_t n) {
    std::string t;
    // The low byte of a screen cell is its character.
    for (int32_t c = 0; c < n; ++c) t += char(scrcell(console.screenbuf, c, r) & 255);
    return t;
  }
};

TEST_F(LineEditOnConsole, PromptAndLineAreDrawnAndScrolled) {
  inputstate().inputwait = 0;
  ASSERT_EQ(lineedit("> ", 2, 0), 0);
  type("abc");
  k(KC_LEFT);
  k(KC_LEFT);
  type("x");
  EXPECT_EQ(row(3, 8), "> axbc  ");
  k(KC_ENTER);
  EXPECT_EQ(edited(), "axbc");
  EXPECT_EQ(console.curtextwin.currow, 4);  // Enter moved to a new line
  EXPECT_EQ(console.curtextwin.curcol, 0);

  // A line longer than the field scrolls; its start is shown again at the end.
  inputstate().inputwait = 0;
  lineedit("> ", 2, 0);
  type(std::string(70, 'a') + std::string(20, 'b'));
  // The prompt leaves 78 columns. With 90 characters typed, 13 are scrolled off, so the b run ends
  // in column 78 and the cursor's blank is in column 79.
  EXPECT_EQ(row(4, 80).substr(70), std::string(9, 'b') + " ");
  k(KC_ENTER);
  EXPECT_EQ(row(4, 80), "> " + std::string(70, 'a') + std::string(8, 'b'));
}

}  // namespace
}  // namespace vendrika
