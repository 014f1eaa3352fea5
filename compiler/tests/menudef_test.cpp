// MENU WINDOWS and MENU DEFINE typed into a headless session: the entries
// they leave in the dictionary read back word by word, and the lines they
// refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/lookup.h"
#include "compiler/menutext.h"
#include "compiler/tests/definefixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

struct MenuDefine : DefineFixture {
  int32_t entry(const char* name, int32_t cls) { return findsymbol(namecodeconst(name), cls); }
  int32_t dw(int32_t i) { return workstate().dictionary.at(i); }
  const uint8_t* bytes(int32_t i) { return reinterpret_cast<const uint8_t*>(workstate().dictionary.word(i)); }
};

const std::vector<std::string> kWindows = {"menu windows", "  main (2, 3, 40, 10 white/blue full/double/red yellow) popup",
                                           "  desc (0, 20, 79, 22)", "end"};

TEST_F(MenuDefine, WindowSeriesEntersEachWindow) {
  lines(kWindows);
  EXPECT_EQ(reports(), 0) << shown;
  int32_t m = entry("main", 10), d = entry("desc", 10);
  ASSERT_GT(m, 0);
  ASSERT_GT(d, 0);
  EXPECT_EQ(dw(m + 1), 1);  // a pop-up window, with room for what it covers
  EXPECT_EQ(dw(m + 2), m + 5);
  EXPECT_EQ(dw(m + 3), m + 8);
  EXPECT_GE(d - m, 8 + 2 * 41 * 10 / 4);
  const uint8_t* r = bytes(dw(m + 2));
  EXPECT_EQ(std::vector<uint8_t>(r, r + 12), (std::vector<uint8_t>{2, 3, 40, 10, 55, 2, 4, 6, 2, 3, r[10], r[11]}));
  EXPECT_EQ(dw(d + 1), 0);
  EXPECT_EQ(dw(d + 3), 0);
  EXPECT_EQ(bytes(dw(d + 2))[3], 22);
  // The statement reader is back to statements.
  lines({"menu windows", "end"});
  EXPECT_EQ(reports(), 0) << shown;
}

// A menu with a pair of windows, two items (the second opening a submenu)
// and the submenu.
const std::vector<std::string> kMenu = {
    "menu define files popup main desc justify = right",
    " \\Open\\  \\Save\\   ~~~",
    "Endtext",
    "field 1 select = open help = 4 action = 10",
    "Opens a file",
    "Endtext",
    "",
    "field 2 select = 's' action = saving",
    "Endtext",
    "menu saving",
    " @@@@ \\Net\\",
    "Endtext",
    "field 1 action = 20",
    "Endtext",
    "end",
};

TEST_F(MenuDefine, MenuWithWindowsItemsAndASubmenu) {
  lines(kWindows);
  lines(kMenu);
  ASSERT_EQ(reports(), 0) << shown;
  int32_t e = entry("files", 9);
  ASSERT_GT(e, 0);
  EXPECT_EQ(dw(e + 1), 2);
  EXPECT_EQ(dw(e + 3), 1);
  int32_t items = dw(e + 4), link = dw(e + 2);
  EXPECT_EQ(items, e + 5);
  // The link: the two windows, the place (0, 0), two menus, submenu 2's place.
  EXPECT_EQ(dw(link), entry("main", 10));
  EXPECT_EQ(dw(link + 1), entry("desc", 10));
  EXPECT_EQ(dw(link + 2), 0);
  EXPECT_EQ(dw(link + 4), 2);
  // Menu 1: its line, the field table (three fields, the marks blanked).
  int32_t w = dw(items);
  const uint8_t* t = bytes(items + 1);
  EXPECT_EQ(t[0], 1);
  const uint8_t* f = bytes(items + 1 + w);
  ASSERT_EQ(f[0], 3);
  EXPECT_EQ(std::vector<uint8_t>(f + 1, f + 13), (std::vector<uint8_t>{2, 0, 4, 0, 10, 0, 4, 0, 18, 0, 3, 2}));
  EXPECT_EQ(std::vector<uint8_t>(f + 13, f + 16), (std::vector<uint8_t>{0, 0, 0}));
  // The count word, then the blocks: item 1 with hot key O, help 4, value 10
  // and its line; item 2 with hot key S opening submenu 2; the 0 block.
  int32_t count = dw(items + 1 + w + 4);
  const uint8_t* b = bytes(items + 1 + w + 5);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{1, 'O', 4, 0, 10, 1}));
  const uint8_t* b2 = b + 6 + 3 + 12;
  EXPECT_EQ(std::vector<uint8_t>(b2, b2 + 7), (std::vector<uint8_t>{2, 'S', 0, 1, 2, 0, 0}));
  // Submenu 2 starts behind the blocks, where the link places it.
  int32_t sub = items + 1 + w + 4 + count;
  EXPECT_EQ(dw(link + 6), sub - items);
  const uint8_t* sf = bytes(sub + 1 + dw(sub));
  EXPECT_EQ(sf[0], 2);
  EXPECT_EQ(sf[4], 1);  // the at signs: an input field
  // The link follows the last menu's blocks.
  EXPECT_EQ(link, sub + 1 + dw(sub) + 3 + dw(sub + 1 + dw(sub) + 3));
}

