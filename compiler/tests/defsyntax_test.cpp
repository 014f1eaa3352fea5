// Statement-syntax definitions compiled into templates, and the templates
// they make matched against lines.
#include <string>
#include <vector>

#include "compiler/defsyntax.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/stmt.h"
#include "compiler/template.h"
#include "corefixture.h"

namespace vendrika {
namespace {

using Bytes = std::vector<uint8_t>;

// A definition from text lines: the first is the pattern.
struct Def {
  std::vector<std::string> lines;
  size_t next = 1;
  bool compile(tDefSyntax* out) {
    // Clears any earlier message, so that msg() after the call belongs to this definition.
    setmsg(0);
    tDefLines more = [this](std::string& l) {
      // Returning false is how the definition learns that its source has run out; l stays
      // untouched then.
      if (next >= lines.size()) return false;
      l = lines[next++];
      return true;
    };
    return defsyntax(lines.empty() ? "" : lines[0], more, out);
  }
};

struct DefSyntaxTest : testing::CoreFixture {};

TEST_F(DefSyntaxTest, PatternWithAnOptionalRepeat) {
  Def d{{"name [\",\" name]... .", "end"}};
  tDefSyntax s;
  ASSERT_TRUE(d.compile(&s)) << msg();
  // After the two-byte offset: 2, 1 is argument 1, 5 opens the group, 1, 2, 44 is the keyword ","
  // whose length byte counts itself, 2, 1 is the same argument again, 7 closes the group as a
  // repeat and 0 ends the pattern.
  EXPECT_EQ(Bytes(s.bytes.begin() + 2, s.bytes.begin() + 12), (Bytes{2, 1, 5, 1, 2, 44, 2, 1, 7, 0}));
  // The offset word leads to the argument part: 2 bytes for the word itself plus 10 of pattern.
  EXPECT_EQ(getu16(s.bytes.data()), 12);
  EXPECT_EQ(s.bytes[12], 1);                              // one argument
  EXPECT_EQ(Bytes(s.bytes.begin() + 13, s.bytes.begin() + 16), (Bytes{5, 0, 0}));
  // One name, then its record: the 7 counts the length byte itself, four letters, the zero and the
  // argument number.
  EXPECT_EQ(s.names, (Bytes{1, 7, 'n', 'a', 'm', 'e', 0, 1}));
}

TEST_F(DefSyntaxTest, EmissionsWithImpliedEndifAndLiterals) {
  // No endif is written. The last emit must still run in both cases, which the two runs at the end
  // of the test show.
  Def d{{"\"show\" ['all'] x.", "where:", "x := identifier", "emissions:", "if (all) emit (byte(1))",
         "else emit (byte(0))", "emit (x, 5, 5L)", "end"}};
  tDefSyntax s;
  ASSERT_TRUE(d.compile(&s)) << msg();
  // Pattern: keyword, group(keyword, argument 1), argument 2, end.
  Bytes pattern = {1, 5, 's', 'h', 'o', 'w', 5, 1, 4, 'a', 'l', 'l', 2, 1, 6, 2, 2, 0};
  EXPECT_EQ(Bytes(s.bytes.begin() + 2, s.bytes.begin() + 2 + long(pattern.size())), pattern);
  // The parts are found from one another: the pattern takes 18 bytes, so a is 20. There stand the
  // argument count and three bytes for each of two arguments, which puts the emission's length
  // word at e = 27.
  size_t a = getu16(s.bytes.data());
  EXPECT_EQ(s.bytes[a], 2);
  EXPECT_EQ(Bytes(s.bytes.begin() + long(a) + 1, s.bytes.begin() + long(a) + 7), (Bytes{5, 0, 0, 6, 0, 0}));
  size_t e = a + 7;
  Bytes emission = {2, 2, 0, 1, 1, 2, 1, 1, 4, 1, 2, 1, 0, 5, 1, 11, 0, 1, 2, 2, 5, 0, 4, 5, 0, 0, 0, 0};
  // The length word doesn't count itself: 28 bytes of emission begin at e + 2, and the error
  // part's own length word follows directly behind them.
  EXPECT_EQ(getu16(s.bytes.data() + e), emission.size());
  EXPECT_EQ(Bytes(s.bytes.begin() + long(e) + 2, s.bytes.begin() + long(e + 2 + emission.size())), emission);
  EXPECT_EQ(getu16(s.bytes.data() + e + 2 + emission.size()), 0);  // no error part

  // The template it makes compiles lines.
  auto run = [&](const std::string& line) {
    setline(line);
    setmsg(0);
    // The fill is remembered here and put back at the end, so each run writes over the code words
    // of the one before. The bytes must be copied out before that.
    int32_t start = st.codearea.fill;
    emitcodeword(kJobExpression);
    emitbegin();
    matchtemplate(s.bytes.data(), int32_t(s.bytes.size()), true);
    const uint8_t* c = emitbytes();
    // The first four bytes are left out, as emitpos counts them but the template's own output
    // starts behind them.
    Bytes out(c + 4, c + comp.emitpos);
    st.codearea.fill = start;
    return out;
  };
  uint32_t foo = namecodeconst("foo");
  // What both branches share: x as an integer constant with its low byte first, then 5 as two
  // bytes and 5L as four.
  Bytes tail = {op::INT, uint8_t(foo), uint8_t(foo >> 8), uint8_t(foo >> 16), uint8_t(foo >> 24), 5, 0, 5, 0, 0, 0};
  Bytes with = {1};
  with.insert(with.end(), tail.begin(), tail.end());
  Bytes without = {0};
  without.insert(without.end(), tail.begin(), tail.end());
  EXPECT_EQ(run("show all foo"), with);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(run("show foo"), without);
  EXPECT_EQ(msg(), 0);
}

TEST_F(DefSyntaxTest, ErrorPart) {
  Def d{{"x.", "errors:", "x (3 4) \"bad x\"", "end"}};
  tDefSyntax s;
  ASSERT_TRUE(d.compile(&s)) << msg();
  Bytes part = {1, 3, 4, 5, 'b', 'a', 'd', ' ', 'x'};
  // The error part closes the template, so it can be read from the end: 9 bytes and the length
  // word in front of them, 11 in all.
  Bytes last(s.bytes.end() - long(part.size()) - 2, s.bytes.end());
  Bytes want = {uint8_t(part.size()), 0};
  want.insert(want.end(), part.begin(), part.end());
  EXPECT_EQ(last, want);
}

TEST_F(DefSyntaxTest, Failures) {
  struct Case {
    std::vector<std::string> lines;
    int32_t msg;
  } cases[] = {
      {{"\"a\" [x .", "end"}, kErrDefGroupsOpen},
      {{"((((((((x)))))))).", "end"}, kErrDefTooDeep},
      {{"x ] .", "end"}, kErrDefNoGroup},
      {{"X .", "end"}, kErrDefPatternWord},
      {{"x .", "whatever"}, kErrDefSection},
      {{"x .", "where:", "x identifier", "end"}, kErrDefAssign},
      {{"x .", "where:", "x := nothing", "end"}, kErrDefForm},
      {{"x .", "emissions:", "shout (x)", "end"}, kErrDefEmitKeyword},
      {{"x .", "emissions:", "emit x", "end"}, kErrDefItemsParen},
      {{"x .", "emissions:", "emit (byte 1)", "end"}, kErrDefByteOpen},
      {{"x .", "emissions:", "emit (zzz)", "end"}, kErrDefUnknownWord},
      {{"x .", "emissions:", "if (y) emit (x)", "end"}, kErrDefCondWord},
      {{"x .", "errors:", "y \"no\"", "end"}, kErrDefErrName},
      {{"x .", "errors:", "x (3) \"no\"", "end"}, kErrDefErrSecond},
      // A definition that runs out of lines (typed, with no source behind it).
      {{"x ."}, kErrDefSection},
      {{"\"a\" ;"}, kErrDefGroupsOpen},
  };
  for (Case& c : cases) {
    Def d{c.lines};
    tDefSyntax s;
    EXPECT_FALSE(d.compile(&s)) << c.lines[0];
    // The third line tells apart cases with the same pattern; it is printed only where the case
    // has one.
    EXPECT_EQ(msg(), c.msg) << c.lines[0] << " / " << (c.lines.size() > 2 ? c.lines[2] : "");
  }
}

TEST_F(DefSyntaxTest, NoPatternGoesStraightToTheEmission) {
  Def d{{"", "emissions:", "emit (7)", "end"}};
  tDefSyntax s;
  ASSERT_TRUE(d.compile(&s)) << msg();
  // An offset of 2 means that the pattern part takes no bytes at all, not even the closing 0.
  EXPECT_EQ(getu16(s.bytes.data()), 2);
  EXPECT_EQ(s.bytes[2], 0);  // no arguments
  setline("");
  setmsg(0);
  emitcodeword(kJobExpression);
  emitbegin();
  // With no pattern to satisfy, an empty line matches and the emission runs at once.
  EXPECT_TRUE(matchtemplate(s.bytes.data(), int32_t(s.bytes.size()), true));
  EXPECT_EQ(Bytes(emitbytes() + 4, emitbytes() + comp.emitpos), (Bytes{7, 0}));
}

}  // namespace
}  // namespace vendrika
