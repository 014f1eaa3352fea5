// Panes, layouts and the viewport: what is drawn, and how little.
#include "devtools/tests/edtfixture.h"

namespace vendrika {
namespace {

using EditorPanes = EdtFixture;

struct Rect {
  int l, t, r, b;
  bool operator==(const Rect&) const = default;
};

Rect pane(int n) {
  const tTextWin& p = edt().buf[n].Pane;
  return {p.left, p.top, p.right, p.bottom};
}

TEST_F(EditorPanes, LayoutFourOnAnEightyByTwentyFiveConsole) {
  start();
  key(45);  // F15: layout 4
  EXPECT_EQ(pane(1), (Rect{0, 3, 39, 13}));
  EXPECT_EQ(pane(2), (Rect{41, 3, 79, 13}));
  EXPECT_EQ(pane(3), (Rect{0, 15, 39, 24}));
  EXPECT_EQ(pane(4), (Rect{41, 15, 79, 24}));
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(edt().buf[i].BufFlags & kBufShown) << i;
  key(41);  // back to layout 0: the others keep their rectangles, unshown
  EXPECT_EQ(pane(1), (Rect{0, 3, 79, 24}));
  EXPECT_EQ(pane(2), (Rect{41, 3, 79, 13}));
  EXPECT_FALSE(edt().buf[2].BufFlags & kBufShown);
}

TEST_F(EditorPanes, PaneKeysChooseLayouts) {
  start();
  key(32);
  EXPECT_EQ(edt().layout, 5);
  EXPECT_EQ(edt().curno, 2);
  key(33);
  EXPECT_EQ(edt().layout, 4);
  EXPECT_EQ(edt().curno, 3);
  key(31);
  EXPECT_EQ(edt().layout, 4);
  EXPECT_EQ(edt().curno, 1);
}

TEST_F(EditorPanes, CrossIsDoubleOrSingleLikeTheSeparator) {
  for (uint8_t sep : {uint8_t(205), uint8_t(196)}) {
    start();
    edt().linech = sep;
    key(45);
    EXPECT_EQ(scrcell(activeconsole().screenbuf, 40, 14) & 255, sep == 205 ? 206 : 197);
    EXPECT_EQ(scrcell(activeconsole().screenbuf, 40, 2) & 255, sep == 205 ? 203 : 194);
    EXPECT_EQ(scrcell(activeconsole().screenbuf, 40, 5) & 255, sep == 205 ? 186 : 179);
    EXPECT_EQ(scrcell(activeconsole().screenbuf, 10, 14) & 255, sep);
  }
}

// On an unframed console the separator row and the pane lines are drawn in
// the console's text colours (a line on the page, not a bar in the frame's
// background); a framed console draws them in its frame colours.
TEST_F(EditorPanes, LinesTakeTheFrameColoursOnlyWhenThereIsAFrame) {
  struct Case {
    uint8_t frame;
    int32_t col0;  // a separator cell clear of the frame's joins
  };
  for (Case k : {Case{0, 10}, Case{2, 10}}) {
    tTextWin& c = activeconsole().consolewin;
    c.frame = k.frame;
    c.attr = 0x70;
    c.frameattr = 0x07;
    if (k.frame) c.left = 1, c.top = 1, c.right = 78, c.bottom = 23;
    start();
    key(45);
    int32_t want = k.frame ? 0x07 : 0x70;
    const tScreenBuf& b = activeconsole().screenbuf;
    int32_t T = c.top, Y = T + 3 + (c.bottom - T - 3 + 1) / 2, X = c.left + (c.right - c.left + 1) / 2;
    EXPECT_EQ(scrcell(b, k.col0, T + 2) >> 8, want) << int(k.frame);
    EXPECT_EQ(scrcell(b, k.col0, Y) >> 8, want) << int(k.frame);
    EXPECT_EQ(scrcell(b, X, T + 5) >> 8, want) << int(k.frame);
    EXPECT_EQ(scrcell(b, X, Y) >> 8, want) << int(k.frame);
    EXPECT_NE(scrcell(b, k.col0, T + 2) & 255, ' ') << int(k.frame);
  }
}

TEST_F(EditorPanes, ClampGrowsFirstColByTheExcess) {
  start();
  type(std::string(60, 'x'));
  key(5);
  for (int i = 0; i < 50; ++i) key(2);
  EXPECT_EQ(cur().Pane.curcol, 50);
  key(45);  // layout 4: pane 1 is columns 0 to 39
  EXPECT_EQ(cur().Pane.curcol, 39);
  EXPECT_EQ(cur().FirstCol, 11);
  EXPECT_EQ(row(3, 0, 40), std::string(40, 'x'));
}

using EditorView = EdtFixture;

TEST_F(EditorView, ShortBufferStaysAtTheTop) {
  start();
  fill(numbered(5));
  int top = cur().Pane.top;
  go(5);
  EXPECT_EQ(cur().Pane.currow, top + 4);
  key(21);
  EXPECT_EQ(edline(cur()), 5);
  key(22);
  key(17);  // End
  EXPECT_EQ(edline(cur()), 5);
  EXPECT_EQ(cur().Pane.currow, top + 4);
  EXPECT_EQ(row(top, 0, 2), "1 ");
}

TEST_F(EditorView, DownOnTheBottomRowScrollsAndPaintsOneRow) {
  start();
  key(42);  // layout 1: pane 1 is rows 3 to 13
  fill(numbered(100));
  tTextWin& p = cur().Pane;
  int rows = p.bottom - p.top + 1;
  go(rows);
  EXPECT_EQ(p.currow, p.bottom);
  edtcells = 0;
  key(21);
  EXPECT_EQ(p.currow, p.bottom);
  EXPECT_EQ(row(p.bottom, 0, 3), std::to_string(rows + 1) + " ");
  EXPECT_EQ(row(p.top, 0, 3), "2  ");
  // One row of the pane and the changed status numbers, nothing else.
  EXPECT_LE(edtcells, 80 + 5 + 3);
}

TEST_F(EditorView, GoingFarReCentres) {
  start();
  fill(numbered(100));
  tTextWin& p = cur().Pane;
  go(10);
  go(80);
  EXPECT_EQ(p.currow, p.top + (p.bottom - p.top + 1) / 2);
  EXPECT_EQ(row(p.currow, 0, 3), "80 ");
}

TEST_F(EditorView, PageDownStopsWithTheLastLineOnTheBottomRow) {
  start();
  fill(numbered(30));
  tTextWin& p = cur().Pane;
  for (int i = 0; i < 3; ++i) key(24);
  EXPECT_EQ(row(p.bottom, 0, 3), "30 ");
  key(17);
  EXPECT_EQ(p.currow, p.bottom);
}

TEST_F(EditorView, UpAndDownKeepTheWantedColumn) {
  start();
  fill({std::string(60, 'a'), "0123456789", std::string(60, 'b')});
  key(5);
  for (int i = 0; i < 50; ++i) key(2);
  key(21);
  EXPECT_EQ(cur().Column, 10);
  key(21);
  EXPECT_EQ(cur().Column, 50);
  key(2);
  key(2);
  key(3);
  EXPECT_EQ(cur().Column, 51);
  key(6);
  key(2);  // Right at the end does nothing
  EXPECT_EQ(cur().Column, 60);
}

TEST_F(EditorView, TypingPastTheRightEdgeScrollsOneColumnPerCharacter) {
  start();
  key(46);  // layout 5: pane 1 is columns 0 to 39
  type(std::string(39, 'a'));
  EXPECT_EQ(cur().Pane.curcol, 39);
  EXPECT_EQ(cur().FirstCol, 0);
  type("bcd");
  EXPECT_EQ(cur().FirstCol, 3);
  EXPECT_EQ(cur().Pane.curcol, 39);
  EXPECT_EQ(row(3, 0, 40), std::string(36, 'a') + "bcd ");
  EXPECT_EQ(row(3, 40, 1), std::string(1, char(scrcell(activeconsole().screenbuf, 40, 3) & 255)));
  EXPECT_NE(scrcell(activeconsole().screenbuf, 40, 3) & 255, 'a');
}

TEST_F(EditorView, DeletingTheLastLineOnTheBottomRowKeepsThePaneFull) {
  start();
  fill(numbered(40));
  tTextWin& p = cur().Pane;
  key(17);
  EXPECT_EQ(p.currow, p.bottom);
  int rows = p.bottom - p.top + 1;
  key(39);
  EXPECT_EQ(edline(cur()), 39);
  EXPECT_EQ(p.currow, p.bottom);
  EXPECT_EQ(row(p.bottom, 0, 3), "39 ");
  EXPECT_EQ(row(p.top, 0, 3), std::to_string(39 - rows + 1) + " ");
}

TEST_F(EditorView, DeletingALineInTheMiddleBringsOneIn) {
  start();
  fill(numbered(40));
  tTextWin& p = cur().Pane;
  go(5);
  key(39);
  EXPECT_EQ(edtext(cur()), "6");
  EXPECT_EQ(p.currow, p.top + 4);
  EXPECT_EQ(row(p.bottom, 0, 3), std::to_string(p.bottom - p.top + 2) + " ");
}

TEST_F(EditorView, DeletingCharactersInTheLeftPaneNeverDrawsIntoTheRightOne) {
  start();
  type(std::string(80, 'L'));
  key(32);  // layout 5, buffer 2 in the right pane
  type(std::string(30, 'R'));
  key(31);
  key(46);
  key(5);
  std::string right = row(3, 40, 40);
  for (int i = 0; i < 10; ++i) key(7);
  EXPECT_EQ(row(3, 40, 40), right);
  EXPECT_EQ(row(3, 0, 40), std::string(40, 'L'));
  key(49);  // F19: the rest of the line
  EXPECT_EQ(row(3, 40, 40), right);
  EXPECT_EQ(row(3, 0, 40), std::string(40, ' '));
}

TEST_F(EditorView, ScreenMatchesTheBufferAfterEdits) {
  start();
  fill(numbered(30));
  tTextWin& p = cur().Pane;
  // A mixed run of edits; afterwards every row shows its line.
  int seq[] = {21, 21, 12, 16, 25, 39, 28, 57, 24, 20, 7, 23, 27, 26, 21, 17, 39, 22, 4, 57};
  for (int c : seq) key(c);
  int top1 = edline(cur()) - (p.currow - p.top);
  auto v = lines();
  for (int r = p.top; r <= p.bottom; ++r) {
    int n = top1 + (r - p.top);
    std::string want = n >= 1 && n <= int(v.size()) ? v[size_t(n - 1)] : "";
    want.resize(80, ' ');
    EXPECT_EQ(row(r), want) << r;
  }
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Every row of the current pane shows its line from FirstCol, blank rows
// only after the last line, and the cursor cell on the current line.
void checkpane(const std::string& where) {
  tEditBuffer& b = EdtFixture::cur();
  tTextWin& p = b.Pane;
  int w = p.right - p.left + 1;
  ASSERT_GE(p.currow, p.top) << where;
  ASSERT_LE(p.currow, p.bottom) << where;
  ASSERT_EQ(p.curcol, p.left + b.Column - b.FirstCol) << where;
  int top1 = edline(b) - (p.currow - p.top);
  ASSERT_GE(top1, 1) << where;
  auto v = EdtFixture::lines();
  for (int r = p.top; r <= p.bottom; ++r) {
    int n = top1 + (r - p.top);
    std::string want = n >= 1 && n <= int(v.size()) ? v[size_t(n - 1)] : "";
    want = want.size() > size_t(b.FirstCol) ? want.substr(size_t(b.FirstCol)) : "";
    want.resize(size_t(w), ' ');
    ASSERT_EQ(EdtFixture::row(r, p.left, w), want) << where << " row " << r;
  }
}

TEST_F(EditorView, LongRunsOfKeysKeepThePaneRight) {
  // Cursor keys, line edits, typing, blocks and the delete stack, in
  // layouts 0, 1 and 4 (narrow and short panes).
  const int keys[] = {21, 21, 24, 2, 2, 6, 1, 1, 1, 20, 23, 12, 1, 16, 25, 39, 28, 57, 7, 4, 9, 10, 27, 26,
                      17, 22, 24, 24, 21, 11, 21, 21, 11, 20, 14, 24, 13, 15, 49, 3, 5, 6, 57, 57, 7, 16, 21};
  for (int layout : {41, 42, 45}) {
    start();
    key(layout);
    std::vector<std::string> text;
    for (int i = 1; i <= 45; ++i) text.push_back(std::string(size_t(i * 7 % 90), char('a' + i % 26)) + std::to_string(i));
    fill(text);
    uint32_t seed = 7;
    for (int step = 0; step < 400; ++step) {
      seed = seed * 1103515245 + 12345;
      int k = keys[(seed >> 8) % (sizeof keys / sizeof keys[0])];
      key(k, k == 1 ? 'x' : 0);
      checkpane("layout " + std::to_string(layout) + " step " + std::to_string(step) + " key " + std::to_string(k));
      if (HasFatalFailure()) return;
    }
    key(58);
    key(58);
  }
}

}  // namespace
}  // namespace vendrika
