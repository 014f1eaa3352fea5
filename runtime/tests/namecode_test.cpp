// Name codes: one encoder and one decoder for every layer.
#include "runtime/namecode.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrika {
namespace {

TEST(NameCode, EncodesAndDecodesNames) {
  struct Case {
    std::string text;
    uint32_t code;
    size_t used;
    const char* upper;  // decoded, digit 0 as '_'
  } const cases[] = {
      {"a", 1, 1, "A"},
      {"Z9", 26 * 37 + 36, 2, "Z9"},
      {"main_2", ((((13u * 37 + 1) * 37 + 9) * 37 + 14) * 37 + 0) * 37 + 29, 6, "MAIN_2"},
      {"MAIN_2", ((((13u * 37 + 1) * 37 + 9) * 37 + 14) * 37 + 0) * 37 + 29, 6, "MAIN_2"},
      {"abcdefgh", nameencode("abcdef"), 8, "ABCDEF"},  // six characters coded, all read
      {"ab.cd", nameencode("ab"), 2, "AB"},
      {"", 0, 0, ""},
      {"9999999", nameencode("999999"), 7, "999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t used = 99;
    EXPECT_EQ(nameencode(c.text, &used), c.code);
    EXPECT_EQ(used, c.used);
    char out[8];
    EXPECT_EQ(namedecode(c.code, out, false), int32_t(std::string(c.upper).size()));
    EXPECT_STREQ(out, c.upper);
  }
  // The largest code has seven digits; a zero digit may be written as a stop.
  char out[8];
  EXPECT_EQ(namedecode(0xFFFFFFFFu, out, true), 7);
  EXPECT_EQ(namedecode(nameencode("ab_c"), out, true, '\0'), 4);
  EXPECT_STREQ(out, "ab");
  static_assert(nameencode("entry") == ((((5u * 37 + 14) * 37 + 20) * 37 + 18) * 37 + 25));
}

}  // namespace
}  // namespace vendrika
