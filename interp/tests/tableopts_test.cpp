#include "interp/tableopts.h"

#include <bit>

#include "interp/operand.h"
#include "interp/tests/fmtfixture.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"

namespace vendrika {
namespace {

int32_t word(int32_t slot, int32_t form, int32_t shape) { return slot | form << 6 | shape << 12; }

struct Options : FmtSession {
  // Decodes a hand-assembled option list; the index of its first word.
  int32_t decode(const std::vector<int32_t>& words) {
    tArea& c = h.work.codearea;
    int32_t at = c.fill;
    c.at(c.fill++) = 2;  // the statement's job word
    for (int32_t w : words) c.at(c.fill++) = w;
    h.work.pc = at;
    h.work.msgno = 0;
    tabledims();
    return at + 1;
  }
  const int32_t* slots() { return ss().fmt.options; }
};

TEST_F(Options, EachFormAndShape) {
  int32_t p = decode({
      word(1, 0, 2), 99,                       // form 0: its own position; shape 2: two words
      word(2, 1, 1), 2, 7, 8,                  // form 1: the next word's position; shape 1: n words
      word(3, 3, 2), 42,                       // form 3: the next word's value
      word(4, 4, 0),                           // form 4: a flag of one word
      word(5, 9, 7), 5, 6, 0,                  // another form: minus its position; shape 7: to a 0
      word(6, 3, 0), kItemText, 1, 'a', kItemLine, 0,  // shape 0: an item list
      word(7, 3, 8), 0, 2, 0, 3, 0, 4,        // shape 8: n operands, each evaluated
      0,
  });
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(slots()[1], p);
  EXPECT_EQ(slots()[2], p + 3);
  EXPECT_EQ(slots()[3], 42);
  EXPECT_EQ(slots()[4], 1);
  EXPECT_EQ(slots()[5], -(p + 9));
  EXPECT_EQ(slots()[6], kItemText);
  EXPECT_EQ(slots()[7], 0);  // the value after the option word: the shape-8 filler
  EXPECT_EQ(ss().fmt.acc, 4.0);  // the last operand evaluated
  EXPECT_EQ(h.work.pc, p + 26);
  EXPECT_EQ(h.work.codearea.at(h.work.pc), 0);
}

TEST_F(Options, EmptyListsAndBadSlots) {
  ss().fmt.options[3] = 9;
  int32_t p = decode({0});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(h.work.pc, p);
  for (int32_t k = 0; k < kOptionSlots; ++k) EXPECT_EQ(slots()[k], 0) << k;
  for (int32_t bad : {word(20, 4, 0), word(63, 3, 2), -5}) {
    decode({word(1, 4, 0), bad, 1, 0});
    EXPECT_EQ(h.work.msgno, kMsgOptionSlot) << bad;
  }
}

TEST_F(Options, OperandsEvaluatedIntoAType) {
  lines({"variables", "v", "end", "v = 12.75"});
  int32_t v = entry("v");
  tArea& c = h.work.codearea;
  int32_t at = c.fill;
  h.work.dimcount = -1;
  int32_t len = operanddesc(v);
  ASSERT_GT(len, 0);
  c.fill += len;
  h.work.dimcount = 0;
  EXPECT_EQ(evaloperand(at, 0), at + len);
  EXPECT_EQ(std::bit_cast<float>(transferbuf()[0]), 12.75f);
  EXPECT_EQ(evaloperand(at, -1), at + len);
  EXPECT_EQ(transferbuf()[0], 13);
  EXPECT_EQ(evaloperand(at, 6), at + len);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(transferbuf()), 6).substr(0, 2), "13");
  EXPECT_EQ(skipoperand(at), at + len);
  EXPECT_EQ(ss().fmt.acc, 12.75);
}

}  // namespace
}  // namespace vendrika
