// Every line of golden/lines.txt compiled (or recognised, for lines that
// start with '?') must list exactly as golden/expected.txt says. Set
// KCOMPILE_UPDATE=1 to rewrite the expected listing after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/kcompile/kcompile.h"

namespace {

std::string golden(const char* name) { return std::string(VENDRIKA_SOURCE_DIR) + "/tools/kcompile/golden/" + name; }

// One session takes all the lines, so what a line leaves in the dictionary is there for those
// after it, and their order matters to the listing.
std::string listing(vendrika::KCompile& k) {
  std::ifstream in(golden("lines.txt"));
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    out += "> " + line + "\n";
    // The '?' is cut off before recognising but stays in the echoed line.
    out += line[0] == '?' ? k.recognise(line.substr(1)) : k.compile(line);
  }
  return out;
}

}  // namespace

// The fixture is part of the listing, so a shift in entry or data numbers fails the comparison
// too. An update run ends as skipped, not passed.
TEST(KCompile, GoldenListings) {
  vendrika::KCompile k;
  ASSERT_TRUE(k.ready()) << k.error();
  std::string got = k.fixture() + "\n" + listing(k);
  if (const char* u = std::getenv("KCOMPILE_UPDATE"); u && *u == '1') {
    std::ofstream(golden("expected.txt")) << got;
    GTEST_SKIP() << "expected listing rewritten";
  }
  std::ifstream in(golden("expected.txt"));
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str());
}

// Looks for fragments, so the layout around them may change. 45056 is 11 * 4096, kind 11 with x
// and y 0; the integers 2 and 3 meet the real y, hence the real operations.
TEST(KCompile, CompileShowsTheDisassembly) {
  vendrika::KCompile k;
  ASSERT_TRUE(k.ready());
  std::string out = k.compile("x = 2 + 3 * y");
  EXPECT_NE(out.find("code 45056: kind 11, x 0, y 0"), std::string::npos) << out;
  EXPECT_NE(out.find("job 11 expression"), std::string::npos) << out;
  EXPECT_NE(out.find("intreal"), std::string::npos) << out;
  EXPECT_NE(out.find("mulreal"), std::string::npos) << out;
  EXPECT_NE(out.find("storereal"), std::string::npos) << out;
  EXPECT_NE(out.find("end"), std::string::npos) << out;
}
