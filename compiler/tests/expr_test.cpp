/*
 * Compiles single expressions and compares the emitted bytes, the resulting type and the message
 * number with expected values; nothing is run. The fixture installs the language tables, writes
 * each expression behind a job word and hands back its bytes, while small helpers put together the
 * byte strings to compare with. The tests go from operator order and type conversion to functions,
 * aggregates and name lists, and also cover faulty text, damaged tables and a full code area.
 * Compiling doesn't clear the message number, so a test that expects several messages resets it in
 * between.
 */
#include "compiler/expr.h"

#include "interp/operand.h"

#include "corefixture.h"
#include "langfixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

using Bytes = std::vector<uint8_t>;

void word(Bytes& b, int32_t w) {
  // Low byte first, as operands stand in the code. The cast to unsigned makes the shifts well
  // defined for negative words.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(w) >> (8 * i)));
}

struct ExprTest : CoreFixture {
  LangHolder lang;
  void SetUp() override {
    CoreFixture::SetUp();
    lang.install(buildlang());
  }
  // Compiles an expression behind a fresh job word; the bytes behind it.
  Bytes compile(const std::string& text, int32_t wanted, int32_t* type = nullptr, int32_t ctx = 0) {
    setline(text);
    // Takes one word for the job and moves the fill on. The fill isn't put back afterwards, so
    // several compiles in one test lie behind one another.
    st.codearea.at(st.codearea.fill++) = 11;
    emitbegin();
    int32_t t = compileexpr(ctx, wanted);
    if (type) *type = t;
    return Bytes(emitbytes() + 4, emitbytes() + comp.emitpos);
  }
  // The load of a real or integer variable by its data index.
  Bytes load(int32_t e, int32_t type) {
    Bytes b{op::IMMEDIATE};
    word(b, d().at(e + 3));
    // The type is added to the opcode: 1 loads an integer, 3 a real. A whole load takes 6 bytes.
    b.push_back(uint8_t(op::LOADIDX + type));
    return b;
  }
  static Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

}  // namespace

TEST_F(ExprTest, PrecedenceAndLeftGrouping) {
  int32_t a = makevar("a", 0), b = makevar("b", 0), c = makevar("c", 0);
  EXPECT_EQ(compile("a + b * c", 3), cat({load(a, 3), load(b, 3), load(c, 3), {MULR, ADDR}}));
  EXPECT_EQ(st.msgno, 0);
  // The first SUBR stands before c is loaded, which makes it (a - b) - c.
  EXPECT_EQ(compile("a - b - c", 3), cat({load(a, 3), load(b, 3), {SUBR}, load(c, 3), {SUBR}}));
  EXPECT_EQ(compile("a * b + c", 3), cat({load(a, 3), load(b, 3), {MULR}, load(c, 3), {ADDR}}));
  EXPECT_EQ(compile("-a * b", 3), cat({load(a, 3), {NEGR}, load(b, 3), {MULR}}));
  EXPECT_EQ(compile("a * -b", 3), cat({load(a, 3), load(b, 3), {NEGR, MULR}}));
  EXPECT_EQ(compile("(a + b) * c", 3), cat({load(a, 3), load(b, 3), {ADDR}, load(c, 3), {MULR}}));
  // The code fill stands on the word behind the last byte.
  EXPECT_EQ(st.codearea.fill, st.emitbase + (comp.emitpos - 1) / 4 + 1);
  // Without precedence the operators apply strictly from left to right, yet a sign still belongs
  // to the operand behind it.
  comp.precedence = 0;
  EXPECT_EQ(compile("a + b * c", 3), cat({load(a, 3), load(b, 3), {ADDR}, load(c, 3), {MULR}}));
  EXPECT_EQ(compile("a * -b", 3), cat({load(a, 3), load(b, 3), {NEGR, MULR}}));
}

TEST_F(ExprTest, LeftConversionIsInsertedAndLaterPositionsMove) {
  int32_t i = makevar("i", -1), j = makevar("j", -1), r = makevar("r", 0);
  // That i must become real is known only once r has been read, so the conversion 6 is inserted
  // behind code already emitted.
  EXPECT_EQ(compile("i + r", 3), cat({load(i, 1), {6}, load(r, 3), {ADDR}}));
  // Both pending operators convert their left operands; the inner insertion
  // moves the position the outer one inserts at.
  EXPECT_EQ(compile("i - j * r", 3), cat({load(i, 1), {6}, load(j, 1), {6}, load(r, 3), {MULR, SUBR}}));
  // Two integers are added as integers; only the sum is converted to the wanted real.
  EXPECT_EQ(compile("i + j", 3), cat({load(i, 1), load(j, 1), {ADDI, 6}}));
  // A real wanted as text gets its format word first.
  comp.formathint = 0;
  Bytes txt = compile("r", 0);
  Bytes want = load(r, 3);
  want.push_back(op::INT);
  word(want, 1);  // the variable's format word 0, plus 1
  want.push_back(op::REALTOTEXT);
  EXPECT_EQ(txt, want);
}

