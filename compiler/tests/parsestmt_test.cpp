#include "compiler/parsestmt.h"

#include "compiler/defstmt.h"

#include <bit>

#include "compiler/lexer.h"
#include "compiler/when.h"
#include "runtime/fileunit.h"
#include "corefixture.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "langfixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// An instruction word from its fields.
int32_t ins(int32_t kind, int32_t place, int32_t f, int32_t n, int32_t p) {
  int32_t d[9] = {place, f / 8, f % 8, (n >> 6) & 7, (n >> 3) & 7, n & 7, kind, p / 8, p % 8};
  int32_t w = 0;
  for (int i = 8; i >= 0; --i) w = w * 8 + d[i];
  return w;
}
int32_t key(const char* word) { return -int32_t(namecodeconst(word)); }

enum { DIRECT = 0, OPERAND = 1, ACTION = 2, ECHO = 3, CHOICE = 6, GROUP = 7 };

struct ParseTest : CoreFixture {
  LangHolder lang;
  tExprState expr;
  int32_t base = 0;

  void SetUp() override {
    CoreFixture::SetUp();
    curexpr = &expr;
    // Entries 11 to 14 (entry 10, the keyword tree, is empty).
    std::vector<std::vector<int32_t>> entries = {
        // 11: alpha (NUMBER) | beta (writes 6); alpha is the default clause.
        {key("alpha"), ins(OPERAND, 0, 0, 1, 15), key("beta"), ins(DIRECT, 0, 0, 1, 38), 0},
        // 12: a prompt "Size?" on its own line, then one number.
        {ins(ECHO, 0, 0, 5, 8 + 2), int32_t(getu32(reinterpret_cast<const uint8_t*>("Size"))), '?',
         ins(OPERAND, 0, 0, 1, 15), 0},
        // 13: a group of itself, so groups nest without end.
        {ins(GROUP, 0, 0, 13, 0), 0},
        // 14: an embedded tree of 2 x 511 words that are not there, then
        // a constant that runs off the end of the word array.
        {ins(DIRECT, 0, 0, 63, 7 * 8 + 7), ins(DIRECT, 0, 0, 1, 33)},
        // 15 to 17: option lists of modes 0, -1 (one 0 for an empty line) and 2.
        {ins(OPERAND, 0, 0, 0, 12), 0},
        {ins(OPERAND, 0, 0, 1, 32), 0},
        {ins(OPERAND, 0, 0, 0, 34), 0},
        // 18 and 19: text nodes of one item and of an item list.
        {ins(OPERAND, 0, 0, 2, 13), 0},
        {ins(OPERAND, 0, 0, 3, 13), 0},
        // 20: a data-type specification, then a constant behind it.
        {ins(ACTION, 0, 0, 0, 6), ins(DIRECT, 0, 0, 1, 33), 0},
        // 21: the value count of the variable record at record field 17.
        {ins(ACTION, 1, 17, 0, 1), 0},
        // 22: two values of the data type "colour", numbered from 1 and from 0.
        {ins(CHOICE, 0, 0, 1, 2 * 8), int32_t(namecodeconst("colour")), ins(CHOICE, 0, 0, 1, 2 * 8 + 1),
         int32_t(namecodeconst("colour")), 0},
        // 23: a variable, then subscripts for its parts.
        {ins(CHOICE, 0, 0, 1, 0), 2 * 37, ins(OPERAND, 0, 0, 0, 33), 0},
        // 24 and 25: a variable, then the storage of its parts, without and
        // with a range.
        {ins(CHOICE, 0, 0, 1, 0), 2 * 37, ins(ACTION, 1, 0, 0, 0), 0},
        {ins(CHOICE, 0, 0, 1, 0), 2 * 37, ins(ACTION, 1, 0, 1, 0), 0},
    };
    int32_t last = 10 + int32_t(entries.size());
    std::vector<int32_t> w(size_t(last) + 1, 0);  // W[1..last]: the entry words
    w[10] = last;                                  // W[10]: the number of entry words
    w.push_back(0);                 // the (empty) keyword tree's header word
    for (size_t e = 0; e < entries.size(); ++e) {
      w[11 + e] = int32_t(w.size()) - 1;  // W[e] + 1 is the entry's first word
      w.insert(w.end(), entries[e].begin(), entries[e].end());
    }
    w.erase(w.begin());  // words are numbered from 1
    LangBuilder b;
    b.b.resize(68);
    b.i32(int32_t(w.size()));
    b.setentry(11, b.here());
    for (int32_t x : w) b.i32(x);
    lang.install(b.b);
    base = st.codearea.fill;
  }
  void TearDown() override {
    curexpr = nullptr;
    CoreFixture::TearDown();
  }
  int32_t parse(int32_t entry, const std::string& text) {
    setline(text);
    st.msgno = 0;
    parsestmt(entry, base);
    return st.msgno;
  }
  std::vector<int32_t> out() const {
    return std::vector<int32_t>(st.codearea.word(base), st.codearea.word(st.codearea.fill));
  }
  static int32_t r(float v) { return int32_t(std::bit_cast<uint32_t>(v)); }
};

}  // namespace

