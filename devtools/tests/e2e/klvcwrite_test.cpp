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

// The block words the writer prints are further spellings of the authored
// statements: a program in either spelling compiles to the same code, so
// both are written as the same text, and that text is the writer's spelling
// back again (nested loops and IF chains with ELSE parts; reals of nine
// significant digits come back as the shortest text of their 4-byte value).
TEST_F(KlvcWrite, TheWrittenBlockWordsCompileToTheSameCode) {
  auto file = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  };
  const std::string body =
      "DEFINE PROCEDURE main\n"
      "   DO s\n"
      "      DO t\n"
      "         DO IF k > 2\n"
      "            k = k - 0.12345679\n"
      "         ELSE k >= 1\n"
      "            DO IF k = 1\n"
      "               k = k * 1234567.9\n"
      "            ELSE\n"
      "               k = k + 1\n"
      "            END DO IF\n"
      "         ELSE\n"
      "            k = -k\n"
      "         END DO IF\n"
      "      END DO\n"
      "   END DO\n"
      "END main\n";
  const std::string written = file("written.klv", "DEFINE SET\n   s(2)\nEND\n\nDEFINE SET\n   t(3)\nEND\n\n"
                                                  "DEFINE VARIABLE\n   k\nEND\n\n" +
                                                      body + "\nEND PROGRAM, DO(main)\n");
  const std::string authored = file("authored.klv",
                                    "sets\n  s 2\n  t 3\nend\nvariables\n  k\nend\n"
                                    "procedure main\n  do s\n    do t\n      if k > 2\n        k = k - 0.123456789\n"
                                    "      else if k >= 1\n        if k = 1\n          k = k * 1234567.89\n"
                                    "        else\n          k = k + 1\n        end\n      else\n        k = -k\n"
                                    "      end\n    end\n  end\nend\nend program entry main\n");
  std::string texts[2];
  int i = 0;
  for (const std::string& program : {written, authored}) {
    const std::string kzb = program + ".kzb", out = program + ".txt";
    ASSERT_EQ(testing::runtool({klvc, "--segment", kzb, program, "--pak", pak}, true), 0) << program;
    ASSERT_EQ(testing::runtool({klvc, "--write-program", kzb, out, "--pak", pak}, true), 0) << program;
    const std::string text = read(out);
    // Past the OPEN SEGMENT line, which names the file written.
    texts[i++] = text.substr(text.find('\n'));
  }
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(texts[0].find(body + "\nEND PROGRAM, DO(main)\n"), std::string::npos) << texts[0];
}

TEST_F(KlvcWrite, AFileThatIsNoSegmentFileIsReported) {
  const std::string out = dir + "/none.txt";
  EXPECT_NE(testing::runtool({klvc, "--write-program", dir + "/missing.kzb", out, "--pak", pak}, true), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_NE(testing::runtool({klvc, "--write-program", dir + "/missing.kzb"}, true), 0);
}

}  // namespace
}  // namespace vendrika
