#include "interp/tests/fmtfixture.h"
#include "interp/writetext.h"

namespace vendrika {
namespace {

int clears = 0;

struct Pause : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    clears = 0;
    outhooks.windowreset = [] { ++clears; };
  }
};

TEST_F(Pause, AKeyEndsThePauseAndTheWindowIsCleared) {
  lines({"variables", "x", "end", "procedure show", "write 'before'", "write pause", "x = 1", "end", "end"});
  EXPECT_EQ(line("show"), kResumeWritePause);
  EXPECT_EQ(clears, 0);
  EXPECT_EQ(real("x"), 0.0f);
  EXPECT_NE(headlessevent(256 + 'k'), kResumeWritePause);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(real("x"), 1.0f);
}

TEST_F(Pause, ClearDoesNotWait) {
  EXPECT_NE(line("write clear"), kResumeWritePause);
  EXPECT_EQ(clears, 1);
}

TEST_F(Pause, AFileRunReadsNoLineForAPause) {
  runfile("write 'a'\nwrite pause\nwrite 'b'\n");
  EXPECT_EQ(fmtwritten, "a\nb\n");
  EXPECT_EQ(clears, 1);
}

}  // namespace
}  // namespace vendrika