TEST_F(ParseTest, KeywordClausesInAnyOrderWithOneDefault) {
  EXPECT_EQ(parse(11, "beta alpha (3) beta"), 0);
  EXPECT_EQ(out(), (std::vector<int32_t>{6, r(3), 6}));
  st.codearea.fill = base;
  EXPECT_EQ(parse(11, "(7) beta"), 0);  // no keyword: the first clause runs
  EXPECT_EQ(out(), (std::vector<int32_t>{r(7), 6}));
  st.codearea.fill = base;
  EXPECT_EQ(parse(11, "(7) (8)"), 140);  // the default runs once only
  st.codearea.fill = base;
  EXPECT_EQ(parse(11, ""), 0);
  EXPECT_TRUE(out().empty());
}

TEST_F(ParseTest, PromptWaitsForTheNextLineAndAsksAgainAfterABadItem) {
  EXPECT_EQ(parse(12, ""), 0);
  EXPECT_EQ(expr.resumestate, kResumeGrammar);
  EXPECT_EQ(parse(12, "abc"), 0);  // the bad item is asked for again
  EXPECT_EQ(st.msgno, 0);
  EXPECT_EQ(expr.resumestate, kResumeGrammar);
  EXPECT_EQ(parse(12, "42"), 0);
  EXPECT_EQ(expr.resumestate, 0);
  EXPECT_EQ(out().back(), r(42));
}

TEST_F(ParseTest, OptionLists) {
  int32_t a = makevar("a", 0);
  auto text = [](const char* t) {
    std::vector<int32_t> w{int32_t(std::strlen(t))};
    for (size_t i = 0; i < std::strlen(t); i += 4) {
      uint8_t b[4] = {};
      std::memcpy(b, t + i, std::min<size_t>(4, std::strlen(t) - i));
      w.push_back(int32_t(getu32(b)));
    }
    return w;
  };
  struct Case {
    int32_t entry;
    const char* line;
    int32_t msg;
    std::vector<int32_t> words;  // empty: not compared
  } cases[] = {
      {15, "'hello' / +", 0, {}},
      {15, "(/, \\3, +, $)", 0, {-2, -6, 3, -8, -3, 0}},
      {16, "a", 0, {a, 0, 0}},
      {16, "", 0, {0}},
      {15, "", 133, {}},
      {17, "(1, 2) 3", 0, {-3, -5, 1, -5, 2, -5, 3, -4, 0}},
      {15, ", a", 119, {}},
      {15, "/ a", 117, {}},
      {16, "'x'", 118, {}},
      {16, "($)", 126, {}},
      {15, "(\\x)", 129, {}},
      {15, "(3)", 122, {}},
      {15, "(:)", 123, {}},
  };
  for (const Case& c : cases) {
    st.codearea.fill = base;
    EXPECT_EQ(parse(c.entry, c.line), c.msg) << c.line;
    if (!c.words.empty()) {
      EXPECT_EQ(out(), c.words) << c.line;
    }
  }
  // A quoted text first is the whole list.
  st.codearea.fill = base;
  ASSERT_EQ(parse(15, "'hello' / +"), 0);
  std::vector<int32_t> want{-1};
  for (int32_t w : text("hello")) want.push_back(w);
  want.push_back(0);
  EXPECT_EQ(out(), want);
}

