/*
 * Runs program files through the OPEN OFFLINE statement and checks where their output goes: to a
 * named file, to the session's own output, or nowhere. The statement is entered as a console line,
 * and its effects are read from the session's variables, message number and captured text.
 */
#include "interp/openoffline.h"

#include <fstream>
#include <sstream>

#include "interp/selectopt.h"
#include "interp/tests/fmtfixture.h"

namespace vendrika {
namespace {

struct Offline : FmtSession {
  std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Offline, TheFileRunsInLineModeWithItsOutput) {
  std::string prog = file("batch.klv", "variables\nz\nend\nz = 5\nwrite ('z is', z)\n");
  std::string out = dir + "/batch.out";
  line("open offline '" + prog + "' output '" + out + "'");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(real("z"), 5.0f);
  EXPECT_NE(slurp(out).find("z is"), std::string::npos) << slurp(out);
}

TEST_F(Offline, StandardOutputAndNoOutput) {
  std::string prog = file("batch.klv", "write 'shown'\n");
  line("open offline '" + prog + "' standard");
  EXPECT_NE(fmtwritten.find("shown"), std::string::npos) << fmtwritten;
  // Without this the text of the first run would still be found after the second.
  fmtwritten.clear();
  line("open offline '" + prog + "'");
  EXPECT_EQ(fmtwritten.find("shown"), std::string::npos) << fmtwritten;
}

TEST_F(Offline, FilesThatCannotBeOpenedAreReported) {
  line("open offline '" + dir + "/missing.klv'");
  EXPECT_TRUE(said(kMsgInputOpen)) << fmtwritten;
  EXPECT_EQ(h.work.inputmode, 0);
  std::string prog = file("batch.klv", "write 'never'\n");
  fmtwritten.clear();
  line("open offline '" + prog + "' output '" + dir + "/no/such/dir/out'");
  EXPECT_TRUE(said(kMsgNoOutputFile)) << fmtwritten;
  // The program has not started: input is still the console's and its write statement left no
  // text.
  EXPECT_EQ(h.work.inputmode, 0);
  EXPECT_EQ(fmtwritten.find("never"), std::string::npos);
}

}  // namespace
}  // namespace vendrika
