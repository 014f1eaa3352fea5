// klvc --write-program on a segment file compiled from an example program:
// what a person runs to read a compiled program back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/toolrun.h"

namespace vendrika {
namespace {

struct KlvcWrite : ::testing::Test {
  std::string dir;
  const std::string klvc = VENDRIKA_BINARY_DIR "/tools/klvc/klvc";
  const std::string pak = VENDRIKA_BINARY_DIR "/Vendrika.pak";
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "kwXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  static std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(KlvcWrite, WritesTheDeclarationsAndValuesOfAnExample) {
  const std::string kzb = dir + "/grades.kzb";
  ASSERT_EQ(testing::runtool({klvc, "--segment", kzb, VENDRIKA_SOURCE_DIR "/app/examples/grades.klv", "--pak", pak},
                             true),
            0);
  const std::string out = dir + "/grades.txt";
  const int rc = testing::runtool({klvc, "--write-program", kzb, out, "--pak", pak}, true);
  EXPECT_EQ(rc, 0);
  const std::string text = read(out);
  EXPECT_EQ(text.rfind("OPEN SEGMENT \"" + out + ".kzb\", STATUS = NEW\n\nDEFINE SET\n   s(5)\nEND\n", 0), 0u)
      << text;
  // The ramp the declaration computed is written value by value.
  EXPECT_NE(text.find("   score(s), TYPE=Real(8,0) = (35, 50, 65, 80, 95)\n"), std::string::npos) << text;
  // The procedure's IF chain through the description's templates: the
  // comparisons, the sums and the ELSE parts.
  EXPECT_NE(text.find("DEFINE PROCEDURE grade\n"
                      "   DO IF curren >= 80\n"
                      "      high = high + 1\n"
                      "   ELSE curren >= 50\n"
                      "      middle = middle + 1\n"
                      "   ELSE\n"
                      "      low = low + 1\n"
                      "   END DO IF\n"
                      "END grade\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(text.size() - 12), "END PROGRAM\n");
}

TEST_F(KlvcWrite, AFileThatIsNoSegmentFileIsReported) {
  const std::string out = dir + "/none.txt";
  EXPECT_NE(testing::runtool({klvc, "--write-program", dir + "/missing.kzb", out, "--pak", pak}, true), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_NE(testing::runtool({klvc, "--write-program", dir + "/missing.kzb"}, true), 0);
}

}  // namespace
}  // namespace vendrika