TEST_F(ParseTest, IterationGroupsOverSets) {
  int32_t s = makeset("s", 3), t = makeset("t", 2);
  makevar("a", 0);
  struct Case {
    const char* line;
    int32_t msg;
    std::vector<int32_t> words;
  } cases[] = {
      {"(s, t) (/)", 0, {-4, 2, s, t, -2, -5, 0}},
      {"(s) (/ (t) (+))", 0, {-4, 1, s, -2, -4, 1, t, -8, -5, -5, 0}},
      {"(s) /", 0, {-7, s, -2, 0}},  // no '(' behind: set items
      {"(s, a) (/)", 128, {}},
      {"(s) (/ (a) (+))", 128, {}},
  };
  for (const Case& c : cases) {
    st.codearea.fill = base;
    EXPECT_EQ(parse(15, c.line), c.msg) << c.line;
    if (c.msg == 0) {
      EXPECT_EQ(out(), c.words) << c.line;
    }
    // The groups leave the dimension table as they found it.
    EXPECT_EQ(st.dimcount, 0) << c.line;
    EXPECT_EQ(st.dimbase, 1) << c.line;
  }
}

TEST_F(ParseTest, ValueCountAndSharedValues) {
  int32_t s = makeset("s", 3);
  int32_t v = makevar("v", 0, {s, -2});  // 3 x 2 values
  makevar("w", 0);
  d().at(v + 3) = 100;
  // A variable record of two dimensions: a set of 3 and an extent of 4.
  int32_t rec[] = {0, 0, 0, 0, 0, 0, 2, s, -4};
  struct Case {
    const char* line;
    int32_t msg, index;  // index: the record's word 3
  } cases[] = {
      {"", 0, 0},           {"= v", 0, 100},     {"= v(2)", 0, 101},   {"= v(3, 2)", 0, 105},
      {"= v(3 2)", 0, 105}, {"= 5", 136, 0},     {"= s", 137, 0},      {"= v(1.5)", 138, 0},
      {"= v(4)", 138, 0},   {"= v(1, 3)", 138, 0}, {"= v(0)", 138, 0},
  };
  for (const Case& c : cases) {
    for (int32_t k = 0; k < 9; ++k) st.codearea.at(base + 17 + k) = rec[k];
    st.codearea.fill = base + 26;
    EXPECT_EQ(parse(21, c.line), c.msg) << c.line;
    EXPECT_EQ(st.codearea.at(base + 18), 12) << c.line;  // 3 x 4
    if (c.msg == 0) {
      EXPECT_EQ(st.codearea.at(base + 20), c.index) << c.line;
    }
  }
}

TEST_F(ParseTest, ChoiceAmongTheValuesOfADataType) {
  // A data type "colour" whose values are red, green and blue.
  tModuleLevel& m = mods.level[mods.current];
  setline("Colour");
  int32_t e = defineentryhere(kHeadTypes, 0);
  ASSERT_NE(e, 0);
  std::vector<uint8_t> body{0, 0, 1, 0, 3};
  uint8_t value = 1;
  for (const char* v : {"red", "green", "blue"}) {
    body.push_back(uint8_t(std::strlen(v) + 3));
    body.insert(body.end(), v, v + std::strlen(v));
    body.push_back(0);
    body.push_back(value++);
  }
  putu16(body.data(), uint16_t(body.size()));
  body.insert(body.end(), 6, 0);
  std::memcpy(m.bytes() + m.areafill, body.data(), body.size());
  putu32(m.bytes() + e, uint32_t(m.areafill));
  putu16(m.bytes() + e + 4, uint16_t(body.size()));
  m.areafill += int32_t(body.size());

  struct Case {
    const char* line;
    int32_t msg;
    std::vector<int32_t> words;
  } cases[] = {
      {"= green = blue", 0, {2, 2}},
      {"= red = red", 0, {1, 0}},
      {"green", 141, {}},
      {"= purple", 143, {}},
  };
  for (const Case& c : cases) {
    st.codearea.fill = base;
    EXPECT_EQ(parse(22, c.line), c.msg) << c.line;
    if (c.msg == 0) {
      EXPECT_EQ(out(), c.words) << c.line;
    }
  }
}

