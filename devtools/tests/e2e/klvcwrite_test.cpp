// klvc --write-program on a segment file compiled from an example program:
// what a person runs to read a compiled program back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  // The ramp is written as the declaration gave it; values that a run
  // while compiling changed are written as the data area holds them.
  EXPECT_NE(text.find("   score(s) = (35, 95)\n   curren = (95)\n"), std::string::npos) << text;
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

// klvc --write-object on the application's segment file and on program text
// of a person's own: the C files of a dataset, which the system's C
// compiler takes against the framework headers, with and without
// prototypes; a name that is neither a dataset nor a procedure fails.
TEST_F(KlvcWrite, WritesDatasetsAsCFilesThatCompile) {
  const std::string program = dir + "/gauge.klv";
  std::ofstream(program) << "define dataset control\nend control\n"
                            "define control pushbutton\n  define properties\n"
                            "    kind datatype = bytevalue initialvalue = 3\n"
                            "    caption datatype = underlinedtext\n  end\nend pushbutton\n"
                            "define pushbutton gaugebutton\n  define variable reading\n    datatype = integer\n  end\n"
                            "  define method gaugebutton\n  end\n  define method blink\n  end\nend gaugebutton\n";
  ASSERT_EQ(testing::runtool({klvc, "--write-object", program, "gaugebutton", "--dir", dir, "--pak", pak}), 0);
  ASSERT_EQ(testing::runtool({klvc, "--write-object", VENDRIKA_BINARY_DIR "/Vendrika.kzb", "label", "--dir", dir,
                              "--pak", pak}),
            0);
  EXPECT_NE(read(dir + "/gaugebut.h").find("} tgaugebutton;"), std::string::npos);
  if (!std::filesystem::exists("/usr/bin/gcc")) GTEST_SKIP() << "no C compiler";
  for (const char* c : {"/gaugebut.c", "/label.c"})
    for (bool proto : {false, true}) {
      std::vector<std::string> args{"/usr/bin/gcc", "-fsyntax-only", "-std=c17", "-I" VENDRIKA_SOURCE_DIR "/devtools/cframe",
                                    "-I" + dir, dir + c};
      if (proto) args.push_back("-DFPROTOTYPE");
      EXPECT_EQ(testing::runtool(args), 0) << c << (proto ? " with" : " without") << " FPROTOTYPE";
    }
  EXPECT_NE(testing::runtool({klvc, "--write-object", program, "nothing", "--dir", dir, "--pak", pak}, true), 0);
}

}  // namespace
}  // namespace vendrika
