/*
 * Compiles one statement line at a time and compares the code words and expression bytes it leaves
 * in the code area with sequences assembled by hand. The fixture's line() remembers where the
 * statement begins and block() reads back from there, so a test must look at its result before it
 * compiles the next line. Failing lines are judged by the message number.
 */
#include "compiler/stmt.h"

#include "compiler/expr.h"
#include "corefixture.h"
#include "langfixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

using Bytes = std::vector<uint8_t>;

void word(Bytes& b, int32_t w) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(w) >> (8 * i)));
}

struct StmtTest : CoreFixture {
  LangHolder lang;
  int32_t start = 0;
  void SetUp() override {
    CoreFixture::SetUp();
    lang.install(buildlang());
  }
  int32_t line(const std::string& text) {
    setline(text);
    start = st.codearea.fill;
    return compileline();
  }
  // The expression bytes of the block at the line's start.
  Bytes block() {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(st.codearea.word(start));
    // The statement's job number fills the first 4 bytes; emitpos counts from that same word, so
    // it serves as the end unadjusted.
    return Bytes(b + 4, b + comp.emitpos);
  }
  // A set whose labels are the given one-letter texts.
  int32_t labelledset(const char* name, const std::string& labels) {
    std::vector<std::string> l;
    for (char c : labels) l.push_back(std::string(1, c));
    return labelledset(name, l);
  }
  // A set with text labels of up to 8 characters.
  int32_t labelledset(const char* name, const std::vector<std::string>& labels) {
    int32_t s = makeset(name, int32_t(labels.size()));
    int32_t lab = makevar((std::string(name) + "lab").c_str(), 8, {s});
    for (size_t i = 0; i < labels.size(); ++i) {
      char cell[8] = {};
      std::memcpy(cell, labels[i].data(), std::min<size_t>(8, labels[i].size()));
      // A cell is 8 bytes, or two words, so label i lies 2 * i words into the variable's data.
      // Shorter labels are padded with zeros and longer ones cut at 8 characters.
      std::memcpy(st.dataarea.word(d().at(lab + 3) + 2 * int32_t(i)), cell, 8);
    }
    d().at(s + 7) = lab;
    return s;
  }
};

}  // namespace

TEST_F(StmtTest, AssignmentWithIndexNamesCompilesToItsLoop) {
  int32_t a = makeset("a", 3), b = makeset("b", 4);
  int32_t x = makevar("x", 0, {a, b}), y = makevar("y", 0, {b, a});
  ASSERT_EQ(line("x(i, j) = y(j, i)"), stmtcode(11, 0));
  EXPECT_EQ(st.msgno, 0);
  EXPECT_EQ(st.codearea.at(start), 11);
  Bytes want{op::LOOPHEAD};
  word(want, 2);
  word(want, a);  // both placeholders patched with the sets
  word(want, b);
  want.push_back(op::IMMEDIATE);
  word(want, d().at(x + 3));
  // i is placeholder 0 and j is 1, numbered as the target names them. The source below is y(j, i),
  // so it takes 1 before 0 and uses the size of b, its own first set.
  want.insert(want.end(), {op::DIMELEM, 0, op::DIMELEM, 1, op::SETSIZE});
  word(want, a);
  want.insert(want.end(), {op::COMBINE, op::INT});
  word(want, 1);
  want.push_back(op::COMBINELAST);
  want.push_back(op::IMMEDIATE);
  word(want, d().at(y + 3));
  want.insert(want.end(), {op::DIMELEM, 1, op::DIMELEM, 0, op::SETSIZE});
  word(want, b);
  want.insert(want.end(), {op::COMBINE, op::INT});
  word(want, 1);
  want.insert(want.end(), {op::COMBINELAST, uint8_t(op::LOADIDX + 3), uint8_t(op::STOREIDX + 3), op::LOOPEND});
  word(want, int32_t(want.size()));  // from the header at byte 4 to this word
  want.push_back(op::END);
  EXPECT_EQ(block(), want);
  EXPECT_EQ(st.dimcount, 0);
}

TEST_F(StmtTest, AssignmentWithoutSubscriptsIteratesEveryDimension) {
  int32_t a = makeset("a", 3), b = makeset("b", 2);
  int32_t x = makevar("x", 0, {a, b});
  makevar("r", 0);
  ASSERT_EQ(line("x = r * 2"), stmtcode(11, 0));
  Bytes got = block();
  Bytes head{op::LOOPHEAD};
  word(head, 2);
  word(head, a);
  word(head, b);
  ASSERT_GE(got.size(), head.size());
  EXPECT_EQ(Bytes(got.begin(), got.begin() + long(head.size())), head);
  Bytes target{op::IMMEDIATE};
  word(target, d().at(x + 3));
  target.insert(target.end(), {op::GROUPELEM, 0, op::GROUPELEM, 1, op::SETSIZE});
  word(target, a);
  target.insert(target.end(), {op::COMBINEIMP, op::INT});
  word(target, 1);
  target.push_back(op::COMBINEIMPLAST);
  EXPECT_EQ(Bytes(got.begin() + long(head.size()), got.begin() + long(head.size() + target.size())), target);
  // 99 leads back to the header's first byte, and 120 ends the block.
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[got.size() - 6], op::LOOPEND);
  // The block ends in LOOPEND, a 4-byte distance and END, so the distance starts 5 bytes from the
  // end and counts everything before it: in a block of 63 bytes it would be 58.
  EXPECT_EQ(geti32(got.data() + got.size() - 5), int32_t(got.size()) - 6 + 1);
  EXPECT_EQ(got.back(), op::END);
}

