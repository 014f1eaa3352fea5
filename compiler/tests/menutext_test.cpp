// Packing menu lines, field markers, and window descriptions read off a
// statement line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "compiler/menutext.h"
#include "compiler/tests/corefixture.h"
#include "textui/menus.h"

using namespace vendrika;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the text side of menus in three steps: typed lines packed into records and unpacked
// again, field markers lifted out of a line, and window descriptions parsed into a tTextWin. The
// packing tests go through pack() and unpack(), which are each other's check. The window tests put
// their text on the statement line with setline() before they call a parser, since the parsers
// take no text argument.
Bytes pack(const std::string& s, bool unpacked = false) {
  Bytes out;
  EXPECT_TRUE(packtextline(out, s.data(), int32_t(s.size()), unpacked)) << s;
  return out;
}

std::string unpack(const Bytes& b) {
  // One length byte and at most 255 characters. The returned pointer must be the record's end,
  // which shows that no byte is left over or read beyond it.
  uint8_t out[256];
  const uint8_t* next = unpackline(b.data(), b.data() + b.size(), out);
  EXPECT_EQ(next, b.data() + b.size());
  return std::string(reinterpret_cast<const char*>(out + 1), out[0]);
}

TEST(MenuPacking, RecordsOfTypedLines) {
  struct Case {
    std::string line;
    bool unpacked;
    Bytes want;
  };
  // A record is a length, the start column, the packed bytes and the length again; an empty line
  // is a single 0. The length counts packed bytes: in the first case the ten dashes shrink to 9,
  // 10, '-', so 21 typed characters give 14.
  const std::vector<Case> cases = {
      {"Exit  ----------  now", false,
       {14, 0, 'E', 'x', 'i', 't', ' ', ' ', 9, 10, '-', ' ', ' ', 'n', 'o', 'w', 14}},
      // Three equal characters at the end stay; four are a run.
      {"aaa", false, {3, 0, 'a', 'a', 'a', 3}},
      {"aaaa", false, {3, 0, 9, 4, 'a', 3}},
      {"  ====x   ", false, {4, 2, 9, 4, '=', 'x', 4}},
      {"", false, {0}},
      {"     ", false, {0}},
      // As typed: no start column, no runs, blanks kept.
      {"  ====x ", true, {8, 0, ' ', ' ', '=', '=', '=', '=', 'x', ' ', 8}},
      // A typed TAB is a blank, never a run marker.
      {"a\tb", false, {3, 0, 'a', ' ', 'b', 3}},
  };
  for (const Case& k : cases) {
    Bytes b = pack(k.line, k.unpacked);
    EXPECT_EQ(b, k.want) << k.line;
    // Packing is not fully reversible: tabs come back as blanks, and trailing blanks are lost
    // unless the line was packed as typed.
    std::string back = k.line;
    for (char& c : back)
      if (c == '\t') c = ' ';
    if (!k.unpacked)
      while (!back.empty() && back.back() == ' ') back.pop_back();
    EXPECT_EQ(unpack(b), back) << k.line;
  }
}

TEST(MenuPacking, LinesPastARecordAreRefused) {
  Bytes out;
  std::string wide(256, 'x');
  EXPECT_FALSE(packtextline(out, wide.data(), 256, false));
  EXPECT_FALSE(packtextline(out, wide.data(), 256, true));
  // 300 characters of runs would pack small, but would not unpack into a line.
  std::string runs(300, '-');
  EXPECT_FALSE(packtextline(out, runs.data(), 300, false));
  EXPECT_TRUE(out.empty());
  // Trailing blanks beyond 255 are cut first.
  std::string padded = std::string(200, 'y') + std::string(100, ' ');
  // 300 characters come in, but the 200 left after the cut are what is measured against 255.
  EXPECT_TRUE(packtextline(out, padded.data(), 300, false));
}

TEST(MenuPacking, FieldMarkers) {
  std::string line = " \\Open\\  @@@@@ ~~~ end";
  std::vector<tMenuField> f;
  ASSERT_TRUE(scanfields(line.data(), int32_t(line.size()), 2, f));
  ASSERT_EQ(f.size(), 3u);
  struct Want {
    int col, width, kind;
  };
  // Columns count from 0. The first backslash is at column 1, so the field starts at 2 and is as
  // wide as the text between the backslashes.
  const Want want[] = {{2, 4, 0}, {9, 5, 1}, {15, 3, 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f[i].col, want[i].col) << i;
    EXPECT_EQ(f[i].width, want[i].width) << i;
    EXPECT_EQ(f[i].kind, want[i].kind) << i;
    EXPECT_EQ(f[i].line, 2);
  }
  // Markers are overwritten with blanks in place, so the line keeps its 22 characters and the
  // columns stay valid; the text between backslashes remains.
  EXPECT_EQ(line, "  Open" + std::string(13, ' ') + "end");
  // The 54th field is refused.
  std::string many;
  for (int i = 0; i < 54; ++i) many += "@ ";
  f.clear();
  EXPECT_FALSE(scanfields(many.data(), int32_t(many.size()), 0, f));
}