TEST_F(ExprTest, IntegerLiteralsAsElements) {
  struct Case {
    std::string text;
    int32_t wanted, type;
  } cases[] = {{"300", 2, 2}, {"40000", 2, 1}, {"32767", 2, 2}, {"32768", 2, 1}, {"-5", 2, 1}, {"300", 1, 1}, {"2.5", 2, 3}};
  for (auto& c : cases) {
    // A value that is no type, so a result that was not set is noticed.
    int32_t t = -9;
    compile(c.text, c.wanted, &t);
    EXPECT_EQ(st.msgno, 0) << c.text;
    EXPECT_EQ(t, c.type) << c.text;
  }
}

TEST_F(ExprTest, ElementsOfTheContextSet) {
  int32_t s = makeset("s", 5);
  Bytes three{op::INT}, zero{op::INT};
  word(three, 3);
  word(zero, 0);
  int32_t t;
  EXPECT_EQ(compile("3", 2, &t, s), three);
  EXPECT_EQ(t, kTypeElement);
  // Out of the set's range: element 0, no message.
  EXPECT_EQ(compile("7", 2, &t, s), zero);
  EXPECT_EQ(st.msgno, 0);
}

TEST_F(ExprTest, FunctionsAndTexts) {
  int32_t a = makevar("a", 0), n = makevar("n", 12);
  Bytes got = compile("abs(a) + max(a, 2.0, a)", 3);
  Bytes two{op::REAL};
  word(two, 0x40000000);
  // The function abs puts its 79 behind its argument. For max, 75 comes once in front and 78
  // behind each argument, so three arguments give three of them.
  EXPECT_EQ(got, cat({load(a, 3), {79}, {75}, load(a, 3), {78}, two, {78}, load(a, 3), {78, ADDR}}));
  EXPECT_EQ(st.msgno, 0);
  got = compile("mid(n, 2, 3)", 0);
  Bytes name{op::IMMEDIATE};
  word(name, d().at(n + 3));
  name.push_back(op::LOADIDX);
  // A text load is LOADIDX with type 0 and carries one more byte, 3 for this variable declared
  // with 12.
  name.push_back(3);
  Bytes i2{op::INT}, i3{op::INT};
  word(i2, 2);
  word(i3, 3);
  EXPECT_EQ(got, cat({name, i2, i3, {215}}));
  got = compile("'ab' + \"c\"", 0);
  EXPECT_EQ(got, (Bytes{op::TEXT, 2, 'a', 'b', op::TEXT, 1, 'c', CONCAT}));
}

TEST_F(ExprTest, AggregateOverAnIndexName) {
  int32_t s = makeset("s", 4);
  int32_t x = makevar("x", 0, {s});
  Bytes got = compile("sum(k)(x(k))", 3);
  ASSERT_EQ(st.msgno, 0);
  // 74, header 100 with one placeholder patched with s, body, 41, 99 back.
  Bytes want{74, op::LOOPHEAD};
  word(want, 1);
  word(want, s);
  // Position of the loop head as emitpos counts: 4 bytes in front of the expression and 1 for the
  // 74.
  int32_t head = 4 + 1;
  Bytes body = load(x, 3);
  // Drops the closing load opcode, leaving the data index; the load is added again once the
  // subscript is combined.
  body.pop_back();  // the element subscript comes before the load
  want.insert(want.end(), body.begin(), body.end());
  want.insert(want.end(), {op::DIMELEM, 0, op::INT});
  word(want, 1);
  want.push_back(op::COMBINELAST);
  want.push_back(uint8_t(op::LOADIDX + 3));
  want.push_back(ADDR);
  want.push_back(op::LOOPEND);
  // The way back is measured from this word to the loop head: 26 bytes stand before it, so 26 + 4
  // - 5 = 25.
  word(want, int32_t(want.size()) + 4 - head);
  EXPECT_EQ(got, want);
  // The index name k lives only inside the aggregate, so no dimension may stay open.
  EXPECT_EQ(st.dimcount, 0);
}

TEST_F(ExprTest, Errors) {
  makevar("a", 0);
  makevar("t", 8);
  struct Case {
    std::string text;
    int32_t wanted, msgno;
  } cases[] = {
      {"t - a", 3, 246}, {"a +", 3, 249}, {"a + )", 3, 249}, {"(a + 1", 3, 146}, {"nosuch", 3, 259},
      {"abs a", 3, 247}, {"max a", 3, 252}, {"sum a", 3, 251}, {"mid(t, 1", 0, 146},
      {"'" + std::string(256, 'x') + "'", 0, 560},
  };
  for (auto& c : cases) {
    // Left alone, the message of one case could pass for that of the next.
    st.msgno = 0;
    compile(c.text, c.wanted);
    EXPECT_EQ(st.msgno, c.msgno) << c.text;
  }
}

