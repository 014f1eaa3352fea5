// The listing line: flushing with break points, and the template
// interpreter over a control-type table made here.
#include "devtools/listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/tests/corefixture.h"
#include "devtools/tests/writerfixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

struct ListingTest : testing::CoreFixture {
  testing::Capture cap;
  void SetUp() override {
    testing::CoreFixture::SetUp();
    lstreset();
    lst.out = cap.f;
    lst.mode = 2;
    lst.width = 20;
    lst.controls = nullptr;
    lst.decllength = 0;
    sess.lowernames = 1;  // as the program writer sets it
  }
  void TearDown() override {
    lst.out = nullptr;
    lst.controls = nullptr;
    lstreset();
    testing::CoreFixture::TearDown();
  }
  std::string flushed(const std::string& line, int32_t level = 0) {
    lst.length = 0;
    lstputn(line.data(), int32_t(line.size()));
    lst.level = level;
    lstflush();
    lst.level = 0;
    return cap.text();
  }
};

TEST_F(ListingTest, FlushBreaksAtTheLastFittingTab) {
  struct Case {
    const char* line;
    int32_t level;
    const char* written;
  } cases[] = {
      {"", 0, "\n"},
      {"     ", 0, "\n"},
      // Longer than the width with no TAB: written whole.
      {"abcdefghijklmnopqrstuvwxyz0123", 0, "abcdefghijklmnopqrstuvwxyz0123\n"},
      // Blanks before a break are not written; the continuation is indented.
      {"aaaa bbbb cccc  \tdddd eeee", 1, "aaaa bbbb cccc\n    dddd eeee\n"},
      {"aaaa\tbbbb\tcccc\tdddd\teeee\tffff\tgggg\thhhh", 1,
       "aaaa bbbb cccc dddd\n    eeee ffff gggg\n    hhhh\n"},
      {"aaaa\tbbbb\tcccc\tdddd\teeee", 0, "aaaa bbbb cccc dddd\n eeee\n"},
      // Exactly the width: broken at its TAB.
      {"aaaaaaa\tbbbbbbbbbbbb", 0, "aaaaaaa\n bbbbbbbbbbbb\n"},
      // One short of the width: whole.
      {"aaaaaaa\tbbbbbbbbbbb", 0, "aaaaaaa bbbbbbbbbbb\n"},
      {"trailing   ", 0, "trailing\n"},
  };
  for (const Case& c : cases) {
    testing::Capture fresh;
    lst.out = fresh.f;
    lst.length = 0;
    lstputs(c.line);
    lst.level = c.level;
    lstflush();
    lst.level = 0;
    EXPECT_EQ(fresh.text(), c.written) << c.line;
    EXPECT_EQ(lst.length, 0);
    EXPECT_EQ(lst.stop, 0);
  }
  lst.out = cap.f;
}

TEST_F(ListingTest, GuardsStopTheWrite) {
  // 96 break points are kept, a 97th stops the write and writes nothing.
  lst.width = 1000;
  std::string tabs(96, '\t');
  EXPECT_EQ(flushed("a" + tabs + "b"), "a" + std::string(96, ' ') + "b\n");
  testing::Capture more;
  lst.out = more.f;
  lst.length = 0;
  lstputs(("a" + std::string(97, '\t') + "b").c_str());
  lstflush();
  EXPECT_EQ(lst.stop, kLstTooLong);
  EXPECT_EQ(more.text(), "");

  // The 5000-character line.
  lstreset();
  std::string full(kLstLine, 'x');
  lstputn(full.data(), kLstLine);
  EXPECT_EQ(lst.stop, 0);
  lstputc('y');
  EXPECT_EQ(lst.stop, kLstTooLong);
  EXPECT_EQ(lst.length, kLstLine);

  // The 20000-byte fragment stack.
  lstreset();
  std::string piece(1000, 'f');
  for (int i = 0; i < 19; ++i) lstpush(piece.data(), 1000, 1);
  EXPECT_EQ(lst.stop, 0);
  lstpush(piece.data(), 1000, 1);
  EXPECT_EQ(lst.stop, kLstNoRoom);
  lst.out = cap.f;
}

enum : uint8_t {
  kVar = 1,
  kAdd = 2,
  kMul = 3,
  kSub = 4,
  kLet = 5,
  kIf = 6,
  kPick = 7,
  kSize = 8,
  kAddr = 9,
  kLocal = 10,
  kText = 11,
  kPow = 12,
  kEnd = 120,
};