using WindowLine = vendrika::testing::CoreFixture;

TEST_F(WindowLine, DescriptionGivesItsBytes) {
  tTextWin w;
  w.msgattr = 0x21, w.msgattr2 = 0x31;
  setline("(2, 3, 40, 10 white/blue full/double/red yellow)");
  ASSERT_EQ(parsewindowgeom(w), 0);
  EXPECT_EQ(w.left, 2);
  EXPECT_EQ(w.top, 3);
  EXPECT_EQ(w.right, 40);
  EXPECT_EQ(w.bottom, 10);
  // White is 7 and blue 3, and the background counts sixteenfold: 7 + 3 * 16 = 55.
  EXPECT_EQ(w.attr, 55);
  EXPECT_EQ(w.frame, 2);
  EXPECT_EQ(w.frameattr, 4);
  EXPECT_EQ(w.hiattr, 6);
  // The cursor starts in the window's top left corner.
  EXPECT_EQ(w.curcol, 2);
  EXPECT_EQ(w.currow, 3);
  // What is not given is kept.
  EXPECT_EQ(w.msgattr, 0x21);
  EXPECT_EQ(w.msgattr2, 0x31);
}

TEST_F(WindowLine, ColoursAndFrames) {
  struct Case {
    const char* text;
    int attr;
  };
  const Case colours[] = {
      {"red", 4}, {"navy/white", 1 + 7 * 16}, {"yellow/blue/bright", 6 + 48 + 8},
      {"black/white/blink/bright", 0 + 112 + 128 + 8}, {"darkblue", 1},
  };
  for (const Case& k : colours) {
    setline(k.text);
    uint8_t a = 0;
    EXPECT_EQ(parsecolour(&a), 0) << k.text;
    EXPECT_EQ(a, k.attr) << k.text;
  }
  struct Frame {
    const char* text;
    int style, attr;
  };
  const Frame frames[] = {
      {"none", 0, 9}, {"none/red", 0, 4}, {"header/heavy", 15, 9}, {"pulldown/single/green", 19, 2}, {"top/white", 4, 7},
  };
  for (const Frame& k : frames) {
    setline(k.text);
    // The style starts at 99 so that a 0 for "none" is seen to be written, and the colour at 9 so
    // that a frame without one is seen to keep it.
    uint8_t s = 99, a = 9;
    EXPECT_EQ(parseborder(&s, &a), 0) << k.text;
    EXPECT_EQ(s, k.style) << k.text;
    EXPECT_EQ(a, k.attr) << k.text;
  }
}

TEST_F(WindowLine, ErrorsNameWhatIsWrong) {
  struct Case {
    const char* text;
    int msg;
  };
  // The number tells a missing part from a wrong one: "white/" gives 179, "white/grey" 180. One
  // colour too many gives the same 146 as a missing closing parenthesis, because the parser then
  // finds something else where the parenthesis should be.
  const Case cases[] = {
      {"2, 3, 40, 10)", 186},
      {"(2, 3, 40)", 187},
      {"(2, 3, x, 10)", 187},
      {"(40, 3, 2, 10)", 187},
      {"(2, 3, 300, 10)", 187},
      {"(2, 3, 40, 10 5)", 188},
      {"(2, 3, 40, 10 grey)", kMsgMenuColour},
      {"(2, 3, 40, 10 white/)", 179},
      {"(2, 3, 40, 10 white/grey)", 180},
      {"(2, 3, 40, 10 white/blue/)", 181},
      {"(2, 3, 40, 10 white/blue/loud)", 182},
      {"(2, 3, 40, 10 white 7)", 189},
      {"(2, 3, 40, 10 white round)", 183},
      {"(2, 3, 40, 10 white full/)", 184},
      {"(2, 3, 40, 10 white full/triple)", 185},
      {"(2, 3, 40, 10 white full red green blue cyan)", 146},
      {"(2, 3, 40, 10 white full red", 146},
  };
  for (const Case& k : cases) {
    setline(k.text);
    tTextWin w;
    tTextWin before = w;
    EXPECT_EQ(parsewindowgeom(w), k.msg) << k.text;
    EXPECT_EQ(w.left, before.left) << "a refused description changes nothing: " << k.text;
  }
}

}  // namespace
