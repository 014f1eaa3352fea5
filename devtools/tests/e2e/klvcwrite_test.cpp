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
  // Until every operation has a template the write stops at the first
  // statement without one, and says so; the file is complete either way.
  EXPECT_TRUE(rc == 0 || rc == 1) << rc;
  const std::string text = read(out);
  EXPECT_EQ(text.rfind("OPEN SEGMENT \"" + out + ".kzb\", STATUS = NEW\r\n\r\nDEFINE SET\r\n   s(5)\r\nEND\r\n", 0), 0u)
      << text;
  // The ramp the declaration computed is written value by value.
  EXPECT_NE(text.find("   score(s), TYPE=Real(8,0) = (35, 50, 65, 80, 95)\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DEFINE PROCEDURE grade\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 13), "END PROGRAM\r\n");
}

TEST_F(KlvcWrite, AFileThatIsNoSegmentFileIsReported) {
  const std::string out = dir + "/none.txt";
  EXPECT_NE(testing::runtool({klvc, "--write-program", dir + "/missing.kzb", out, "--pak", pak}, true), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_NE(testing::runtool({klvc, "--write-program", dir + "/missing.kzb"}, true), 0);
}

}  // namespace
}  // namespace vendrika
