// The menus example as a person runs it with klvc --screens, in a folder
// where it may write its library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "interp/tests/e2e/promised.h"

namespace vendrika {
namespace {

const std::string kPak = "--pak " VENDRIKA_BINARY_DIR "/Vendrika.pak ";

// Every line its comments promise shows, in that order.
TEST(KlvcE2e, MenusExampleShowsWhatItPromises) {
  std::string dir = ::testing::TempDir() + "/klvc-e2e-menus";
  std::string example = VENDRIKA_SOURCE_DIR "/app/examples/menus.klv";
  std::string command = "mkdir -p " + dir + " && cd " + dir + " && " VENDRIKA_BINARY_DIR "/tools/klvc/klvc " + kPak +
                        "--run " + example + " --screens 2>&1";
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (int c; (c = std::fgetc(p)) != EOF;) out += char(c);
  int w = pclose(p);
  EXPECT_EQ(WIFEXITED(w) ? WEXITSTATUS(w) : -1, 0) << out;
  std::istringstream promise(promised(example, "It shows, in this order"));
  size_t at = 0;
  for (std::string line; std::getline(promise, line);) {
    size_t found = out.find(line, at);
    EXPECT_NE(found, std::string::npos) << "not shown after the lines before it: " << line << "\n" << out;
    if (found != std::string::npos) at = found + line.size();
  }
  std::remove((dir + "/menus.tut").c_str());
  std::remove((dir + "/menus.txt").c_str());
}

}  // namespace
}  // namespace vendrika