TEST_F(MenuDefine, AMenuWithoutWindowsIsItsTextAndFields) {
  const std::string typed = "Name: @@@@@@  Age: @@@  ";
  lines({"menu define plain prompt = off variable", typed, "Endtext"});
  ASSERT_EQ(reports(), 0) << shown;
  int32_t e = entry("plain", 9);
  ASSERT_GT(e, 0);
  EXPECT_EQ(dw(e + 1), 1);
  EXPECT_EQ(dw(e + 2), 0);
  // Kept as typed: no start column, blanks and all.
  const uint8_t* t = bytes(e + 6);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 24);
  EXPECT_EQ(t[2], 0);
  std::string blanked = typed;
  for (char& c : blanked)
    if (c == '@') c = ' ';
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 3), 24), blanked);
}

TEST_F(MenuDefine, LinesThatAreRefused) {
  struct Case {
    std::vector<std::string> lines;
    int32_t msgno;
  };
  std::string fields;
  for (int i = 0; i < 54; ++i) fields += "@ ";
  const std::vector<Case> cases = {
      {{"menu define m bogus"}, kMsgMenuOption},
      {{"menu define m prompt = maybe"}, 207},
      {{"menu define m prompt on"}, 141},
      {{"menu define m justify = up"}, 209},
      {{"menu define m popup main"}, kMsgMenuPopup},
      {{"menu define m popup main nowindow"}, kMsgMenuPopup},
      {{"menu define main"}, 205},
      {{"menu define 12"}, 204},
      {{"menu define m", fields}, kMsgMenuFields},
      {{"menu define m popup main desc", "\\A\\", "Endtext", "field 1 action = nowhere", "Endtext", "end"}, 196},
      {{"menu define m popup main desc", "\\A\\", "Endtext", "frob"}, 191},
      {{"menu define m popup main desc", "\\A\\", "Endtext", "field one"}, 192},
      {{"menu define m popup main desc", "\\A\\", "Endtext", "field 1 colour = red"}, 193},
      {{"menu define m popup main desc", "\\A\\", "Endtext", "menu 7"}, 197},
      {{"menu windows", "w (1, 2)"}, 187},
      {{"menu windows", "w (1, 2, 3, 4 white/pink)"}, 180},
      {{"menu windows", "desc (1, 2, 3, 4)"}, 205},
  };
  lines(kWindows);
  ASSERT_EQ(reports(), 0) << shown;
  for (const Case& k : cases) {
    shown.clear();
    lines(k.lines);
    EXPECT_EQ(reports(), 1) << k.lines.back() << "\n" << shown;
    EXPECT_TRUE(reported(k.msgno)) << k.lines.back() << " " << k.msgno << "\n" << shown;
    EXPECT_EQ(entry("m", 9), 0) << k.lines.back();
    // The statement reader is back to statements: a new line is a statement.
    shown.clear();
    lines({"menu windows", "end"});
    EXPECT_EQ(reports(), 0) << k.lines.back() << "\n" << shown;
  }
}

}  // namespace
}  // namespace vendrika