TEST_F(ParseTest, TextItems) {
  int32_t a = makevar("a", 0);
  struct Case {
    int32_t entry;
    const char* line;
    int32_t msg;
    std::vector<int32_t> words;  // empty: not compared
  } cases[] = {
      {18, "a", 0, {-1, a}},
      {18, "'ab'", 0, {2, int32_t(getu32(reinterpret_cast<const uint8_t*>("ab\0\0")))}},
      {18, "", 132, {}},
      {19, "a", 0, {-1, a, 0}},
      {19, "(a, 'x', a)", 0, {-1, a, 1, 'x', -1, a, 0}},
      {19, "()", 0, {0}},
      {19, "(a, a", 146, {}},
      {19, "", 132, {}},
  };
  for (const Case& c : cases) {
    st.codearea.fill = base;
    EXPECT_EQ(parse(c.entry, c.line), c.msg) << c.line;
    if (!c.words.empty()) {
      EXPECT_EQ(out(), c.words) << c.line;
    }
  }
}

TEST_F(ParseTest, DataTypeSpecificationTakesThreeWords) {
  struct Case {
    const char* line;
    int32_t msg;
    std::vector<int32_t> words;
  } cases[] = {
      {"= integer", 0, {-1, 8, 0, 1}},
      {"= money(12, 3)", 0, {-3, 12, 3, 1}},
      {"integer", 141, {}},
  };
  for (const Case& c : cases) {
    st.codearea.fill = base;
    EXPECT_EQ(parse(20, c.line), c.msg) << c.line;
    if (c.msg == 0) {
      EXPECT_EQ(out(), c.words) << c.line;
    }
  }
}

TEST_F(ParseTest, MalformedGrammarsAreRefused) {
  EXPECT_EQ(parse(13, ""), kErrGroupDepth);
  EXPECT_EQ(parse(14, ""), kErrGrammar);
  for (int32_t e : {0, 10, 50, 99, -3}) EXPECT_EQ(parse(e, ""), kErrGrammar) << e;
}

TEST_F(ParseTest, WritesStopAtTheCodeAreaTop) {
  st.codearea.fill = st.codearea.top;
  base = st.codearea.top;
  EXPECT_EQ(parse(11, "beta"), 562);
}

namespace {

// Declarations of number 8 set a part-variable word of an entry: the word
// offset comes from the program text and must stay inside the entry.
struct PartVariable : CoreFixture {
  LangHolder lang;
  tExprState expr;
  int32_t e = 0, v = 0;

  void SetUp() override {
    CoreFixture::SetUp();
    curexpr = &expr;
    e = makevar("e", 0);
    v = makevar("v", 0);
  }
  void TearDown() override {
    curexpr = nullptr;
    CoreFixture::TearDown();
  }
  // A grammar that writes k, -entry and target as the record, then one
  // declaration line of a block of number 8 (for the file entry, when given).
  int32_t declare(int32_t k, int32_t entry, int32_t target, int32_t file = 0) {
    std::vector<int32_t> w(11, 0);
    w[10] = 11;
    w.push_back(0);  // keyword tree header
    w[11] = int32_t(w.size()) - 1;
    for (int32_t x : {ins(DIRECT, 1, 0, 3, 0), k, -entry, target, 0}) w.push_back(x);
    w.erase(w.begin());
    LangBuilder b;
    b.b.resize(68);
    b.i32(int32_t(w.size()));
    b.setentry(11, b.here());
    for (int32_t x : w) b.i32(x);
    lang.install(b.b);
    st.msgno = 0;
    expr.resumestate = 0;
    defstmt(8, 11);
    EXPECT_EQ(expr.resumestate, kResumeDeclare);
    inputstate().def.filesym = file;
    setline("newname");
    defcontinue();
    return st.msgno;
  }
};

}  // namespace

