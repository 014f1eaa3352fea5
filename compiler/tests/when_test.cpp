/*
 * Feeds statement lines to the scanners for WHEN clauses, data types and constants, and checks
 * their return values, message numbers and the bytes left in the action area. Clauses within a
 * test add to the same area, so a test notes actionfill first to find its own list later.
 */
#include "compiler/when.h"

#include "compiler/expr.h"
#include "corefixture.h"
#include "langfixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

using Bytes = std::vector<uint8_t>;

struct WhenTest : CoreFixture {
  Bytes actions(int32_t from) {
    tModuleLevel& m = mods.level[mods.current];
    const uint8_t* a = rtptr<uint8_t>(m.actions);
    return Bytes(a + from, a + m.actionfill);
  }
  int32_t when(const std::string& line, int32_t cont) {
    setline(line);
    // compilewhen takes any message as a failed action, so one left from an earlier line would
    // turn a good clause into -1.
    st.msgno = 0;
    return compilewhen(cont);
  }
};

}  // namespace

TEST_F(WhenTest, ClausesBuildOneList) {
  EXPECT_EQ(when("clicked do action 300", 0), 2);
  EXPECT_EQ(when("help stop", 1), 0);
  // One list of two clauses: clicked (1) with action (10) and 300 as 44, 1, then help (5) with
  // stop (2), then a single closing 0. The second call removed the 0 written by the first.
  EXPECT_EQ(actions(2), (Bytes{1, 10, 300 & 255, 300 >> 8, 5, 2, 0}));
  int32_t at = mods.level[0].actionfill;
  EXPECT_EQ(when("doubleclicked do external \"notes\"", 0), at);
  Bytes got = actions(at);
  EXPECT_EQ(got.size(), 1u + 1 + 1 + 5 + 1 + 1);  // event, action, count, text, NUL, end
  EXPECT_EQ(got[1], 4);
  EXPECT_EQ(got[2], 5);
}

TEST_F(WhenTest, ActionsNameProceduresAndScreens) {
  int32_t p = dictappend(code37("report"), kClsProcedure, 9);
  int32_t at = mods.level[0].actionfill;
  EXPECT_EQ(when("clicked do report", 0), at);
  Bytes want{1, 3, 0, 0, 0, 0, 0};
  putu32(want.data() + 2, uint32_t(p));
  EXPECT_EQ(actions(at), want);
  struct Case {
    std::string line;
    int32_t msgno;
  } cases[] = {{"pressed stop", 235}, {"clicked jump", 235}, {"clicked open window", 228},
               {"clicked close", 228}, {"clicked do action x", 231}, {"clicked stop now", 234},
               {"clicked do x", 101}, {"clicked do external notes", 167}};
  makevar("x", 0);
  for (auto& c : cases) {
    EXPECT_EQ(when(c.line, 0), -1) << c.line;
    // x is a variable, neither a procedure nor a screen; its row holds 101, for which 225 is
    // expected.
    EXPECT_EQ(st.msgno, c.msgno == 101 ? 225 : c.msgno) << c.line;
  }
}

TEST_F(WhenTest, FullActionAreaIsRefused) {
  ASSERT_TRUE(modulecreate(mods.level[1], 2000, 100, 8));
  mods.current = 1;
  EXPECT_EQ(when("clicked stop", 0), 2);
  // The first list fills bytes 2 to 4 of the 8. This one writes its event at 5, and its 3 action
  // bytes would then bring the fill to 9, so they are refused whole.
  EXPECT_EQ(when("help do action 7", 0), -1);
  EXPECT_EQ(st.msgno, kErrActionAreaFull);
  EXPECT_LE(mods.level[1].actionfill, 8);
}

TEST_F(WhenTest, DataTypeDescriptors) {
  struct Case {
    std::string line;
    int32_t code, length, extra, msgno;
  } cases[] = {{"= string(40)", 40, 40, 0, 0}, {"= money", -3, 8, 2, 0},  {"= date(6,1)", -4, 6, 1, 0},
               {"= integer", -1, 8, 0, 0},     {"integer", 0, 8, 0, 141}, {"= nosuch", 0, 8, 0, 234},
               {"= real(x)", 0, 8, 0, 231},    {"= real(8 x", 0, 8, 0, 146}};
  for (auto& c : cases) {
    setline(c.line);
    st.msgno = 0;
    int32_t d[3];
    int32_t code = scandatatype(d);
    EXPECT_EQ(st.msgno, c.msgno) << c.line;
    if (c.msgno) continue;
    EXPECT_EQ(code, c.code) << c.line;
    EXPECT_EQ(d[1], c.length) << c.line;
    EXPECT_EQ(d[2], c.extra) << c.line;
  }
  int32_t s = makeset("s", 3);
  setline("= s");
  int32_t d[3];
  EXPECT_EQ(scandatatype(d), -1);
  EXPECT_EQ(d[2], s);
}

TEST_F(WhenTest, ConstantsOfADataType) {
  colours();
  setline("Green");
  EXPECT_EQ(findconstant("colour", 1), 2);
  setline("blue");
  EXPECT_EQ(findconstant("col", 0), 3);
  setline("blue");
  st.msgno = 0;
  // The short name that matched with exact 0 is refused with exact 1. Message 222 is for an
  // unknown type, 223 for an unknown value of a known one.
  EXPECT_EQ(findconstant("col", 1), 0);
  EXPECT_EQ(st.msgno, 222);
  setline("purple");
  st.msgno = 0;
  EXPECT_EQ(findconstant("colour", 1), 0);
  EXPECT_EQ(st.msgno, 223);
}

TEST_F(WhenTest, KeywordValuesOfADataTypedVariable) {
  LangHolder lang;
  lang.install(buildlang());
  colours();
  uint32_t h = findresource(kHeadTypes, "colour");
  ASSERT_NE(h, 0u);
  int32_t c = makevar("c", -7);
  d().at(d().at(c + 5) + 2) = int32_t(h);
  setline("c = green");
  st.codearea.at(st.codearea.fill++) = 11;
  emitbegin();
  gettoken();
  parseoperand();
  int32_t flag = 0, ctx = 0, width = 0;
  EXPECT_EQ(xlatname(&flag, &ctx, &width), kTypeInteger);
  EXPECT_EQ(ctx, -int32_t(h));
  gettoken();  // '='
  int32_t from = comp.emitpos;
  compileexpr(ctx, kTypeInteger);
  EXPECT_EQ(st.msgno, 0);
  Bytes want{op::KEYWORD, 0, 0, 0, 0};
  // The type's handle goes in the upper 16 bits and the value in the lower, green being 2.
  putu32(want.data() + 1, h * 65536u + 2u);
  EXPECT_EQ(Bytes(emitbytes() + from, emitbytes() + comp.emitpos), want);
}
