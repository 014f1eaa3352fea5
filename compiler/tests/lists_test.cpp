/*
 * Compiles number, name and set lists and argument descriptors, then compares the words left in
 * the code area. Each case sets a line, notes the fill index and reads back what was added from
 * there on. A line that must be refused is judged by its message number.
 */
#include "compiler/lists.h"

#include "corefixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

struct ListTest : CoreFixture {
  int32_t start = 0;
  // The words run from the old fill index up to the index compilelist returns, which is one past
  // the last word. The message is cleared first so that it belongs to this list alone.
  std::vector<int32_t> list(const std::string& text, int32_t kind, int32_t count) {
    setline(text);
    st.msgno = 0;
    start = st.codearea.fill;
    int32_t end = compilelist(kind, count);
    return std::vector<int32_t>(st.codearea.word(start), st.codearea.word(end));
  }
  // Reals are stored as float bits, so expected values are built the same way and compared
  // exactly.
  static int32_t r(float f) {
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  }
};

}  // namespace

// A count of -1 accepts any length and puts the number of values in front; a positive count
// demands that many and writes no count word. 3*0.5 repeats a value, so "(3*0.5, 2)" has four.
// Kind -3 stores rounded hundredths: 1.256 becomes 126.
TEST_F(ListTest, NumberLists) {
  EXPECT_EQ(list("(1, 2, 3)", 0, -1), (std::vector<int32_t>{3, r(1), r(2), r(3)}));
  EXPECT_EQ(list("(3*0.5, 2)", 0, -1), (std::vector<int32_t>{4, r(.5f), r(.5f), r(.5f), r(2)}));
  EXPECT_EQ(list("1 2.5", 0, -1), (std::vector<int32_t>{2, r(1), r(2.5f)}));
  EXPECT_EQ(list("(1, 2)", 0, 2), (std::vector<int32_t>{r(1), r(2)}));
  list("(1, 2, 3)", 0, 2);
  EXPECT_EQ(st.msgno, 285);
  EXPECT_EQ(list("(2, 1.256, -0.005)", -3, -1), (std::vector<int32_t>{3, 200, 126, -1}));
}

TEST_F(ListTest, NameAndSetLists) {
  int32_t s = makeset("s", 3), t = makeset("t", 2);
  // In a set list a number is stored negated, which keeps it apart from the dictionary index of a
  // set.
  EXPECT_EQ(list("(s, t, 4)", 1, -1), (std::vector<int32_t>{3, s, t, -4}));
  EXPECT_EQ(list("*", 1, -1), (std::vector<int32_t>{-1}));
  EXPECT_EQ(list("(s, *)", 1, -1), (std::vector<int32_t>{2, s, 0}));
  EXPECT_EQ(list("(abc, -x1)", -2, -1),
            (std::vector<int32_t>{2, int32_t(code37("abc")), -int32_t(code37("x1"))}));
  list("abc", -2, -1);
  EXPECT_EQ(st.msgno, 270);
  makevar("v", 0);
  list("(s, v)", 1, -1);
  EXPECT_EQ(st.msgno, 276);
}

TEST_F(ListTest, AnOptionalListThatIsNotThereCompilesAsAbsent) {
  makeset("s", 3);
  setline("(s, 2.5) rest");
  start = st.codearea.fill;
  int32_t end = compilelist(1, 0);
  EXPECT_EQ(st.msgno, 0);
  // Absence costs one word holding 0, and the scan position goes back to the start so that the
  // text can be read as something else.
  EXPECT_EQ(end, start + 1);
  EXPECT_EQ(st.codearea.at(start), 0);
  EXPECT_EQ(scan::scanpos(), 0);
}

// The second word is the offset of the fixed subscripts, the first one varying fastest: x(*, 3)
// with 3 rows gives (3 - 1) * 3 = 6. A variable subscript adds words of its own instead.
TEST_F(ListTest, ArgumentDescriptors) {
  int32_t a = makeset("a", 3), b = makeset("b", 4);
  int32_t x = makevar("x", 0, {a, b});
  int32_t iv = makevar("iv", 0);
  struct Case {
    std::string text;
    std::vector<int32_t> words;
    int32_t msgno;
  } cases[] = {
      {"x", {x, 0, 1, 3, 0}, 0},
      {"x(2, *)", {x, 1, 0, 3, 0}, 0},
      {"x(*, 3)", {x, 6, 1, 0, 0}, 0},
      {"x(iv, *)", {x, 0, 0, 3, -(iv * 32768), -64, 0}, 0},
      {"'hi'", {5, 2, 'h' | 'i' << 8}, 0},
      {"x(1, 2, 3)", {}, 169},
      {"x(1.5)", {}, 171},
      {"x(+)", {}, 170},
      {"x(1 2)", {}, 172},
      {"a", {}, 168},
      {"7", {}, 167},
  };
  for (auto& c : cases) {
    setline(c.text);
    st.msgno = 0;
    start = st.codearea.fill;
    parseargs();
    EXPECT_EQ(st.msgno, c.msgno) << c.text;
    if (!c.msgno) {
      EXPECT_EQ(std::vector<int32_t>(st.codearea.word(start), st.codearea.word(st.codearea.fill)), c.words)
          << c.text;
    }
  }
}

TEST_F(ListTest, FullCodeAreaStopsTheList) {
  // Room is left for fewer words than the list needs, so the compile must stop with a message, at
  // most one word past top.
  st.codearea.top = st.codearea.fill + 2;
  list("(1, 2, 3, 4, 5)", 0, -1);
  EXPECT_EQ(st.msgno, 562);
  EXPECT_LE(st.codearea.fill, st.codearea.top + 1);
}