TEST_F(PartVariable, OnlyThePartWordsOfTheEntryAreSet) {
  struct Case {
    int32_t k, entry, target, msg;
  } cases[] = {{1, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 151}, {5, 0, 0, 151}, {-3, 0, 0, 151},
               {100000, 0, 0, 151}, {2, -1, 0, 151}, {2, 0, -1, 152}};
  for (const Case& c : cases) {
    int32_t entry = c.entry ? c.entry : e, target = c.target ? c.target : v;
    std::vector<int32_t> before(st.dictionary.word(0), st.dictionary.word(st.dictionary.fill));
    EXPECT_EQ(declare(c.k, entry, target), c.msg) << c.k;
    if (c.msg == 0) {
      EXPECT_EQ(d().at(e + c.k + 3), v) << c.k;
      d().at(e + c.k + 3) = before[size_t(e + c.k + 3)];
    }
    std::vector<int32_t> after(st.dictionary.word(0), st.dictionary.word(st.dictionary.fill));
    EXPECT_EQ(before, after) << c.k;
  }
}

TEST_F(ParseTest, OptionItemsDescribingAVariable) {
  int32_t x = makevar("x", 0), y = makevar("y", 0);
  struct Case {
    const char* line;
    int32_t msg;
    std::vector<int32_t> words;
  } cases[] = {
      {"(x:n, y:l, x:f)", 0, {-9, 2, x, -9, y, -9, 1, x, 0}},
      {"(x:8, y:n)", 0, {}},
      {"(x:q)", 109, {}},  // not one of the keywords: the width is missing
      {"(nosuch:n)", 101, {}},
  };
  for (const Case& c : cases) {
    st.codearea.fill = base;
    EXPECT_EQ(parse(15, c.line), c.msg) << c.line;
    if (!c.words.empty()) {
      EXPECT_EQ(out(), c.words) << c.line;
    }
  }
  st.codearea.fill = base;
  ASSERT_EQ(parse(15, "(x:8, y:n)"), 0);
  std::vector<int32_t> w = out();
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(w.end() - 4, w.end()), (std::vector<int32_t>{-9, 2, y, 0}));
}

namespace {
struct PartTest : ParseTest {
  int32_t a = 0, v = 0, p1 = 0, p2 = 0;
  void SetUp() override {
    ParseTest::SetUp();
    a = makeset("a", 3);
    int32_t b = makeset("b", 2);
    v = makevar("v", 0);
    p1 = makevar("pone", 0, {a, b});
    p2 = makevar("ptwo", 12, {-4});
    d().at(v + 4) = p1;
    d().at(p1 + 4) = p2;
  }
};
}  // namespace

TEST_F(PartTest, SubscriptsForEachPart) {
  // pone(2, 1) and ptwo(*): descriptors with the element in the offset.
  ASSERT_EQ(parse(23, "v ((2, 1) (*))"), 0);
  std::vector<int32_t> w = out();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[0], v);
  EXPECT_EQ(w[1], 2);  // both parts given a group
  EXPECT_EQ(w[2], p1);
  EXPECT_EQ(w[3], 1);  // element (2, 1): offset 1 with strides 1 and 3
  EXPECT_EQ(w[4], 0);
  EXPECT_EQ(w[5], 0);
  // A part without a group gets two 0 words.
  st.codearea.fill = base;
  ASSERT_EQ(parse(23, "v ((1, 2))"), 0);
  w = out();
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[3], 3);
  EXPECT_EQ(std::vector<int32_t>(w.end() - 2, w.end()), (std::vector<int32_t>{0, 0}));
  // A variable without parts: only the count word.
  st.codearea.fill = base;
  ASSERT_EQ(parse(23, "ptwo ("), 0);
  EXPECT_EQ(out(), (std::vector<int32_t>{p2, 0}));
  struct Case {
    const char* line;
    int32_t msg;
  } cases[] = {{"v (2, 1)", 131}, {"v", 130}, {"v ((1, 2, 3))", 169}, {"v ((4, 1))", 241},
               {"v ((1, 1)", 131}, {"v ((1 1))", 172}, {"v ((/))", 170}};
  for (const Case& c : cases) {
    st.codearea.fill = base;
    EXPECT_EQ(parse(23, c.line), c.msg) << c.line;
  }
  // A chain that comes back to a part ends there.
  d().at(p2 + 4) = p1;
  st.codearea.fill = base;
  ASSERT_EQ(parse(23, "v ()"), 0);
  EXPECT_EQ(out()[1], 0);
  EXPECT_EQ(out().size(), 2u + 4u);
}

