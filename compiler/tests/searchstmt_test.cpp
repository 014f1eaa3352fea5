// The search statements of the language description: each line compiles by
// its template into the argument frame the search family reads (last
// argument pushed first), and a wrong line gives the template's failure.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/recognise.h"
#include "compiler/stmt.h"
#include "compiler/template.h"
#include "corefixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes word(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }
Bytes text(const char* t) {
  Bytes b = {op::TEXT, uint8_t(std::strlen(t))};
  for (const char* p = t; *p; ++p) b.push_back(uint8_t(*p));
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}
const Bytes kNoResult = cat({{op::INT}, word(0)});

struct SearchStatements : testing::CoreFixture {
  int32_t spec = 0, status = 0, level = 0;
  void SetUp() override {
    CoreFixture::SetUp();
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    spec = makevar("spec", -1);
    status = makevar("status", -1);
    level = makevar("level", 0);
  }
  void TearDown() override {
    langfree();
    CoreFixture::TearDown();
  }
  // An integer variable as a reference (its cell's address) and as a value.
  Bytes ref(int32_t e) { return cat({{op::IMMEDIATE}, word(uint32_t(d().at(e + 3))), {151}}); }
  Bytes val(int32_t e) { return cat({{op::IMMEDIATE}, word(uint32_t(d().at(e + 3))), {59}}); }
  // Compiles the line; the code behind the job word up to the end operation,
  // and the message.
  Bytes compile(const std::string& line, int32_t* err) {
    setline(line);
    setmsg(0);
    int32_t start = st.codearea.fill;
    int32_t code = recognisestatement();
    Bytes out;
    if (!msg() && stmtkind(code) != 15) setmsg(3);
    if (!msg()) matchstatement(stmty(code));
    *err = msg();
    if (!*err) {
      EXPECT_EQ(st.codearea.at(start), 11) << line;
      const uint8_t* c = reinterpret_cast<const uint8_t*>(st.codearea.word(start + 1));
      EXPECT_EQ(c[compilestate().emitpos - 5], op::END) << line;
      out.assign(c, c + compilestate().emitpos - 5);  // without the end operation
    }
    st.codearea.fill = start;
    return out;
  }
};

TEST_F(SearchStatements, EachStatementLaysOutItsFamilyFrame) {
  const Bytes none = kNoResult;
  struct Case {
    std::string line;
    Bytes code;
  } cases[] = {
      {"load specification \"demo.spc\" into spec", cat({ref(spec), text("demo.spc"), {202, 0}})},
      {"free specification spec", cat({none, val(spec), {202, 26}})},
      {"free specification spec giving status", cat({ref(status), val(spec), {202, 26}})},
      {"get specification queries of spec into status", cat({ref(status), val(spec), {202, 2}})},
      {"get specification limits of spec into status", cat({ref(status), val(spec), {202, 13}})},
      {"get specification settings of spec into status", cat({ref(status), val(spec), {202, 16}})},
      {"get specification strings of spec into status", cat({ref(status), val(spec), {202, 17}})},
      {"get number \"MaxPages\" of spec into status", cat({ref(status), val(spec), text("MaxPages"), {202, 21}})},
      {"set text \"DatabaseName\" of spec to \"r.dba\"", cat({none, val(spec), text("DatabaseName"), text("r.dba"), {202, 24}})},
      {"set number \"MaxPages\" of spec to status giving status",
       cat({ref(status), val(spec), text("MaxPages"), val(status), {202, 23}})},
      {"save specification spec as \"r.spc\"", cat({none, text("r.spc"), val(spec), {202, 25}})},
      {"launch search \"demo.spc\" into status", cat({ref(status), text("demo.spc"), none, {202, 43}})},
      {"launch search \"demo.spc\" pages spec into status", cat({ref(status), text("demo.spc"), val(spec), {202, 43}})},
      {"check search spec into status", cat({ref(status), val(spec), {202, 48}})},
      {"stop search spec", cat({val(spec), {202, 45}})},
      {"pause spec", cat({val(spec), {188, 36}})},
      // The search database first, the result database second; the family
      // wants the result database at the frame's start, so it goes last.
      {"rank \"found\" into \"demo\"", cat({none, text("found"), text("demo"), {202, 34}})},
      {"rank \"found\" into \"demo\" giving status", cat({ref(status), text("found"), text("demo"), {202, 34}})},
      {"compute scores", cat({none, {202, 37}})},
      {"compute scores giving status", cat({ref(status), {202, 37}})},
      {"open results page \"r.htm\" into spec", cat({ref(spec), {op::TEXT, 0}, text("r.htm"), {202, 29}})},
      {"open results page \"r.htm\" from \"demo\" into spec", cat({ref(spec), text("demo"), text("r.htm"), {202, 29}})},
      {"add result \"http://a.test/\" title \"A\" score status to spec",
       cat({none, text("http://a.test/"), text("A"), val(spec), val(status), {202, 30}})},
      {"close results page spec", cat({none, val(spec), {op::TEXT, 0}, {202, 28}})},
      {"close results page spec with \"<P>\" giving status", cat({ref(status), val(spec), text("<P>"), {202, 28}})},
      {"open browser \"r.htm\"", cat({none, text("r.htm"), {202, 44}})},
      {"OPEN BROWSER \"r.htm\" Giving status", cat({ref(status), text("r.htm"), {202, 44}})},
  };
  for (const Case& c : cases) {
    int32_t err = -1;
    EXPECT_EQ(compile(c.line, &err), c.code) << c.line;
    EXPECT_EQ(err, 0) << c.line;
  }
}