TEST_F(StmtTest, SetSelections) {
  int32_t s = labelledset("s", "abcd");
  ASSERT_EQ(line("select s (a, b-d)"), stmtcode(12, 10));
  EXPECT_EQ(st.msgno, 0);
  auto el = [](int32_t n) {
    Bytes b{op::INT};
    word(b, n);
    return b;
  };
  // The selection starts from nothing and each condition adds to it. Labels become element
  // numbers: a is 1, and b-d pushes 2 and 4 for SELRANGE, followed by a single SELADD.
  Bytes want{op::SETPUSH};
  word(want, s);
  want.push_back(op::SELNONE);
  for (uint8_t x : el(1)) want.push_back(x);
  want.push_back(op::SELADD);
  for (uint8_t x : el(2)) want.push_back(x);
  for (uint8_t x : el(4)) want.push_back(x);
  want.insert(want.end(), {op::SELRANGE, op::SELADD, op::END});
  EXPECT_EQ(block(), want);

  // '=' takes exactly one condition.
  ASSERT_EQ(line("select s = c"), stmtcode(12, 10));
  Bytes one{op::SETPUSH};
  word(one, s);
  one.push_back(op::SELNONE);
  for (uint8_t x : el(3)) one.push_back(x);
  one.insert(one.end(), {op::SELADD, op::END});
  EXPECT_EQ(block(), one);

  ASSERT_EQ(line("select s *"), stmtcode(12, 10));
  Bytes all{op::SETPUSH};
  word(all, s);
  all.insert(all.end(), {op::SELALL, op::END});
  EXPECT_EQ(block(), all);
}

TEST_F(StmtTest, Errors) {
  makevar("x", 0);
  makevar("t", 8);
  makeset("s", 3);
  struct Case {
    std::string text;
    int32_t msgno;
  } cases[] = {
      {"let x 1", 267}, {"x = 1 )", 268}, {"x = 1 2", 268}, {"x = 'a' -", 249}, {"x = t - 1", 246},
      {"select s (1, 2", 146}, {"select s ()", 249}, {"if", 260}, {"if x < 1 )", 266}, {"elseif x", 291},
  };
  for (auto& c : cases) {
    // Each case starts with no block open, whatever the one before it left; the elseif in the last
    // case depends on this.
    st.openblock = 0;
    line(c.text);
    EXPECT_EQ(st.msgno, c.msgno) << c.text;
  }
}

TEST_F(StmtTest, ConditionsAndLoops) {
  makevar("x", 0);
  int32_t s = makeset("s", 3);
  ASSERT_EQ(line("if x < 1"), stmtcode(12, 25));
  // The condition's bytes come first and the job number follows in the next whole word. If emitpos
  // were 14, the last byte would be in word 13 / 4 = 3 and the job at start + 4.
  int32_t job = start + 1 + (comp.emitpos - 1) / 4 + 1 - 1;
  Bytes got = block();
  EXPECT_EQ(got[got.size() - 2], op::CONDITION);
  EXPECT_EQ(got.back(), op::END);
  EXPECT_EQ(st.codearea.at(job), 16);
  EXPECT_EQ(st.openblock, job);
  // The next condition with nothing after its keyword is the constant 1.
  ASSERT_EQ(line("elseif"), stmtcode(12, 28));
  got = block();
  EXPECT_EQ(got[0], op::INT);
  EXPECT_EQ(geti32(got.data() + 1), 1);
  ASSERT_EQ(line("do s"), stmtcode(12, 20));
  EXPECT_EQ(st.codearea.at(start), 29);
  EXPECT_EQ(st.codearea.at(start + 3), s);
  // A do has no condition bytes ahead of its job number, so the open block is the line's first
  // word, where the if above recorded a later one.
  EXPECT_EQ(st.openblock, start);
}

TEST_F(StmtTest, ClockStatementTakesThreeArgumentsAndARange) {
  int32_t a = makevar("a", 0), b = makevar("b", 0), c = makevar("c", 0);
  ASSERT_EQ(line("time(a, b, c)"), stmtcode(12, 30));
  std::vector<int32_t> words(st.codearea.word(start), st.codearea.word(st.codearea.fill));
  // Each argument takes three words, the variable and two zeros here, and the range takes the last
  // two: 1 + 9 + 2 = 12 words. Without a from part they hold 8 and 0; with it, the bits of two
  // floats.
  EXPECT_EQ(words, (std::vector<int32_t>{48, a, 0, 0, b, 0, 0, c, 0, 0, 8, 0}));
  ASSERT_EQ(line("time(a, b, c) from (0, 10)"), stmtcode(12, 30));
  words.assign(st.codearea.word(start), st.codearea.word(st.codearea.fill));
  float lo = 0, hi = 10;
  int32_t wl, wh;
  std::memcpy(&wl, &lo, 4);
  std::memcpy(&wh, &hi, 4);
  EXPECT_EQ(words, (std::vector<int32_t>{48, a, 0, 0, b, 0, 0, c, 0, 0, wl, wh}));
}

TEST_F(StmtTest, TextLabelsAreReadAsQuotedTextsOrBareWords) {
  // "new york" is exactly 8 characters, so it fills its cell with no zero after it.
  int32_t c = labelledset("c", std::vector<std::string>{"ny", "la", "new york", "x2"});
  ASSERT_EQ(line("select c ('new york', la, x2)"), stmtcode(12, 10));
  Bytes want{op::SETPUSH};
  word(want, c);
  want.push_back(op::SELNONE);
  for (int32_t e : {3, 2, 4}) {
    want.push_back(op::INT);
    word(want, e);
    want.push_back(op::SELADD);
  }
  want.push_back(op::END);
  EXPECT_EQ(block(), want);
  // Labels compare exactly: another case names no element.
  line("select c = NY");
  EXPECT_EQ(st.msgno, 259);
}