TEST_F(PartTest, StorageOfEachPart) {
  int32_t datafill = st.dataarea.fill;
  ASSERT_EQ(parse(24, "v"), 0);
  std::vector<int32_t> w = out();
  ASSERT_EQ(w.size(), 1u + 5u + 5u + 1u);
  EXPECT_EQ(w[0], v);
  // pone: 6 numbers at offset 0; ptwo: 4 texts of 12 bytes (3 words each).
  EXPECT_EQ(std::vector<int32_t>(w.begin() + 2, w.begin() + 5), (std::vector<int32_t>{0, -p1, 6}));
  EXPECT_EQ(std::vector<int32_t>(w.begin() + 7, w.begin() + 10), (std::vector<int32_t>{6, -p2, 12}));
  EXPECT_EQ(w.back(), 0);
  int32_t r = w[1];
  EXPECT_EQ(d().at(r + 1), 6);
  EXPECT_GT(st.dataarea.fill, datafill);
  // A range of three repeats each part; the list has no end word then.
  st.codearea.fill = base;
  ASSERT_EQ(parse(25, "v (1, 5, 2)"), 0);
  w = out();
  ASSERT_EQ(w.size(), 1u + 10u);
  EXPECT_EQ(w[4], 18);
  EXPECT_EQ(w[7], 18);
  EXPECT_EQ(w[9], 36);
  st.codearea.fill = base;
  EXPECT_EQ(parse(25, "v (1, 5, 0)"), 285);
  // Not a variable in the output word.
  st.codearea.fill = base;
  EXPECT_EQ(parse(24, "a"), 143);
}

TEST_F(PartVariable, AFileKeepsThePartInTheDefinitionRecord) {
  std::string path = ::testing::TempDir() + "/partvar.dba";
  std::remove(path.c_str());
  dbopenunit(path.c_str(), 2, 1);
  ASSERT_EQ(st.msgno, 0);
  int32_t file = dictappend(code37("sales"), 6, 14);
  d().at(file + 10) = 2;
  ASSERT_EQ(defwrite(e, file), 0);
  auto record = [] {
    int32_t buf[64] = {};
    int32_t n = dbcatalogread(2, int32_t(code37("e")), buf, 64);
    return std::vector<int32_t>(buf, buf + n);
  };
  std::vector<int32_t> before = record();
  ASSERT_GE(before.size(), 8u);
  EXPECT_EQ(declare(2, e, v, file), 0);
  std::vector<int32_t> after = record();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[4], int32_t(code37("v")));  // word k + 2
  after[4] = before[4];
  EXPECT_EQ(after, before);
  // An entry with no record in the bank gives 153.
  EXPECT_EQ(declare(1, v, e, file), 153);
  unitclose(2);
  std::remove(path.c_str());
}

// A variable based on an entry that is already based on another gives 154
// outside a file's block.
TEST_F(PartVariable, VariableBasedTwiceIsRefused) {
  auto declare2 = [&](int32_t subword4) {
    std::vector<int32_t> w(11, 0);
    w[10] = 11;
    w.push_back(0);
    w[11] = int32_t(w.size()) - 1;
    for (int32_t x : {ins(DIRECT, 1, 0, 6, 32), ins(DIRECT, 3, 4, 3, 0), 0, 8, 0, ins(DIRECT, 3, 3, 5, 0), 0, 0, 0, 0,
                      subword4, 0})
      w.push_back(x);
    w.erase(w.begin());
    LangBuilder b;
    b.b.resize(68);
    b.i32(int32_t(w.size()));
    b.setentry(11, b.here());
    for (int32_t x : w) b.i32(x);
    lang.install(b.b);
    st.msgno = 0;
    expr.resumestate = 0;
    defstmt(2, 11);
    setline(subword4 ? "based" : "free");
    defcontinue();
    return st.msgno;
  };
  int32_t fill = d().fill;
  EXPECT_EQ(declare2(7), 154);
  EXPECT_EQ(d().fill, fill);
  EXPECT_EQ(findsymbol(code37("based"), 2), 0);
  EXPECT_EQ(declare2(0), 0);
  EXPECT_GT(findsymbol(code37("free"), 2), 0);
}
