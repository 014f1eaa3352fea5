// Template statements over small templates built here.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/stmt.h"
#include "compiler/template.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "compiler/when.h"
#include "corefixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

using testing::code37;
using Bytes = std::vector<uint8_t>;

// pattern, descriptors (kind, parameter) and emission into a template.
Bytes build(const Bytes& pattern, const std::vector<std::pair<int, int>>& args, const Bytes& emission,
            bool wide = false) {
  Bytes t = {0, 0};
  t.insert(t.end(), pattern.begin(), pattern.end());
  t.push_back(0);
  size_t a = t.size();
  putu16(t.data(), uint16_t(a));
  t.push_back(uint8_t(args.size()));
  for (auto [k, p] : args) {
    t.push_back(uint8_t(k));
    t.push_back(uint8_t(p));
    if (wide) t.push_back(uint8_t(p >> 8));
  }
  t.push_back(0);
  t.push_back(0);
  t.insert(t.end(), emission.begin(), emission.end());
  t.push_back(0);
  return t;
}

Bytes key(const char* w) {
  Bytes b = {1, uint8_t(std::strlen(w) + 1)};
  for (const char* p = w; *p; ++p) b.push_back(uint8_t(*p));
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}
Bytes word(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }

struct TemplateTest : testing::CoreFixture {
  // Matches the line and returns the code emitted behind the job word.
  Bytes run(const std::string& line, const Bytes& tpl, int32_t* err, bool wide = false) {
    setline(line);
    setmsg(0);
    int32_t start = st.codearea.fill;
    emitcodeword(kJobExpression);
    emitbegin();
    matchtemplate(tpl.data(), int32_t(tpl.size()), wide);
    *err = msg();
    const uint8_t* c = emitbytes();
    Bytes out(c + 4, c + comp.emitpos);
    st.codearea.fill = start;
    return out;
  }
};

// "show NAME [with WORD]": the name as a number, the word as a text when given.
const Bytes kShow = build(cat({key("show"), {2, 1, 5}, key("with"), {2, 2, 6, 0}}), {{5, 5}, {6, 9}},
                          {1, 3, 0, 1, 1, 2, 2, 0, 2, 1, 3, 0, 1, 2, 5});

TEST_F(TemplateTest, KeywordsOptionalGroupsAndTheirFailures) {
  int32_t err;
  Bytes base = cat({{op::INT}, word(code37("abc"))});
  EXPECT_EQ(run("show abc", kShow, &err), base);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(run("SHOW abc with xyz", kShow, &err), cat({base, {op::TEXT, 3, 'x', 'y', 'z'}}));
  EXPECT_EQ(err, 0);
  struct Case {
    const char* line;
    int32_t err;
  } cases[] = {
      {"showing abc", kErrTplKeywordPrefix},
      {"shop abc", kErrTplKeyword},
      {"show", kErrTplLineEnds},
      {"", kErrTplKeywordEnds},
      {"show 12", kErrTplNeedName},
      {"show abc with", 0},  // the group's failure is dropped: "with" stays for the caller
  };
  for (const Case& c : cases) {
    run(c.line, kShow, &err);
    EXPECT_EQ(err, c.err) << c.line;
  }
}

TEST_F(TemplateTest, RepeatedArgumentsWithACountWord) {
  // "list NAME..." emitted in a repeat, then the count word.
  Bytes tpl = build(cat({key("list"), {5, 2, 1, 9}}), {{5, 5}}, {1, 9, 0, 2, 0, 1, 1, 0, 3, 0, 5});
  int32_t err;
  Bytes out = run("list a b c", tpl, &err);
  EXPECT_EQ(err, 0);
  Bytes want = cat({{op::INT}, word(code37("a")), {op::INT}, word(code37("b")), {op::INT}, word(code37("c")), word(3)});
  EXPECT_EQ(out, want);
  run("list", tpl, &err);
  EXPECT_EQ(err, kErrTplLineEnds);  // a required repeat needs one
}

TEST_F(TemplateTest, ArgumentsMissingOrUnused) {
  int32_t err;
  // Emits argument 2 without testing for it.
  Bytes needs = build(cat({key("show"), {2, 1, 5}, key("with"), {2, 2, 6, 0}}), {{5, 5}, {6, 9}},
                      {1, 6, 0, 1, 1, 0, 1, 2});
  run("show abc", needs, &err);
  EXPECT_EQ(err, kErrTplMissingArg);
  // Never emits argument 2.
  Bytes drops = build(cat({key("show"), {2, 1, 5}, key("with"), {2, 2, 6, 0}}), {{5, 5}, {6, 9}}, {1, 3, 0, 1, 1});
  run("show abc with x", drops, &err);
  EXPECT_EQ(err, kErrTplUnusedArg);
  // Consumed without emitting is fine.
  Bytes consumes = build(cat({key("show"), {2, 1, 5}, key("with"), {2, 2, 6, 0}}), {{5, 5}, {6, 9}},
                         {1, 3, 0, 1, 1, 6, 3, 0, 1, 2});
  EXPECT_EQ(run("show abc with x", consumes, &err), cat({{op::INT}, word(code37("abc"))}));
  EXPECT_EQ(err, 0);
}