TEST_F(ExprTest, TooManyOpenDimensionsAreRefused) {
  std::string names;
  // Builds "k0, k1, ..." up to k39, more names than there are places for dimensions; the count
  // must stop at the limit and not run past it.
  for (int i = 0; i < 40; ++i) names += (i ? ", k" : "k") + std::to_string(i);
  compile("sum(" + names + ")(1)", 3);
  EXPECT_EQ(st.msgno, kErrTooManyDims);
  EXPECT_LE(st.dimcount, int32_t(tWorkState::kMaxDims));
}

TEST_F(ExprTest, BrokenConversionTablesStopInsteadOfLooping) {
  std::vector<uint8_t> bad = buildlang();
  int32_t conv = geti16(bad.data() + 2);
  // The byte behind the table's first gives what text, type 0, falls back to. Set to 0, following
  // it would come back to text without end.
  bad[size_t(conv + 1 + 0)] = 0;  // text falls back to itself
  LangHolder h;
  h.install(bad);
  makevar("t", 8);
  compile("t", 5);
  EXPECT_EQ(st.msgno, kErrBadTable);
  // A binary cell asking for the types it already has.
  std::vector<uint8_t> bad2 = buildlang();
  int32_t inf = geti16(bad2.data() + 6);
  int32_t cells = inf + geti16(bad2.data() + inf);
  // Cells are two bytes each, ordered by operator, then left type, then right type: operator 0
  // with 3 and 3 here.
  size_t cell = size_t(cells + 2 * ((0 * T + 3) * T + 3));  // "+" on real, real
  bad2[cell] = 0;
  // The second byte packs both wanted types into one number with T as the base, here real and real
  // again.
  bad2[cell + 1] = 3 + T * 3;
  LangHolder h2;
  h2.install(bad2);
  makevar("a", 0);
  st.msgno = 0;
  compile("a + a", 3);
  EXPECT_EQ(st.msgno, kErrBadTable);
}

TEST_F(ExprTest, FullCodeAreaStopsWith562) {
  makevar("a", 0);
  // The whole expression needs four loads and three operators, 27 bytes; with the job word and the
  // 4 bytes in front that is nine words, far more than are left.
  st.codearea.top = st.codearea.fill + 3;
  compile("a + a + a + a", 3);
  EXPECT_EQ(st.msgno, kErrCodeFull);
  EXPECT_LE(st.codearea.fill, st.codearea.top + 1);
}

TEST_F(ExprTest, NameListFunctions) {
  int32_t p1 = dictappend(code37("first"), kClsProcedure, 9);
  int32_t p2 = dictappend(code37("second"), kClsProcedure, 9);
  Bytes want{202};
  word(want, 2);
  word(want, p1);
  word(want, p2);
  EXPECT_EQ(compile("procs(first, second)", 1), want);
  EXPECT_EQ(st.msgno, 0);
  // A dataset "ds" with the member "level".
  tModuleLevel& m = mods.level[0];
  int32_t e = defineentry(kHeadDatasets, 0, "ds");
  uint8_t body[40] = {};
  putu16(body + 13, 1);
  // Length of the member's record, 14: the length byte itself, five letters, the closing zero and
  // seven more bytes, which stay 0.
  body[15] = uint8_t(1 + 5 + 1 + 1 + 4 + 2);
  std::memcpy(body + 16, "level", 6);
  std::memcpy(m.bytes() + m.areafill, body, sizeof body);
  // The entry holds the body's place in four bytes and its size in two. The place must be taken
  // before areafill moves on.
  putu32(m.bytes() + e, uint32_t(m.areafill));
  putu16(m.bytes() + e + 4, sizeof body);
  m.areafill += sizeof body;
  Bytes show{op::MODLIST};
  // Two numbers share one word, 10 in the upper 16 bits and 0 in the lower.
  word(show, (3 + 1 + 6) * 65536 + 0);
  EXPECT_EQ(compile("show(ds.level)", 1), show);
  EXPECT_EQ(st.msgno, 0);
  struct Case {
    std::string text;
    int32_t msgno;
  } cases[] = {{"procs first", 253}, {"procs(first, 2)", 254}, {"procs(first, ds)", 255},
               {"procs(first second)", 256}, {"show(first)", 255}};
  // A name of the wrong kind gives 255 in either direction: a dataset given to procs, or a
  // procedure given to show.
  for (auto& c : cases) {
    st.msgno = 0;
    compile(c.text, 1);
    EXPECT_EQ(st.msgno, c.msgno) << c.text;
  }
}
