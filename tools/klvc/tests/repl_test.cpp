#include "tools/klvc/repl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "compiler/langdesc.h"
#include "tools/klvc/run.h"

namespace vendrika {
namespace {

struct KlvcRepl : ::testing::Test {
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  }
  void TearDown() override { langfree(); }
  static std::string slurp(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    return text;
  }
};

TEST_F(KlvcRepl, TypedLinesRunAndErrorsAreShown) {
  std::FILE* in = std::tmpfile();
  // A blank line is nothing to run; a lone unknown word is reported.
  std::fputs("variables\nx\nend\nx = 1\nnosuch = 2\n  \nnosuch\nx = x +\n1", in);  // no line end at the end
  std::rewind(in);
  std::FILE* out = std::tmpfile();
  std::string error;
  ASSERT_TRUE(klvcrepl(in, out, "> ", &error)) << error;
  std::string text = slurp(out);
  std::fclose(in);
  std::fclose(out);
  // One prompt per line read, and one report for each unknown name.
  EXPECT_EQ(std::count(text.begin(), text.end(), '>'), 9);
  std::string m = msgtext(287);
  size_t first = text.find(m);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(m, first + 1), std::string::npos) << text;
}

TEST_F(KlvcRepl, ExampleProgramRunsWithoutReports) {
  std::FILE* out = std::tmpfile();
  std::string error;
  ASSERT_TRUE(klvcrun(VENDRIKA_SOURCE_DIR "/app/examples/totals.klv", out, &error)) << error;
  std::string text = slurp(out);
  std::fclose(out);
  // Its output lines, and no report of a failed statement.
  EXPECT_NE(text.find("Monthly totals"), std::string::npos) << text;
  EXPECT_EQ(text.find(reinterpret_cast<const char*>(langtext(47) + 1), 0, langtext(47)[0]), std::string::npos)
      << text;
}

}  // namespace
}  // namespace vendrika
