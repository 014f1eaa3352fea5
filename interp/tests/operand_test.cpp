/*
 * Checks how operands are described, stepped through, read and written, on dictionary entries
 * built by hand. The fixture lays out sets and variables in the work areas; operanddesc turns a
 * variable into a descriptor in the code area, subscriptstep moves the open dimensions, and
 * getoperand uses both to reach one element. These functions share the state behind curwork, so
 * each test sets the dimension counter and stepword before a walk.
 */
#include "interp/operand.h"

#include "interp/evalexpr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace vendrika;

namespace {

// Packs up to six characters in base 37: letters are 1 to 26, digits 27 to 36, others 0. For
// example b1 gives 2 * 37 + 28 = 102. Six is the most that fits in 32 unsigned bits.
uint32_t code37(const char* s) {
  uint32_t c = 0;
  for (int i = 0; s[i] && i < 6; ++i) {
    char ch = s[i];
    uint32_t d = ch >= 'a' && ch <= 'z' ? uint32_t(ch - 'a' + 1) : ch >= '0' && ch <= '9' ? uint32_t(ch - '0' + 27) : 0;
    c = c * 37 + d;
  }
  return c;
}

// Builds dictionary entries the way declarations leave them.
struct DictFixture : ::testing::Test {
  tWorkState st;
  void SetUp() override {
    ASSERT_TRUE(workcreate(st, 4096, 4096, 4096));
    curwork = &st;
  }
  void TearDown() override {
    workfree(st);
    curwork = nullptr;
  }
  tArea& d() { return st.dictionary; }
  // Reserves n words at the fill mark and returns the index of the first.
  int32_t take(int32_t n) {
    int32_t at = d().fill;
    d().fill += n;
    return at;
  }
  // A set of n elements with the given selection (1-based members).
  int32_t makeset(const char* name, int32_t n, std::vector<int32_t> sel) {
    // The name is the first word and the returned entry is the word after it, so the name is found
    // at e - 1. Word e + 3 points to the selection list, which starts with its own length.
    int32_t at = take(11);
    d().at(at) = int32_t(code37(name));
    int32_t e = at + 1;
    d().at(e + 1) = n;
    int32_t l = take(1 + int32_t(sel.size()));
    d().at(l) = int32_t(sel.size());
    for (size_t i = 0; i < sel.size(); ++i) d().at(l + 1 + int32_t(i)) = sel[i];
    d().at(e + 3) = l;
    return e;
  }
  // A variable of value kind k over the given dimension words, its values at
  // the data fill.
  int32_t makevar(const char* name, int32_t kind, std::vector<int32_t> dims) {
    // One word for the name, seven fixed words from e on, then one word for each dimension.
    int32_t at = take(8 + int32_t(dims.size()));
    d().at(at) = int32_t(code37(name));
    int32_t e = at + 1;
    int32_t t = take(3);
    d().at(t) = kind;
    d().at(t + 1) = kind > 0 ? kind : 8;
    // A positive kind is a text length, rounded up to whole words: 8 characters take 2 words and
    // 12 take 3. Other kinds take one.
    int32_t width = kind > 0 ? (kind - 1) / 4 + 1 : 1;
    int32_t count = width;
    // A dimension word is either a set entry or a negated plain extent, so -3 stands for 3
    // elements.
    for (int32_t w : dims) count *= dimextent(w);
    d().at(e + 1) = count;
    d().at(e + 3) = st.dataarea.fill;
    st.dataarea.fill += count;
    d().at(e + 5) = t;
    d().at(e + 6) = int32_t(dims.size());
    for (size_t i = 0; i < dims.size(); ++i) d().at(e + 7 + int32_t(i)) = dims[i];
    return e;
  }
  // operanddesc writes at the code area's fill mark without moving it, so the words must be copied
  // before the next call overwrites them.
  std::vector<int32_t> descwords(int32_t len) {
    return std::vector<int32_t>(st.codearea.word(st.codearea.fill), st.codearea.word(st.codearea.fill) + len);
  }
};

}  // namespace

TEST_F(DictFixture, OdometerStepsFirstDimensionFastest) {
  int32_t a = makeset("a", 2, {1, 2});
  int32_t b = makeset("b", 3, {1, 2, 3});
  st.dimcount = 2;
  st.dimbase = 1;
  st.dims[0].set = a;
  st.dims[1].set = b;
  // Zero starts a new walk. subscriptstep keeps its place here and sets it back to zero after the
  // last element.
  st.stepword = 0;
  std::vector<std::pair<int32_t, int32_t>> seen;
  for (int32_t r = subscriptstep(); r; r = subscriptstep()) seen.push_back({st.dims[0].elem + 1, st.dims[1].elem + 1});
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(st.stepword, 0);
  // A set with nothing selected gives nothing to visit.
  d().at(d().at(b + 3)) = 0;
  st.stepword = 0;
  EXPECT_EQ(subscriptstep(), 0);
}

