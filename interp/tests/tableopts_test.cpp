#include "interp/tableopts.h"

#include <bit>
#include <vector>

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
  EXPECT_EQ(fmtoptions()[1], p);
  EXPECT_EQ(fmtoptions()[2], p + 3);
  EXPECT_EQ(fmtoptions()[3], 42);
  EXPECT_EQ(fmtoptions()[4], 1);
  EXPECT_EQ(fmtoptions()[5], -(p + 9));
  EXPECT_EQ(fmtoptions()[6], kItemText);
  EXPECT_EQ(fmtoptions()[7], 0);  // the value after the option word: the shape-8 filler
  EXPECT_EQ(sessionstate().fmt.acc, 4.0);  // the last operand evaluated
  EXPECT_EQ(h.work.pc, p + 26);
  EXPECT_EQ(h.work.codearea.at(h.work.pc), 0);
}

TEST_F(Options, EmptyListsAndBadSlots) {
  sessionstate().fmt.options[3] = 9;
  int32_t p = decode({0});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(h.work.pc, p);
  for (int32_t k = 0; k < kOptionSlots; ++k) EXPECT_EQ(fmtoptions()[k], 0) << k;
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
  EXPECT_EQ(sessionstate().fmt.acc, 12.75);
}

struct Layout : FmtSession {
  // Compiles a hand-assembled plot list (BY set, then the operand heads);
  // the position of the layout.
  int32_t compile(int32_t by, const std::vector<int32_t>& heads, int32_t mode) {
    tArea& c = h.work.codearea;
    sessionstate().fmt.layoutpos = c.fill;
    c.at(c.fill++) = by;
    c.at(c.fill++) = int32_t(heads.size());
    for (int32_t head : heads) {
      c.at(c.fill++) = head;
      c.at(c.fill++) = 0;
    }
    int32_t end = c.fill;
    h.work.msgno = 0;
    h.work.dimcount = 0;
    int32_t at = c.fill;
    int32_t fill = tablelayout(mode);
    EXPECT_EQ(fill, c.fill);
    EXPECT_EQ(sessionstate().fmt.layoutpos, end);
    EXPECT_EQ(c.at(c.fill - 1), 0);  // ended by a 0 word, failed or not
    return at;
  }
  int32_t cell(int32_t i) { return h.work.codearea.at(i); }
  // The descriptor of pair k of the layout at.
  int32_t desc(int32_t at, int32_t k) { return cell(at + 1 + 2 * k); }
  std::vector<int32_t> active() {
    std::vector<int32_t> sets;
    for (int32_t k = 0; k < h.work.dimcount; ++k) sets.push_back(h.work.dims[k].set);
    return sets;
  }
};

TEST_F(Layout, BySetOfNineGivesSixSeries) {
  lines({"sets", "s 12", "t 4", "end", "variables", "v (t, s)", "end", "select s 2-10"});
  int32_t s = entry("s", kClsSet), t = entry("t", kClsSet), v = entry("v");
  ASSERT_GT(sellist(s), 0);
  ASSERT_EQ(h.work.dictionary.at(sellist(s)), 9);
  int32_t at = compile(s, {v}, 3);
  ASSERT_EQ(h.work.msgno, 0);
  ASSERT_EQ(cell(at), 6);
  EXPECT_EQ(sessionstate().fmt.options[0], s);
  EXPECT_EQ(sessionstate().fmt.options[2], desc(at, 0));
  EXPECT_EQ(active(), (std::vector<int32_t>{s, t}));
  for (int32_t k = 0; k < 6; ++k) {
    int32_t d = desc(at, k);
    EXPECT_EQ(cell(d), v) << k;
    EXPECT_EQ(cell(d + 2), 4) << k;      // the stride along s
    EXPECT_EQ(cell(d + 1), 4 * k) << k;  // copy k shows the k-th selected element
  }
}

TEST_F(Layout, SharedSetListedOnceWithTheXDimensionLast) {
  lines({"sets", "t 3", "u 5", "end", "variables", "a (t, u)", "b (u, t)", "tv (t)", "end"});
  int32_t t = entry("t", kClsSet), u = entry("u", kClsSet);
  h.work.dictionary.at(t + 4) = entry("tv");
  int32_t at = compile(0, {entry("a"), entry("b")}, 3);
  ASSERT_EQ(h.work.msgno, 0);
  EXPECT_EQ(cell(at), 2);
  EXPECT_EQ(active(), (std::vector<int32_t>{0, u, t}));
}

TEST_F(Layout, TwoDimensionalVariableAgainstItsFirstSetsValues) {
  lines({"sets", "year 4", "region 3", "end", "variables", "v (year, region)", "yr (year)", "end"});
  int32_t year = entry("year", kClsSet), region = entry("region", kClsSet), v = entry("v"), yr = entry("yr");
  h.work.dictionary.at(year + 4) = yr;
  int32_t at = compile(0, {v}, 0);
  ASSERT_EQ(h.work.msgno, 0);
  ASSERT_EQ(cell(at), 2);
  EXPECT_EQ(cell(desc(at, 0)), yr);  // the x values first
  EXPECT_EQ(cell(desc(at, 1)), v);
  EXPECT_EQ(active(), (std::vector<int32_t>{0, region, year}));
  // A place-holder is filled by the same values.
  at = compile(0, {v, 2}, 3);
  ASSERT_EQ(h.work.msgno, 0);
  EXPECT_EQ(cell(desc(at, 1)), yr);
}

TEST_F(Layout, EntriesWithoutValuesAndMissingXValues) {
  lines({"sets", "s 3", "end", "variables", "v (s)", "alias", "w (s)", "end"});
  int32_t v = entry("v"), alias = entry("alias"), w = entry("w");
  tArea& d = h.work.dictionary;
  d.at(alias + 1) = 0;
  d.at(alias + 2) = w;
  int32_t at = compile(0, {v, alias}, 3);
  ASSERT_EQ(h.work.msgno, 0);
  EXPECT_EQ(cell(desc(at, 1)), w);  // the entry it names
  d.at(alias + 2) = 0;
  compile(0, {v, alias}, 3);
  EXPECT_EQ(h.work.msgno, kMsgNoStorage);
  // One variable on a line chart, or a place-holder, with no set values.
  compile(0, {v}, 1);
  EXPECT_EQ(h.work.msgno, kMsgNoXValues);
  compile(0, {2, v, w}, 3);
  EXPECT_EQ(h.work.msgno, kMsgNoXValues);
  compile(0, {v}, 3);
  EXPECT_EQ(h.work.msgno, 0);
}

}  // namespace
}  // namespace vendrika
