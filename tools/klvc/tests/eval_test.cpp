/*
 * Loads the language description for each test, passes expression texts to klvceval and compares
 * the text it returns, so number formatting is checked along with arithmetic.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/langdesc.h"
#include "tools/klvc/evaluate.h"

using namespace vendrika;

namespace {

struct KlvcEval : ::testing::Test {
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  }
  void TearDown() override { langfree(); }
};

TEST_F(KlvcEval, ExpressionsOverTheFixtureVariables) {
  // The expected values fit a = 2.5, b = 4 and n = 7: the second case is 10 + 1.75 - 2.5 = 9.25.
  const std::pair<const char*, const char*> cases[] = {
      {"a * b + 1", "11"},
      {"a * b + n / b - a", "9.25"},
      {"n + 1", "8"},
      {"sqrt(b)", "2"},
      {"sum(i) x(i)", "60"},
      {"sum(i) (x(i) * 2)", "120"},
      {"max(a, b, n)", "7"},
      {"mid(t, 2, 3)", "ell"},
      {"'ab' + t", "abhello"},
      {"t", "hello"},
      {"upper(t)", "HELLO"},
      {"len(t)", "5"},
  };
  for (auto [text, want] : cases) {
    std::string value, error;
    EXPECT_TRUE(klvceval(text, &value, &error)) << text << ": " << error;
    EXPECT_EQ(value, want) << text;
  }
}

TEST_F(KlvcEval, ErrorsAreReportedWithTheirNumber) {
  std::string value, error;
  EXPECT_FALSE(klvceval("a +", &value, &error));
  EXPECT_EQ(error.rfind("message ", 0), 0u) << error;
  EXPECT_FALSE(klvceval("nosuchname * 2", &value, &error));
  // Division by zero may either fail or succeed with "0"; only success with another value breaks
  // the test.
  EXPECT_FALSE(klvceval("a / 0", &value, &error) && value != "0") << error;
}

}  // namespace