TEST_F(DictFixture, DescriptorStridesOwnAndSharedDimensions) {
  int32_t a = makeset("a", 3, {1, 2, 3});
  int32_t b = makeset("b", 4, {1, 2, 3, 4});
  int32_t x = makevar("x", -1, {a, b});
  // Counter at -1: the operand opens its own dimensions.
  st.dimcount = -1;
  int32_t len = operanddesc(x);
  // The entry, the offset, one stride for each open dimension and a closing 0. Storage runs
  // fastest along a, so a step in b skips the 3 elements of a.
  EXPECT_EQ(descwords(len), (std::vector<int32_t>{x, 0, 1, 3, 0}));
  EXPECT_EQ(st.dimcount, 2);
  EXPECT_EQ(st.dims[0].set, a);
  EXPECT_EQ(st.dims[1].set, b);

  // Open dimensions (b, free): b matches its own word, a takes the free one.
  st.dimcount = 2;
  st.dims[0] = {};
  st.dims[0].set = b;
  st.dims[1] = {};
  len = operanddesc(x);
  // Strides follow the order of the open dimensions, not of the declaration: 3 for b comes first,
  // then 1 for a.
  EXPECT_EQ(descwords(len), (std::vector<int32_t>{x, 0, 3, 1, 0}));
  EXPECT_EQ(st.dims[1].set, a);

  // No free dimension: the uncovered set gets an explicit pair.
  st.dimcount = 1;
  st.dims[0] = {};
  st.dims[0].set = b;
  len = operanddesc(x);
  // After the stride for b, the negated set entry and its stride stand for the dimension that no
  // open one covers.
  EXPECT_EQ(descwords(len), (std::vector<int32_t>{x, 0, 3, -a, 1, 0}));
}

TEST_F(DictFixture, ReadsAndWritesTheCurrentElement) {
  int32_t a = makeset("a", 3, {1, 2, 3});
  int32_t b = makeset("b", 2, {1, 2});
  int32_t x = makevar("x", -1, {a, b});
  for (int32_t i = 0; i < 6; ++i) st.dataarea.at(d().at(x + 3) + i) = 100 + i;
  st.dimcount = -1;
  int32_t len = operanddesc(x);
  ASSERT_GT(len, 0);
  int32_t start = st.codearea.fill;
  // Keeps the descriptor: it must stay in place while the walk reads it again for each element.
  st.codearea.fill += len;
  st.dimbase = 1;
  st.stepword = 0;
  std::vector<int32_t> got;
  for (int32_t r = subscriptstep(); r; r = subscriptstep()) {
    int32_t at = start;
    tOperandValue v;
    ASSERT_TRUE(getoperand(&at, 2, v));
    // getoperand leaves the position just behind the descriptor, which is why it is set back to
    // the start for each read.
    EXPECT_EQ(at, start + len);
    got.push_back(int32_t(v.real));
  }
  EXPECT_EQ(got, (std::vector<int32_t>{100, 101, 102, 103, 104, 105}));

  // Writing through the descriptor at element (2, 1).
  st.stepword = 0;
  subscriptstep();
  subscriptstep();
  // The second step is at (2, 1), one word into storage. Mode -1 stores, and 7.6 is rounded to 8
  // for the integer variable.
  int32_t at = start;
  tOperandValue v;
  v.real = 7.6;
  ASSERT_TRUE(getoperand(&at, -1, v));
  EXPECT_EQ(st.dataarea.at(d().at(x + 3) + 1), 8);
}

TEST_F(DictFixture, ReferencesOutsideTheVariableAreRefusedForEveryKind) {
  int32_t n = makevar("n", -1, {-3});
  int32_t t = makevar("t", 8, {-2});
  // Offsets count words. The text variable holds 2 elements of 2 words, so 2 is its last valid
  // start; at 3 the text would run past the fourth word.
  struct Case {
    int32_t var, offset;
    bool ok;
  } cases[] = {{n, 0, true}, {n, 2, true}, {n, 3, false}, {n, -1, false},
               {t, 0, true}, {t, 2, true}, {t, 3, false}, {t, 4, false}};
  for (auto c : cases) {
    st.msgno = 0;
    st.dimcount = 0;
    int32_t at = st.codearea.fill;
    st.codearea.at(at) = c.var;
    st.codearea.at(at + 1) = c.offset;
    st.codearea.at(at + 2) = 0;
    tOperandValue v;
    EXPECT_EQ(getoperand(&at, 1, v), c.ok) << c.var << " " << c.offset;
    EXPECT_EQ(st.msgno, c.ok ? 0 : kErrBeyondLimit);
  }
  // A variable without storage in memory, and no disk layer to load it.
  int32_t home = d().at(n + 3);
  // A storage word of 0 marks a variable that is not in memory.
  d().at(n + 3) = 0;
  int32_t at = st.codearea.fill;
  st.codearea.at(at) = n;
  st.codearea.at(at + 1) = 0;
  st.codearea.at(at + 2) = 0;
  tOperandValue v;
  st.msgno = 0;
  EXPECT_FALSE(getoperand(&at, 1, v));
  EXPECT_EQ(st.msgno, kErrNoStorage);
  // With one, the variable is loaded first and then read.
  static int32_t loaded, where;
  where = home;
  // Stands in for the disk layer by putting the storage index back. It captures nothing, so it
  // reports through the statics.
  exprhooks.diskvar = [](int32_t item, int32_t mode) {
    loaded = item * 10 + mode;
    curwork->dictionary.at(item + 3) = where;
  };
  st.dataarea.at(home) = 77;
  st.msgno = 0;
  at = st.codearea.fill;
  EXPECT_TRUE(getoperand(&at, 1, v));
  EXPECT_EQ(loaded, n * 10 + 1);
  EXPECT_EQ(v.word, 77);
  // The hooks are global and would otherwise stay set for later tests.
  exprhooks = tExprHooks{};
}