TEST_F(TemplateTest, AlternativesAndSymbols) {
  int32_t s = makeset("region", 3);
  // "on SET | off": emits the set or the constant 0 word.
  Bytes tpl = build(cat({key("on"), {2, 1, 4}, key("off")}), {{6, 1}}, {2, 2, 0, 1, 1, 3, 0, 1, 1, 4, 1, 2, 0, 7, 5});
  int32_t err;
  EXPECT_EQ(run("on region", tpl, &err), cat({{op::SETPUSH}, word(uint32_t(s))}));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(run("off", tpl, &err), word(0));
  EXPECT_EQ(err, 0);
  // The last alternative's failure is the one reported.
  run("on nothing", tpl, &err);
  EXPECT_EQ(err, kErrTplKeyword);
  // A new name must not exist.
  Bytes fresh = build(cat({key("new"), {2, 1}}), {{6, 0}}, {1, 3, 0, 1, 1});
  run("new region", fresh, &err);
  EXPECT_EQ(err, kErrTplNameExists);
  EXPECT_EQ(run("new other", fresh, &err), cat({{op::INT}, word(code37("other"))}));
}

TEST_F(TemplateTest, StatementFromAnInterfaceTemplate) {
  Bytes tpl = build(cat({key("show"), {2, 1}}), {{5, 5}}, {1, 3, 0, 1, 1}, true);
  auto* copy = static_cast<uint8_t*>(getmem(tpl.size()));
  std::memcpy(copy, tpl.data(), tpl.size());
  comp.templateaddr = rtaddr(copy);
  setline("show abc more");
  setmsg(0);
  int32_t at = st.codearea.fill;
  matchstatement(1);
  EXPECT_EQ(msg(), kErrTplTrailing);
  EXPECT_EQ(comp.templateaddr, 0u);  // forgotten afterwards
  st.codearea.fill = at;
  comp.templateaddr = rtaddr(copy);
  setline("show abc");
  setmsg(0);
  matchstatement(1);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(st.codearea.at(at), kJobExpression);
  const uint8_t* c = reinterpret_cast<const uint8_t*>(st.codearea.word(at));
  EXPECT_EQ(c[4], op::INT);
  EXPECT_EQ(c[9], op::END);
  // A template that nests itself is stopped, not followed for ever.
  Bytes self = build({2, 1}, {{7, 0}}, {1, 3, 0, 1, 1}, true);
  auto* selfcopy = static_cast<uint8_t*>(getmem(self.size()));
  std::memcpy(selfcopy, self.data(), self.size());
  comp.templateaddr = rtaddr(selfcopy);
  setline("x");
  setmsg(0);
  st.codearea.fill = at;
  matchstatement(1);
  EXPECT_EQ(msg(), kErrTplBad);
  freemem(copy);
  freemem(selfcopy);
}

TEST_F(TemplateTest, KeywordArgumentsOfAValueClass) {
  // A data type "colour" whose values are red, green and blue.
  colours();
  uint32_t h = findresource(kHeadTypes, "colour");
  ASSERT_NE(h, 0u);
  ASSERT_LT(h, 32768u);

  // "paint KEYWORD now": the keyword's value in its class.
  Bytes tpl = build(cat({key("paint"), {2, 1}, key("now")}), {{4, int(h)}}, {1, 3, 0, 1, 1}, true);
  int32_t err;
  EXPECT_EQ(run("paint Green now", tpl, &err, true), cat({{op::KEYWORD}, word(h * 65536u + 2u)}));
  EXPECT_EQ(err, 0);
  // Not a keyword, property or keyword-valued variable: 276 at the word.
  for (const char* line : {"paint purple now", "paint 12 now"}) {
    run(line, tpl, &err, true);
    EXPECT_EQ(err, kErrTplKeywordArg) << line;
    EXPECT_EQ(scan::tokstart(), 6) << line;
  }
  // A variable is none of them either.
  makevar("shade", 0);
  run("paint shade now", tpl, &err, true);
  EXPECT_EQ(err, kErrTplKeywordArg);
}

}  // namespace
}  // namespace vendrika
