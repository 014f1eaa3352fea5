#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compiler/lexer.h"
#include "interp/session.h"

using namespace vendrika;

namespace {

struct Name {
  const char* id;
  const char* text;
  uint32_t code;
};

const Name kNames[] = {
#define NAME(id, text) {#id, text, namecodeconst(text)},
#include "lang/names.def"
#undef NAME
};

// Built-in names are compared by code only: each must be a plain lower-case
// word whose code the lexer gives for it, and codes may repeat only where two
// groups share a word on purpose.
TEST(BuiltinNames, CodesMatchTheLexer) {
  tSessionState s;
  cursession = &s;
  std::set<std::string> ids;
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.id);
    EXPECT_TRUE(ids.insert(n.id).second);
    std::string t = n.text;
    ASSERT_FALSE(t.empty());
    EXPECT_TRUE(t[0] >= 'a' && t[0] <= 'z');
    setline(t);
    gettoken();
    EXPECT_EQ(s.toktype, TOK_NAME);
    EXPECT_EQ(s.tokvalue, n.code);
    EXPECT_EQ(s.scanpos, int32_t(t.size()));
  }
  cursession = nullptr;
}

}  // namespace