TEST_F(SearchStatements, WrongLinesGiveTheTemplateFailures) {
  struct Case {
    const char* line;
    int32_t err;
  } cases[] = {
      {"load specification", kErrTplLineEnds},
      {"load specification \"demo.spc\"", kErrTplKeywordEnds},
      {"load specification \"demo.spc\" onto spec", kErrTplKeyword},
      {"load specification \"demo.spc\" intohere spec", kErrTplKeywordPrefix},
      {"load specification \"demo.spc\" into spec now", kErrTplTrailing},
      // The result goes into an integer variable, named alone.
      {"load specification \"demo.spc\" into level", kErrTplWrongClass},
      {"load specification \"demo.spc\" into 7", kErrTplWrongClass},
      {"load specification \"demo.spc\" into spec + 1", kErrTplWrongClass},
      {"get specification colours of spec into status", kErrTplKeyword},
      // Texts are text expressions: a bare word is a name, and must exist.
      {"load specification demo into spec", 259},  // name not known
      // A "giving" that does not make a whole group is left over.
      {"compute scores giving", kErrTplTrailing},
      {"compute scores giving level", kErrTplTrailing},
      {"rank \"found\"", kErrTplKeywordEnds},
  };
  for (const Case& c : cases) {
    int32_t err = -1;
    compile(c.line, &err);
    EXPECT_EQ(err, c.err) << c.line;
  }
}

// A variable argument (kind 1) of each type: its load is taken back and the
// address of its first cell pushed instead, with 174 for a text.
TEST_F(SearchStatements, VariableArgumentsArePassedByAddress) {
  int32_t name = makevar("name", 12);
  // Pattern: one argument of kind 1 with the parameter; emitted as it is.
  auto tpl = [](int32_t param) { return Bytes{5, 0, 2, 1, 0, 1, 1, uint8_t(param), 0, 0, 1, 3, 0, 1, 1, 0}; };
  struct Case {
    const char* line;
    int32_t param;
    Bytes code;
    int32_t err;
  } cases[] = {
      {"status", 2, cat({{op::IMMEDIATE}, word(uint32_t(d().at(status + 3))), {151}}), 0},
      {"level", 4, cat({{op::IMMEDIATE}, word(uint32_t(d().at(level + 3))), {151}}), 0},
      {"name", 1, cat({{op::IMMEDIATE}, word(uint32_t(d().at(name + 3))), {174}}), 0},
      {"level", 2, {}, kErrTplWrongClass},  // a real where an integer is wanted
      {"status", 1, {}, kErrTplWrongClass},
      {"(status)", 2, {}, kErrTplWrongClass},
  };
  for (const Case& c : cases) {
    Bytes t = tpl(c.param);
    setline(c.line);
    setmsg(0);
    int32_t start = st.codearea.fill;
    emitcodeword(kJobExpression);
    emitbegin();
    matchtemplate(t.data(), int32_t(t.size()), false);
    EXPECT_EQ(msg(), c.err) << c.line;
    if (!c.err) {
      const uint8_t* code = emitbytes();
      EXPECT_EQ(Bytes(code + 4, code + compilestate().emitpos), c.code) << c.line;
    }
    st.codearea.fill = start;
  }
}

}  // namespace
}  // namespace vendrika
