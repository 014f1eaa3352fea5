// Menus of fields and texts to files typed at the command line of a
// headless session: the values shown in their fields, the replies typed
// with the line editor and stored, read back from the screen buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp/cmdstate.h"
#include "interp/headless.h"
#include "interp/areawords.h"
#include "interp/runjobs.h"
#include "interp/workarea.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "runtime/arena.h"
#include "runtime/outline.h"
#include "textui/menus.h"
#include "platform/window.h"
#include "textui/tests/consolefixture.h"

namespace vendrika {
namespace {

constexpr int kEnter = 16, kRight = 2, kEnd = 17, kEsc = 18, kHelp = 19;

struct Forms : testing::ConsoleSession {
  int32_t loopstate = 0;
  std::string dir;
  int bottom = 10;
  void SetUp() override {
    ConsoleSession::SetUp();
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/vformsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    menusinstall();
    c.curtextwin = c.consolewin;
    c.curtextwin.bottom = uint8_t(bottom);
    c.curtextwin.hiattr = 0x1F;
    loopstate = exprstate().resumestate;
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
    ConsoleSession::TearDown();
  }
  void type(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) headlesstype(l);
  }
  std::string row(int r, int from = 0, int n = 60) {
    std::string s;
    for (int x = from; x < from + n; ++x) s += char(scrcell(c.screenbuf, x, r) & 255);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  int attr(int col, int r) { return scrcell(c.screenbuf, col, r) >> 8; }
  // What WRITE prints of the items, blanks squeezed.
  std::string written(const std::string& items) {
    static std::string text;
    text.clear();
    tOutHooks saved = outhooks;
    outhooks.windowtext = [](const char* t, int32_t n) { text.append(t, size_t(n)); };
    headlesstype("write " + items);
    outhooks = saved;
    std::istringstream in(text);
    std::string out;
    for (std::string w; in >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
  }
};

// A form of an input field, a field shown only and a second input field.
struct FieldForm : Forms {
  void SetUp() override {
    Forms::SetUp();
    if (HasFatalFailure()) return;
    type({"variables", "w = (20)", "total = (7)", "price = (1.5)", "end", "menu define form",
          " Width @@@@@  Total ~~~~", " Price @@@@@@@@", "Endtext"});
    ASSERT_EQ(inputstate().errorcount, 0);
  }
};

TEST_F(FieldForm, FillAsksEachInputFieldInTurnAndKeepsAnEmptyReply) {
  // The bottom row holds text up to its last column before the reply.
  winputchn('x', c.curtextwin.right - c.curtextwin.left + 1, 0x70, c.curtextwin.left, bottom);
  EXPECT_EQ(headlesstype("menu fill form w, total, price:2"), 22);
  EXPECT_EQ(row(0), " Width        Total");
  EXPECT_EQ(attr(7, 0), 0x1F);
  // The reply row is blanked across its whole width, the last column too.
  EXPECT_EQ(scrcell(c.screenbuf, c.curtextwin.right, bottom) & 255, ' ');
  // The field shown only is passed over.
  EXPECT_EQ(headlesstype("30"), 22);
  EXPECT_EQ(row(0, 7, 5), "30");
  EXPECT_EQ(attr(7, 0), c.curtextwin.attr);
  EXPECT_EQ(attr(7, 1), 0x1F);
  // A reply that does not read as a number is asked for again, unreported.
  EXPECT_EQ(headlesstype("abc"), 22);
  EXPECT_EQ(attr(7, 1), 0x1F);
  EXPECT_EQ(headlesstype(""), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(written("(w, total)"), "30 7");
  EXPECT_EQ(headlesstype("menu show form w, total, price:2"), 21);
  EXPECT_EQ(row(1), " Price 1.50");
}

TEST_F(FieldForm, ShowAndEditPutTheValuesInTheirFieldsFormatted) {
  EXPECT_EQ(headlesstype("menu show form w, total, price:2"), 21);
  EXPECT_EQ(row(0), " Width 20     Total 7");
  EXPECT_EQ(row(1), " Price 1.50");
  EXPECT_EQ(row(bottom).find("Press any key"), row(bottom).find_first_not_of(' '));
  EXPECT_EQ(headlessevent(kEnter * 256), loopstate);
  EXPECT_EQ(row(0), "");

  // EDIT: Right to the price (the field shown only is passed over), Enter,
  // a reply; the choice then stands on the field after it (back on the
  // width), and End ends.
  EXPECT_EQ(headlesstype("menu edit form w, total, price:2"), 23);
  EXPECT_EQ(attr(7, 0), 0x1F);
  EXPECT_EQ(headlessevent(kRight * 256), 23);
  EXPECT_EQ(attr(7, 1), 0x1F);
  EXPECT_EQ(headlessevent(kEnter * 256), 22);
  EXPECT_EQ(headlesstype("2.25"), 23);
  EXPECT_EQ(row(1), " Price 2.25");
  EXPECT_EQ(attr(7, 0), 0x1F);
  EXPECT_EQ(headlessevent(kEnd * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(headlesstype("menu show form w, total, price:3"), 21);
  EXPECT_EQ(row(1), " Price 2.250");
}

// Esc ends the statement wherever it waits, without a report; help ends it
// with message 31 and the field in iostatus.
TEST_F(FieldForm, EscAndHelpEndTheStatement) {
  struct Case {
    const char* stmt;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {"menu edit form w, total, price", {kEsc}},
      {"menu edit form w, total, price", {kEnter, kEsc}},
      {"menu fill form w, total, price", {kRight, kEsc}},
      {"menu show form w, total, price", {kEsc}},
  };
  for (const Case& k : cases) {
    EXPECT_NE(headlesstype(k.stmt), loopstate) << k.stmt;
    for (int key : k.keys) headlessevent(key * 256);
    EXPECT_EQ(exprstate().resumestate, loopstate) << k.stmt;
    EXPECT_EQ(row(0), "") << k.stmt;
  }
  EXPECT_EQ(inputstate().errorcount, 0);
  // Help on the second input field: the statement sees it and ends.
  EXPECT_EQ(headlesstype("menu fill form w, total, price"), 22);
  EXPECT_EQ(headlesstype("5"), 22);
  ASSERT_NE(menurun, nullptr);
  setmsg(0);
  inputstate().event = kHelp * 256;
  EXPECT_TRUE(menurun(exprstate().resumestate));
  EXPECT_EQ(msg(), 31);
  EXPECT_EQ(workstate().iostatus, 3);
  EXPECT_EQ(exprstate().resumestate, 0);
  setmsg(0);
}

// The menu's options: values right-justified, no status text while a field
// is chosen (prompt off), and with a title window the reply typed at the
// field itself, the window's bottom row left as it was.
TEST_F(Forms, RightJustifiedWithoutPromptAndRepliesAtTheField) {
  type({"variables", "a = (4)", "end", "menu windows", "tw (0, 20, 79, 20)", "end",
        "menu define right prompt = off justify = right", "A @@@@@", "Endtext"});
  ASSERT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(headlesstype("menu edit right a"), 23);
  EXPECT_EQ(row(0), "A     4");
  EXPECT_EQ(row(bottom), "");
  headlessevent(kEnd * 256);
  // Without a title window the reply row is the window's bottom row.
  EXPECT_EQ(headlesstype("menu fill right a"), 22);
  EXPECT_EQ(c.curtextwin.top, bottom);
  headlessevent(kEsc * 256);
  workstate().titlewindow = findsymbol(namecodeof("tw", 2, nullptr), 10);
  ASSERT_GT(workstate().titlewindow, 0);
  EXPECT_EQ(headlesstype("menu fill right a"), 22);
  EXPECT_EQ(c.curtextwin.top, 0);
  EXPECT_EQ(c.curtextwin.currow, 0);
  EXPECT_EQ(headlesstype("12"), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  workstate().titlewindow = 0;
  EXPECT_EQ(written("(a)"), "12");
}

TEST_F(Forms, AFormWithOnlyFieldsShownWaitsForOneKey) {
  type({"variables", "a = (4)", "b = (5)", "end", "menu define shown", "A ~~~ B ~~~", "Endtext"});
  EXPECT_EQ(headlesstype("menu edit shown a, b"), 21);
  EXPECT_EQ(row(0), "A 4   B 5");
  EXPECT_EQ(headlessevent(kRight * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
}

TEST_F(Forms, TextsGoToATextFileAndABankIsRefused) {
  std::string path = dir + "/notes.txt";
  type({"files", "notes \"" + path + "\" text", "bank \"" + dir + "/bank.dat\"", "end"});
  ASSERT_EQ(inputstate().errorcount, 0);
  type({"menu write notes", "First  ------  line", "", "   indented", "Endtext"});
  type({"menu write notes", "second text", "Endtext"});
  EXPECT_EQ(inputstate().errorcount, 0);
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "First  ------  line\n\n   indented\nsecond text\n");
  type({"menu write bank", "refused", "Endtext"});
  EXPECT_EQ(inputstate().errorcount, 1);
  headlesstype("menu write nothing");
  EXPECT_EQ(inputstate().errorcount, 2);
}

// What the statement writes, one line each, trailing blanks cut.
std::vector<std::string> printed(const std::string& stmt) {
  static std::vector<std::string> lines;
  lines.assign(1, "");
  tOutHooks saved = outhooks;
  outhooks.windowtext = [](const char* t, int32_t n) { lines.back().append(t, size_t(n)); };
  outhooks.windownewline = [] { lines.emplace_back(); };
  headlesstype(stmt);
  outhooks = saved;
  if (lines.back().empty()) lines.pop_back();
  for (std::string& l : lines)
    while (!l.empty() && l.back() == ' ') l.pop_back();
  return lines;
}

TEST_F(Forms, WriteMenuFillsTheFieldsAndStartsAPageWhenTheyRunOut) {
  type({"variables", "n = (3)", "cost = (2.5)", "end", "menu define bill", "Item @@@@@@@@ count @@@ cost ~~~~~~",
        "Endtext"});
  ASSERT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(printed("write menu bill 'pens', n, cost:2"),
            (std::vector<std::string>{"Item pens     count 3   cost   2.50"}));
  // A second row of values goes on a fresh page; "-" leaves a field empty.
  EXPECT_EQ(printed("write menu bill 'ink', -, 7, 'paper', 12, cost"),
            (std::vector<std::string>{"Item ink      count     cost      7", "Item paper    count 12  cost      3"}));
  // A minus before digits is a number, not an empty field.
  EXPECT_EQ(printed("write menu bill -, -5, -1.25"), (std::vector<std::string>{"Item          count -5  cost  -1.25"}));
  EXPECT_EQ(inputstate().errorcount, 0);
  // A menu without fields takes no value.
  type({"menu define plain", "no fields here", "Endtext"});
  printed("write menu plain n");
  EXPECT_EQ(inputstate().errorcount, 1);
}

TEST_F(Forms, SubsystemBlanksAnItemOrGivesItANewText) {
  type({"variables", "label text 8", "end", "menu define opts variable", " \\One  \\ \\Two  \\ \\Six  \\",
        "Endtext"});
  ASSERT_EQ(inputstate().errorcount, 0);
  auto shown = [&] {
    headlesstype("menu show opts");
    std::string r = row(0);
    headlessevent(kEnter * 256);
    return r;
  };
  EXPECT_EQ(shown(), "  One     Two     Six");
  headlesstype("subsystem opts item = 2");
  EXPECT_EQ(shown(), "  One" + std::string(13, ' ') + "Six");
  // The item is passed over when the fields are chosen.
  EXPECT_EQ(headlesstype("menu edit opts"), 23);
  headlessevent(kRight * 256);
  EXPECT_EQ(attr(18, 0), 0x1F);
  headlessevent(kEnd * 256);
  // A text enables it again, cut to the item's width.
  headlesstype("subsystem opts item = 2 text = 'Deuxieme'");
  EXPECT_EQ(shown(), "  One     Deuxi   Six");
  headlesstype("label = 'Trois'");
  headlesstype("subsystem opts item = 3 text = label");
  EXPECT_EQ(shown(), "  One     Deuxi   Trois");
  EXPECT_EQ(inputstate().errorcount, 0);
  // An item outside the menu changes nothing.
  for (const char* bad : {"subsystem opts item = 4 text = 'x'", "subsystem opts item = 0", "subsystem opts text = 'x'"})
    headlesstype(bad);
  EXPECT_EQ(inputstate().errorcount, 3);
  EXPECT_EQ(shown(), "  One     Deuxi   Trois");
}

// The element lists of a set on the console: one member chosen, members
// marked among the selection or among all elements; End leaves the
// selection and says no choice was made.
TEST_F(Forms, ElementListsChooseAndMarkMembers) {
  type({"sets", "s 5", "end"});
  int32_t s = findsymbol(namecodeof("s", 1, nullptr), kClsSet);
  ASSERT_GT(s, 0);
  auto members = [&] {
    int32_t l = dictarea().at(s + 3);
    std::vector<int32_t> m;
    for (int32_t i = 1; i <= dictarea().at(l); ++i) m.push_back(dictarea().at(l + i));
    return m;
  };
  using Members = std::vector<int32_t>;
  struct Case {
    int kind;
    std::vector<int> keys;
    Members after;
    int32_t msgno;
  };
  constexpr int kDown = 21, kInsert = 8, kDelete = 7;
  const std::vector<Case> cases = {
      {2, {kDown, kEnter}, {4}, 0},
      {3, {kEnd}, {2, 4, 5}, 1},
      {3, {kEnter}, {2, 4, 5}, 0},  // nothing marked: the selection stays
      {3, {kDown, kInsert, kEnter}, {4}, 0},
      {4, {kInsert, kDown, kDelete, kEnter}, {1, 4, 5}, 0},
      {4, {kEsc}, {2, 4, 5}, 30},
  };
  for (const Case& k : cases) {
    headlesstype("select s (2, 4, 5)");
    ASSERT_EQ(members(), (Members{2, 4, 5}));
    exprstate().resumestate = 0;
    setmsg(0);
    pickelements(s, k.kind);
    EXPECT_EQ(exprstate().resumestate, 29) << k.kind;
    EXPECT_NE(row(0).find("Select elements:"), std::string::npos) << k.kind;
    for (int key : k.keys) {
      inputstate().event = key * 256;
      pickelements(s, k.kind);
    }
    EXPECT_EQ(exprstate().resumestate, 0) << k.kind;
    EXPECT_EQ(members(), k.after) << k.kind << " " << k.keys.size();
    EXPECT_EQ(msg(), k.msgno) << k.kind;
    setmsg(0);
    exprstate().resumestate = loopstate;
  }
}

// The name lists: a frame of candidates on the value stack, one taken at
// once or one chosen as the alias, opening where the last choice left it;
// a view of the variables declared; a frame that does not hold together.
TEST_F(Forms, NameListsChooseAnAliasAmongCandidates) {
  type({"variables", "w", "apple", "berry", "cherry", "end"});
  auto entry = [](const char* n) { return findsymbol(namecodeof(n, int32_t(std::strlen(n)), nullptr), kClsVariable); };
  int32_t w = entry("w"), a = entry("apple"), b = entry("berry"), ch = entry("cherry");
  ASSERT_GT(w, 0);
  auto* frame = static_cast<int32_t*>(getmem(64));
  auto* pos = static_cast<uint8_t*>(getmem(2));
  pos[0] = pos[1] = 0;
  auto call = [&](int kind) { return picknames(rtaddr(frame), kind, rtaddr(pos)); };
  // One candidate: taken at once.
  frame[0] = w, frame[1] = 1, frame[2] = b;
  exprstate().resumestate = 0;
  EXPECT_EQ(call(4), 12);
  EXPECT_EQ(exprstate().resumestate, 0);
  EXPECT_EQ(dictarea().at(w + 1), 0);
  EXPECT_EQ(dictarea().at(w + 2), b);
  // Three: shown last first; Down and Enter choose the second shown.
  frame[1] = 3, frame[2] = a, frame[3] = b, frame[4] = ch;
  EXPECT_EQ(call(4), 20);
  EXPECT_EQ(exprstate().resumestate, 29);
  EXPECT_NE(row(0).find("Select names:"), std::string::npos);
  EXPECT_EQ(row(1), "CHERRY");
  EXPECT_EQ(row(3), "APPLE");
  for (int key : {21, kEnter}) {
    inputstate().event = key * 256;
    call(4);
  }
  EXPECT_EQ(exprstate().resumestate, 0);
  EXPECT_EQ(dictarea().at(w + 2), b);
  EXPECT_EQ(pos[0] + pos[1], 2);  // the place kept: top 1, second row
  // Again it opens there: Enter takes the same.
  dictarea().at(w + 2) = 0;
  call(4);
  inputstate().event = kEnter * 256;
  call(4);
  EXPECT_EQ(dictarea().at(w + 2), b);
  // End chooses nothing.
  setmsg(0);
  call(4);
  inputstate().event = kEnd * 256;
  call(4);
  EXPECT_EQ(msg(), 1);
  setmsg(0);
  // A view of the variables declared (count 0), ended by End.
  frame[0] = 0;
  EXPECT_EQ(call(1), 4);
  EXPECT_EQ(exprstate().resumestate, 29);
  std::string shown;
  for (int r = 1; r <= 4; ++r) shown += row(r) + ";";
  EXPECT_NE(shown.find("APPLE;"), std::string::npos) << shown;
  inputstate().event = kEnd * 256;
  call(1);
  EXPECT_EQ(exprstate().resumestate, 0);
  // A frame whose count is negative is refused.
  frame[0] = -1;
  EXPECT_EQ(call(1), 0);
  EXPECT_EQ(msg(), 551);
  setmsg(0);
  exprstate().resumestate = loopstate;
  freemem(frame);
  freemem(pos);
}

// The PICK statements reach the lists from the command line and wait in
// them like any statement that waits for a key.
TEST_F(Forms, PickStatementsRunTheListsAndWait) {
  type({"sets", "s 4", "end", "variables", "w", "apple", "berry", "end", "select s (2, 3)"});
  int32_t s = findsymbol(namecodeof("s", 1, nullptr), kClsSet);
  int32_t w = findsymbol(namecodeof("w", 1, nullptr), kClsVariable);
  int32_t apple = findsymbol(namecodeof("apple", 5, nullptr), kClsVariable);
  EXPECT_EQ(headlesstype("pick elements s choose"), 36);
  headlessevent(21 * 256);
  EXPECT_EQ(headlessevent(kEnter * 256), loopstate);
  int32_t l = dictarea().at(s + 3);
  EXPECT_EQ(dictarea().at(l), 1);
  EXPECT_EQ(dictarea().at(l + 1), 3);
  // The candidates are shown last first: Down to the apple.
  EXPECT_EQ(headlesstype("pick alias w from apple, berry"), 29);
  EXPECT_EQ(row(1), "BERRY");
  headlessevent(21 * 256);
  EXPECT_EQ(headlessevent(kEnter * 256), loopstate);
  EXPECT_EQ(dictarea().at(w + 2), apple);
  EXPECT_EQ(headlesstype("pick names"), 29);
  EXPECT_EQ(headlessevent(kEnd * 256), loopstate);
  EXPECT_EQ(inputstate().errorcount, 0);
  for (const char* bad : {"pick elements w", "pick elements s sideways", "pick alias w apple", "pick names nothing"})
    headlesstype(bad);
  EXPECT_EQ(inputstate().errorcount, 4);
}

// SELECT DATA typed at the console: a reply that does not select beeps and
// is asked for again on its own row, without a second question.
TEST_F(Forms, SelectAtTheConsoleAsksAgainOnTheSameRow) {
  type({"sets", "s 4", "end"});
  static std::string text;
  text.clear();
  tOutHooks saved = outhooks;
  outhooks.windowtext = [](const char* t, int32_t n) { text.append(t, size_t(n)); };
  auto questions = [] {
    int n = 0;
    for (size_t at = 0; (at = text.find("Selection of S", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(headlesstype("select data s"), 16);
  EXPECT_EQ(questions(), 1);
  int beeps = pbeepcount();
  EXPECT_EQ(headlesstype("9"), 16);
  EXPECT_EQ(pbeepcount(), beeps + 1);
  EXPECT_EQ(questions(), 1);
  EXPECT_NE(headlesstype("2"), 16);
  outhooks = saved;
  EXPECT_EQ(inputstate().errorcount, 0);
}

// PICK NAMES shows each name padded to seven characters with the entry's
// description behind it: a set's, a variable's (given before or after its
// type and values), none for a variable without one or for an alias, whose
// word 2 names the entry it stands for. A description too long to keep
// refuses the line.
TEST_F(Forms, NameListsShowTheDescriptions) {
  type({"sets", "s 4, \"Shops\"", "region 2", "end", "variables", "w", "apple (s) = (1, 2), \"Red, round\"",
        "plum integer, \"It's sour\" = (3)", "pear, \"\"", "end"});
  ASSERT_EQ(inputstate().errorcount, 0);
  EXPECT_EQ(headlesstype("pick alias w from apple"), loopstate);
  auto shown = [&] {
    std::string rows;
    for (int r = 1; r <= 5; ++r) rows += row(r) + ";";
    return rows;
  };
  EXPECT_EQ(headlesstype("pick names"), 29);
  EXPECT_EQ(shown(), "W;APPLE  Red, round;PLUM   It's sour;PEAR;;");
  EXPECT_EQ(headlessevent(kEnd * 256), loopstate);
  EXPECT_EQ(headlesstype("pick names sets"), 29);
  EXPECT_EQ(shown(), "S      Shops;REGION;;;;");
  EXPECT_EQ(headlessevent(kEnd * 256), loopstate);
  // The values and the type were read with the description on the line.
  int32_t plum = findsymbol(namecodeof("plum", 4, nullptr), kClsVariable);
  ASSERT_GT(plum, 0);
  EXPECT_EQ(h.work.dataarea.at(dictarea().at(plum + 3)), 3);
  EXPECT_EQ(written("(apple:l, '|', pear:f)"), "Red, round|PEAR: PEAR");
  type({"variables", "wide \"" + std::string(256, 'x') + "\"", "fits \"" + std::string(255, 'y') + "\"", "end"});
  EXPECT_EQ(inputstate().errorcount, 1);
  EXPECT_EQ(findsymbol(namecodeof("wide", 4, nullptr), kClsVariable), 0);
  EXPECT_GT(findsymbol(namecodeof("fits", 4, nullptr), kClsVariable), 0);
}

}  // namespace
}  // namespace vendrika