TEST_F(DictFixture, IndexVariablesAreCheckedAgainstTheDataLimit) {
  int32_t iv = makevar("iv", 0, {-2});
  float vals[2] = {2.4f, 2.6f};
  std::memcpy(st.dataarea.word(d().at(iv + 3)), vals, 8);
  // The first argument picks the element, here the second. The factor above 64 is the return
  // value, and numword receives the rounded index.
  st.numword = 64 * 5;
  EXPECT_EQ(subscriptvalue(1, iv), 5);
  EXPECT_EQ(st.numword, 3);  // 2.6 rounds
  // With no variable passed, its entry is taken from numword below 262144 and the factor above
  // that is returned. Element 0 holds 2.4, which rounds to 2.
  st.numword = iv + 262144 * 2;
  EXPECT_EQ(subscriptvalue(0, 0), 2);
  EXPECT_EQ(st.numword, 2);
  d().at(iv + 3) = st.datalimit + 1;
  EXPECT_EQ(subscriptvalue(0, iv), 0);
  EXPECT_EQ(st.msgno, kErrIndexVariable);
  // On failure iostatus tells which index variable was at fault.
  EXPECT_EQ(st.iostatus, iv);
}

TEST_F(DictFixture, CheckSubscriptsReportsEveryBadDimension) {
  int32_t a = makeset("a", 3, {1, 2, 3});
  int32_t x = makevar("xx", -1, {a, -4});
  std::vector<std::string> lines;
  static std::vector<std::string>* sink;
  sink = &lines;
  operandoutline = [](const std::string& l) { sink->push_back(l); };
  int32_t* stack = static_cast<int32_t*>(getmem(8));
  // Dimension 1 lies deepest, the last dimension at sp.
  stack[1] = 0;  // dimension 1 (set of 3)
  stack[0] = 5;  // dimension 2 (extent 4)
  checksubscripts(x, rtaddr(stack));
  EXPECT_EQ(st.msgno, kErrSubscriptRange);
  // The check goes on after the first bad subscript, so both are reported. Zero is out of range
  // because subscripts count from 1.
  EXPECT_EQ(lines, (std::vector<std::string>{"Subscript number 1 for variable XX with value 0 is out of range.",
                                             "Subscript number 2 for variable XX with value 5 is out of range."}));
  lines.clear();
  st.msgno = 0;
  // The full extents, 3 and 4, are still valid.
  stack[1] = 3;
  stack[0] = 4;
  checksubscripts(x, rtaddr(stack));
  EXPECT_EQ(st.msgno, 0);
  EXPECT_TRUE(lines.empty());
  freemem(stack);
  operandoutline = nullptr;
}

TEST_F(DictFixture, TypeInfoOfDescriptors) {
  int32_t t = makevar("t", 12, {});
  int32_t m = makevar("m", -1, {});
  d().at(d().at(m + 5) + 2) = 2;  // money: integer kind with word 2 = 2
  tArea& c = st.codearea;
  int32_t at = c.fill;
  struct Case {
    std::vector<int32_t> desc;
    int32_t kind, width;
  } cases[] = {{{0, 5}, 0, 8}, {{5, 0}, 1, 8}, {{5, 7}, 7, 8}, {{7, 0}, -1, 8},
               {{2, 30}, -1, 8}, {{4, -3, 1, 2}, -3, 8}, {{t, 0}, 12, 12}, {{m, 0}, -1, 8}};
  for (auto& cs : cases) {
    for (size_t i = 0; i < cs.desc.size(); ++i) c.at(at + int32_t(i)) = cs.desc[i];
    int32_t w, x;
    EXPECT_EQ(typeinfo(at, &w, &x), cs.kind) << cs.desc[0];
    EXPECT_EQ(w, cs.width) << cs.desc[0];
  }
}