struct ExpandTest : ListingTest {
  testing::Table t;
  std::vector<uint8_t> code;
  void SetUp() override {
    ListingTest::SetUp();
    t.op(kVar, 5, 0, 0, "\\V");
    t.op(kAdd, 1, 3, 2, "%1. + %2.");
    t.op(kMul, 1, 4, 2, "%1. * %2.");
    t.op(kSub, 1, 3, 2, "%1. - %2.");
    t.op(kPow, 1, 6, 2, "%1.^%2.");
    t.op(kLet, 1, 0, 2, "%1. = %2.\\n");
    t.op(kIf, 1, 0, 0, "IF \\l");
    t.op(kPick, 1, 0, 1, "<%1cA%alpha%B%beta%>");
    t.op(kSize, 1, 0, 0, "s[%1k]");
    t.op(kAddr, 5, 0, 0, "\\v");
    t.op(kLocal, 2, 0, 0, "\\z\\Z");
    t.op(kText, 0, 0, 0, "\\S");
    t.op(99, 5, 0, 0, "\\Z");
    t.op(100, 9, 0, 0, "\\Z");
    lst.controls = t.b.data();
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) code.push_back(uint8_t(v >> (8 * i)));
  }
  void var(int32_t e) {
    code.push_back(kVar);
    u32(uint32_t(e));
  }
  // Expands the code and returns the fragments left, or the line written.
  std::string run(int32_t level = 0) {
    code.push_back(kEnd);
    lst.exprbase = code.data();
    int32_t at = 0;
    while (code[size_t(at)] != kEnd && lst.stop <= 0) at = lstexpand(at, level, 2);
    lstputstack();
    std::string s(lst.line, size_t(lst.length));
    lst.length = 0;
    return s + cap.text();
  }
};

TEST_F(ExpandTest, PrecedenceParentheses) {
  const int32_t a = makevar("a", 0), b = makevar("b", 0), c = makevar("c", 0);
  struct Case {
    std::vector<int> ops;  // > 0 a variable index into abc, < 0 an opcode
    const char* text;
  } cases[] = {
      {{1, 2, -kAdd, 3, -kMul}, "(a + b) * c"},   // 3 inside 4
      {{1, 2, 3, -kAdd, -kSub}, "a - (b + c)"},   // equal, last operand
      {{1, 2, -kAdd, 3, -kSub}, "a + b - c"},     // equal, first operand
      {{1, 2, 3, -kMul, -kAdd}, "a + b * c"},
      {{1, 2, -kPow, 3, -kPow}, "a^b^c"},         // 6 counts as 5: a first operand stays bare
      {{1, 2, 3, -kPow, -kPow}, "a^(b^c)"},
  };
  const int32_t names[] = {0, a, b, c};
  for (const Case& k : cases) {
    code.clear();
    lstreset();
    for (int o : k.ops)
      if (o > 0) var(names[o]);
      else code.push_back(uint8_t(-o));
    EXPECT_EQ(run(), k.text);
  }
}

TEST_F(ExpandTest, StatementEndFlushesAndKeepLeavesTheLine) {
  const int32_t a = makevar("a", 0), b = makevar("b", 0);
  code.push_back(kIf);  // "IF " stays in the line
  var(a);
  var(b);
  code.push_back(kAdd);
  var(b);
  code.push_back(kLet);
  // The line kept by \l is taken into the first operand's fragment.
  EXPECT_EQ(run(), "IF a + b = b\n");
}

