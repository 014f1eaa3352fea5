#include "tools/klvc/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <bit>
#include <cstring>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/workarea.h"

namespace vendrika {
namespace {

struct KlvcRun : ::testing::Test {
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  }
  void TearDown() override { langfree(); }

  // Runs the statements and returns what was printed.
  std::string run(const std::string& program, const std::function<void()>& inspect = {}) {
    std::string file = ::testing::TempDir() + "/klvcrun.txt";
    std::ofstream(file) << program;
    std::FILE* out = std::tmpfile();
    std::string error;
    EXPECT_TRUE(klvcrun(file, out, &error, inspect)) << error;
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
    std::fclose(out);
    return text;
  }
};

float real(const char* name) {
  int32_t e = findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), kClsVariable);
  if (e <= 0) return -1e30f;
  return std::bit_cast<float>(ws().dataarea.at(ws().dictionary.at(e + 3)));
}

TEST_F(KlvcRun, ProgramWithLoopAndProcedureRuns) {
  float n = 0, x = 0;
  std::string out = run(
      "sets\ns 3\nend\n"
      "variables\nn\nx\nend\n"
      "procedure bump\nx = x + 10\nend\n"
      "do s\nn = n + 1\nend\n"
      "call bump\ncall bump\n",
      [&] {
        n = real("n");
        x = real("x");
      });
  EXPECT_EQ(out, "");
  EXPECT_EQ(n, 3.0f);
  EXPECT_EQ(x, 20.0f);
}

TEST_F(KlvcRun, FailingStatementIsReportedWithItsText) {
  std::string out = run("variables\nx\nend\nnosuch = 1\nx = 2\n");
  // The report names the number and its message text.
  size_t at = out.find(reinterpret_cast<const char*>(langtext(47) + 1), 0, langtext(47)[0]);
  ASSERT_NE(at, std::string::npos) << out;
  int n = std::atoi(out.c_str() + at + langtext(47)[0]);
  ASSERT_GT(n, 100) << out;
  EXPECT_FALSE(msgtext(n).empty());
  EXPECT_NE(out.find(msgtext(n)), std::string::npos) << out;
}

TEST_F(KlvcRun, MissingFileIsAnError) {
  std::string error;
  EXPECT_FALSE(klvcrun("/nonexistent/prog.txt", stdout, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace vendrika
