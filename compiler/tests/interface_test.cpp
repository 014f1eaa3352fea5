// DEFINE INTERFACE blocks fed line by line as a segment's program files
// are: the operations list, shapes, statements with their phrases and
// templates, the faults that end a block, and the phrases matched against
// later lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/define.h"
#include "compiler/modarea.h"
#include "compiler/tests/definefixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

struct InterfaceTest : DefineFixture {
  // Types the lines; a statement definition reads its further lines from
  // the same list, as from a program file.
  void feed(const std::vector<std::string>& text) {
    size_t i = 0;
    definesource = [&](std::string& l) {
      if (i + 1 >= text.size()) return false;
      l = text[++i];
      return true;
    };
    for (; i < text.size(); ++i) {
      h.work.msgno = 0;
      headlesstype(text[i]);
    }
    definesource = nullptr;
  }
  void TearDown() override {
    definesource = nullptr;
    DefineFixture::TearDown();
  }
  std::vector<uint8_t> body(const char* name) { return DefineFixture::body(kHeadInterfaces, name); }
  // The value bytes of operation n (0-based) of a body.
  static const uint8_t* operation(const std::vector<uint8_t>& b, int32_t n) {
    size_t at = getu16(b.data() + 1) + 1;
    for (int32_t k = 0; k < n; ++k) at += b[at];
    return b.data() + at + 1 + strnlen(reinterpret_cast<const char*>(b.data() + at + 1), b[at]) + 1;
  }
};

const std::vector<std::string> kCodes = {
    "define interface codes",
    "  define operations errors",
    "    setcode \"Set the error code\"",
    "    getcode",
    "    paint",
    "  end",
    "  define statements",
    "    \"remember\" \"code\" n.",
    "    where:",
    "    n := integer",
    "    emissions:",
    "    emit (n, family(3))",
    "    end",
    "    \"recall\" v.",
    "    where:",
    "    v := nameof integer",
    "    emissions:",
    "    emit (v, family(0))",
    "    end",
    "  end",
    "  define shape c",
    "    paint 12 \"draw\"",
    "  end",
    "  define shape glimmoral",
    "    getcode 7",
    "  end",
    "end codes",
};

TEST_F(InterfaceTest, OperationsShapesAndStatementsAsTheRecogniserReadsThem) {
  feed(kCodes);
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body("codes");
  ASSERT_GE(b.size(), 11u);
  EXPECT_EQ(b[0], 3);    // operations
  EXPECT_EQ(b[5], 195);  // the "errors" set: the error family's operation
  EXPECT_EQ(getu16(b.data() + 1), 11);
  // Operations are numbered in order, with their texts and shape numbers.
  const struct {
    int32_t number, glimmoral, c;
    const char* text;
    const char* ctext;
  } ops[] = {{0, 0, 0, "Set the error code", ""}, {1, 7, 0, "", ""}, {2, 0, 12, "", "draw"}};
  for (int32_t n = 0; n < 3; ++n) {
    const uint8_t* v = operation(b, n);
    EXPECT_EQ(v[0], ops[n].number);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[4], ops[n].glimmoral);
    EXPECT_EQ(v[7], ops[n].c);
    EXPECT_EQ(getu16(v + 2) != 0, *ops[n].text != 0) << n;
    EXPECT_EQ(getu16(v + 8) != 0, *ops[n].ctext != 0) << n;
  }
  // Two statements: the first links to the second, the second ends the chain.
  size_t sl = getu16(b.data() + 3);
  ASSERT_LT(sl, b.size());
  const uint8_t* l = b.data() + sl;
  EXPECT_EQ(l[0], 2);
  int32_t second = getu16(l + 1);
  ASSERT_GT(second, 1);
  EXPECT_EQ(getu16(l + second), 0);
  EXPECT_EQ(l[1 + 6], 2);  // "remember" "code"
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l + 1 + 7)), "remember");
  EXPECT_EQ(l[second + 6], 1);
  // The template lies inside the record, in front of the next one.
  int32_t tpl = getu16(l + 1 + 4), end = getu16(l + 1 + 2);
  EXPECT_LT(tpl, end);
  EXPECT_LE(end, second);
}

TEST_F(InterfaceTest, ItsStatementsRunThroughTheFamilyAndNeedEveryPhrase) {
  feed(kCodes);
  ASSERT_EQ(reports(), 0) << shown;
  EXPECT_EQ(out({"variables", "  x integer", "end", "remember code 42", "recall x", "write (x:3)"}), " 42\n");
  // Only the first phrase of a two-phrase statement is no statement.
  shown.clear();
  lines({"remember 42"});
  EXPECT_TRUE(reported(287)) << shown;
}

TEST_F(InterfaceTest, FaultsEndTheBlockWithoutABody) {
  std::vector<std::string> many = {"define interface m", "define operations errors"};
  for (int32_t i = 0; i < 256; ++i) many.push_back("op" + std::to_string(i));
  many.insert(many.end(), {"end", "end"});
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t msg;
  } cases[] = {
      {"text behind the define line", {"define interface m x", "end"}, 234},
      {"a line that is not define", {"define interface m", "operations errors", "end"}, 104},
      {"a number first", {"define interface m", "3", "end"}, 190},
      {"another sub-block", {"define interface m", "define colours", "end", "end"}, 208},
      {"an unknown operation set", {"define interface m", "define operations paints", "end", "end"}, 248},
      {"a number after an operation", {"define interface m", "define operations errors", "a 3", "end", "end"}, 167},
      {"a shape of another name", {"define interface m", "define shape pascal", "end", "end"}, 135},
      {"a shape before any operations", {"define interface m", "define shape c", "paint 1", "end", "end"}, 206},
      {"a shape for an unknown operation",
       {"define interface m", "define operations errors", "a", "end", "define shape c", "b 1", "end", "end"}, 206},
      {"a shape number that is no integer",
       {"define interface m", "define operations errors", "a", "end", "define shape c", "a x", "end", "end"}, 229},
      {"a statement without a phrase", {"define interface m", "define statements", "show x.", "end", "end"}, 190},
      {"256 operations", many, kErrModuleFull},
  };
  for (const Case& c : cases) {
    shown.clear();
    feed(c.lines);
    lines({"write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.what << ": " << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.what << ": " << shown;
    EXPECT_TRUE(body("m").empty()) << c.what;
  }
}

TEST_F(InterfaceTest, AStatementDefinitionCutShortByTheEndOfItsSource) {
  feed({"define interface m", "define statements", "\"show\" x.", "where:", "x := integer"});
  EXPECT_TRUE(reported(485)) << shown;
  EXPECT_EQ(reports(), 1) << shown;
  EXPECT_TRUE(body("m").empty());
}

TEST_F(InterfaceTest, TypedAtTheConsoleAMultiLineStatementFailsCleanly) {
  // No line source: the definition cannot read its further lines.
  lines({"define interface m", "define statements", "\"show\" x."});
  EXPECT_TRUE(reported(485)) << shown;
  lines({"where:", "x := integer", "end", "end", "end"});
  shown.clear();
  lines({"write \"after\""});
  EXPECT_NE(shown.find("after"), std::string::npos) << shown;
  EXPECT_TRUE(body("m").empty());
}

}  // namespace
}  // namespace vendrika