TEST_F(ExpandTest, ChoiceSizeTextAndBadAddress) {
  // The choice tests the first character of its operand.
  for (auto [first, want] : {std::pair{"Apple", "<alpha>"}, {"Bean", "<beta>"}, {"Corn", "<>"}}) {
    code.clear();
    lstreset();
    lstpush(first, int32_t(strlen(first)), 0);
    code.push_back(kPick);
    EXPECT_EQ(run(), want);
  }
  // An absent operand matches no group.
  code.clear();
  lstreset();
  code.push_back(kPick);
  EXPECT_EQ(run(), "<>");

  // %dk: the size declared for the identifier before the last character.
  code = {kSize};
  lstreset();
  EXPECT_EQ(run(), "s[256]");
  const char decl[] = "t\0" "12\0" "s\0" "80";
  memcpy(lst.decltext, decl, sizeof decl);
  lst.decllength = int32_t(sizeof decl);
  code = {kSize};
  EXPECT_EQ(run(), "s[80]");

  code = {kText, 5, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(run(), "\"hello\"");

  // A storage reference inside a variable names it; outside any, BADADR.
  const int32_t v = makevar("v", 0, {-4});
  code.clear();
  code.push_back(kAddr);
  u32(uint32_t(d().at(v + 3) + 2));
  EXPECT_EQ(run(), "v");
  EXPECT_EQ(lst.badaddr, 0);
  code.clear();
  code.push_back(kAddr);
  u32(1000000);
  EXPECT_EQ(run(), "BADADR(1000000)");
  EXPECT_EQ(lst.badaddr, kLstBadAddr);
}

// A variable kept on disk has its storage in its file, not the data area:
// its range says nothing about data-area references, which stay named by
// their own variables.
TEST_F(ExpandTest, DiskVariablesNameNoDataAreaReference) {
  const int32_t u = makevar("u", -1);
  d().at(u + 1) = 100000;
  d().at(u + 3) = 0;
  d().at(u + 4) = u;  // its DISK record
  const int32_t v = makevar("v", 0);
  code.push_back(kAddr);
  u32(uint32_t(d().at(v + 3)));
  EXPECT_EQ(run(), "v");
  EXPECT_EQ(lst.badaddr, 0);
}

TEST_F(ExpandTest, ScopesNameTheirLocals) {
  const int32_t i = makevar("i", -1), j = makevar("j", -1);
  // A scope of two locals: entry i and numbered local 3.
  code.push_back(100);
  u32(2);
  u32(uint32_t(i));
  u32(uint32_t(-3));
  code.insert(code.end(), {kLocal, 0, kLocal, 1});
  // Any other \Z sets write locals: the next scope writes its names.
  code.push_back(100);
  u32(1);
  u32(uint32_t(j));
  const size_t inner = code.size() - 8;
  code.insert(code.end(), {kLocal, 2});
  code.push_back(99);
  u32(uint32_t(code.size() - inner));
  code.insert(code.end(), {kLocal, 1});
  EXPECT_EQ(run(), "c3jjc3i");
  EXPECT_EQ(lst.localcount, 2);
  EXPECT_EQ(lst.scopedepth, 1);

  // More locals than the table holds stop the write.
  code.clear();
  lstreset();
  code.push_back(100);
  u32(kLstLocals + 1);
  for (int32_t n = 0; n <= kLstLocals; ++n) u32(0);
  run();
  EXPECT_EQ(lst.stop, kLstNoRoom);
}

TEST_F(ExpandTest, ClassAndOperationNames) {
  t.op(13, 5, 0, 0, "\\c");
  std::vector<uint8_t>& b = t.b;
  auto here = [&] { return int32_t(b.size()); };
  auto i16 = [&](int32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  auto text = [&](const char* s) { b.insert(b.end(), s, s + strlen(s) + 1); };
  const int32_t click = here();
  text("click");
  const int32_t show = here();
  text("show");
  const int32_t clear = here();
  text("clear");
  // Operation lists: [count] then [5][flag][name offset] records.
  const int32_t buttonops = here();
  b.push_back(2);
  const int32_t clickrec = here();
  b.push_back(5), i16(0), i16(click);
  const int32_t showrec = here();
  b.push_back(5), i16(1), i16(show);
  const int32_t editops = here();
  b.push_back(1);
  const int32_t clearrec = here();
  b.push_back(5), i16(0), i16(clear);
  // The class list, in ascending order of the operation-list offsets.
  putu16(b.data() + 2, uint16_t(here()));
  b.push_back(2);
  b.push_back(uint8_t(1 + 7 + 6)), text("button"), i16(buttonops), i16(0), i16(0);
  b.push_back(uint8_t(1 + 5 + 6)), text("edit"), i16(editops), i16(0), i16(0);
  lst.controls = b.data();
  struct Case {
    int32_t mode, at;
    const char* text;
  } cases[] = {
      {2, clickrec, "Button.click"}, {2, showrec + 2, "Button.show"}, {2, clearrec, "Edit.clear"},
      {4, clickrec, "Button->click"}, {4, showrec, "Buttonshow"},
  };
  for (const Case& c : cases) {
    lst.mode = c.mode;
    code.clear();
    code.push_back(13);
    u32(uint32_t(c.at));
    // Set 4 for the C form uses the same entries here.
    putu16(b.data() + 12, 16);
    EXPECT_EQ(run(), c.text);
  }
}

TEST_F(ExpandTest, OperationWithoutTemplateHasNoWrittenForm) {
  code = {50};
  run();
  EXPECT_EQ(lst.stop, kLstNoForm);
}

}  // namespace
}  // namespace vendrika
