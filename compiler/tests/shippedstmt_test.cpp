// Statements compiled from the shipped language description: each reaches
// its compiler through the description's own keyword tree, and compiles to
// the record the interpreter runs.
#include <string>

#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "compiler/recognise.h"
#include "compiler/stmt.h"
#include "corefixture.h"

namespace vendrika {
namespace {

struct ShippedStatements : testing::CoreFixture {
  int32_t s = 0, v = 0, big = 0, i = 0, start = 0;
  void SetUp() override {
    CoreFixture::SetUp();
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    s = makeset("s", 4);
    v = makevar("v", 0, {s});
    big = makevar("big", 0, {-40000});
    i = makevar("i", -1);
  }
  void TearDown() override {
    langfree();
    CoreFixture::TearDown();
  }
  // Compiles the line; its statement code (0 on an error).
  int32_t line(const std::string& text) {
    setline(text);
    setmsg(0);
    st.openblock = 0;
    start = st.codearea.fill = 20;
    return compileline();
  }
  int32_t cw(int32_t k) { return st.codearea.at(start + k); }
  // Whether the expression block behind the job word at `at` holds op.
  bool blockhas(int32_t at, uint8_t op) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(st.codearea.word(at));
    for (int32_t k = 4; k < comp.emitpos; ++k)
      if (b[k] == op) return true;
    return false;
  }
};

TEST_F(ShippedStatements, SetSelectionSelectIfAndCompute) {
  struct {
    const char* line;
    int32_t x;
  } cases[] = {{"select s (1, 3-4)", 10}, {"select s = 2", 10}, {"select s *", 10}, {"select s if v > 2", 11},
               {"compute i + 1", 24}};
  for (const auto& k : cases) {
    int32_t code = line(k.line);
    ASSERT_NE(code, 0) << k.line << ": message " << msg();
    EXPECT_EQ(stmtkind(code), 12) << k.line;
    EXPECT_EQ(stmtx(code), k.x) << k.line;
  }
  // SELECT ... IF: the 7-word record, then the condition ended by 35.
  line("select s if v > 2");
  EXPECT_EQ(cw(0), kJobSelectIf);
  EXPECT_EQ(cw(3), s);
  EXPECT_EQ(cw(7), kJobExpression);
  EXPECT_EQ(st.codearea.at(st.codearea.fill - 1), 35);
  // COMPUTE: the expression, then the word 8.
  line("compute i + 1");
  EXPECT_EQ(cw(0), kJobExpression);
  EXPECT_EQ(st.codearea.at(st.codearea.fill - 1), 8);
}

TEST_F(ShippedStatements, LoopsOverSetsAndTheirConditions) {
  // DO over a variable is refused; over a set it is the loop record.
  EXPECT_EQ(line("do v"), 0);
  EXPECT_EQ(msg(), kErrLoopOverVariable);
  ASSERT_NE(line("do s"), 0);
  EXPECT_EQ(cw(0), kJobLoop);
  EXPECT_EQ(cw(3), s);
  // IF and UNLESS: the condition, then 17 and the word that tells which.
  for (const char* c : {"if", "unless"}) {
    ASSERT_NE(line(std::string("do s ") + c + " v > 2"), 0) << c;
    EXPECT_EQ(cw(0), kJobLoop);
    EXPECT_EQ(cw(7), kJobExpression);
    EXPECT_EQ(st.codearea.at(st.codearea.fill - 2), kJobPassFilter) << c;
    EXPECT_EQ(st.codearea.at(st.codearea.fill - 1), c[0] == 'i' ? 0 : 1) << c;
    // The statement starts at its loop header, where the block runs from.
    EXPECT_EQ(st.emitbase, start) << c;
  }
}

TEST_F(ShippedStatements, LoopWordsCompileToTheirLoopRecords) {
  struct {
    const char* line;
    int32_t word, count;
    bool tested;
  } cases[] = {{"do forever", kLoopForever, 0, false},
               {"do times 12", kLoopTimes, 12, false},
               {"do while i < 3", kLoopWhile, 0, true},
               {"do until v(2) > i", kLoopUntil, 0, true}};
  for (const auto& k : cases) {
    int32_t code = line(k.line);
    ASSERT_NE(code, 0) << k.line << ": message " << msg();
    EXPECT_EQ(stmtx(code), 26) << k.line;
    EXPECT_EQ(cw(0), kJobLoop) << k.line;
    EXPECT_EQ(cw(3), -(kLoopWordBase + k.word)) << k.line;
    EXPECT_EQ(cw(4), k.count) << k.line;
    EXPECT_EQ(st.openblock, start) << k.line;
    EXPECT_EQ(st.emitbase, start) << k.line;
    if (k.tested) {
      EXPECT_EQ(cw(7), kJobExpression) << k.line;
      EXPECT_EQ(st.codearea.at(st.codearea.fill - 2), kJobPassFilter) << k.line;
      EXPECT_EQ(st.codearea.at(st.codearea.fill - 1), k.word == kLoopUntil ? 1 : 0) << k.line;
    } else {
      EXPECT_EQ(st.codearea.fill, start + 7) << k.line;
    }
  }
  // Refused forms open no block; IF reads a loop word as the start of a
  // condition, never as a loop.
  struct {
    const char* line;
    int32_t msg;
  } wrong[] = {{"do times", 262}, {"do times i", 262}, {"do forever now", 266}, {"do while", 260},
               {"do over (s)", kErrLoopWordUnused}, {"do each", kErrLoopWordUnused},
               {"do records", kErrLoopWordUnused}, {"do 4", kErrLoopWordExpected}};
  for (const auto& k : wrong) {
    EXPECT_EQ(line(k.line), 0) << k.line;
    EXPECT_EQ(msg(), k.msg) << k.line;
    EXPECT_EQ(st.openblock, 0) << k.line;
  }
  line("if forever");
  EXPECT_NE(cw(0), kJobLoop);
}

TEST_F(ShippedStatements, ComputedSubscriptsAreCheckedAndConstantOnesInRangeAreNot) {
  struct {
    const char* line;
    bool checked;
  } cases[] = {{"v(2) = 1", false},     {"v(i) = 1", true},        {"i = v(i + 1)", true}, {"v(9) = 1", true},
               {"big(39999) = 1", false}, {"big(i) = 1", true}, {"big(40001) = 1", true}};
  for (const auto& k : cases) {
    ASSERT_NE(line(k.line), 0) << k.line << ": message " << msg();
    EXPECT_EQ(blockhas(start, op::SUBCHECK), k.checked) << k.line;
  }
}

}  // namespace
}  // namespace vendrika
