#include <vector>

#include "interp/runprog.h"
#include "interp/tests/fmtfixture.h"
#include "interp/writetext.h"
#include "platform/clock.h"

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

// Timed pauses on the virtual clock: each ends at its time or on a key,
// whichever comes first, and only then clears the window and goes on; the
// window layer is asked to wake the session, in steps no longer than the
// run-wait poll. A wake-up or an empty event is no key.
struct TimedPause : Pause {
  std::vector<int32_t> wakes;
  void SetUp() override {
    Pause::SetUp();
    clockvirtual(1700000000, 5000);
    static std::vector<int32_t>* sink;
    sink = &wakes;
    runwake = [](int32_t ms) { sink->push_back(ms); };
    lines({"variables", "x", "end"});
  }
  void TearDown() override {
    runwake = nullptr;
    clockreal();
    Pause::TearDown();
  }
  // Typed as a procedure, so that the statement after the pause shows
  // whether the run went on.
  int32_t start(const std::string& write) {
    lines({"procedure show", write, "x = 1", "end"});
    return line("show");
  }
};

TEST_F(TimedPause, EndsAtTheClockOrOnAKey) {
  struct {
    const char* write;
    uint64_t ms;  // the time moved before the key or empty event
    int32_t event;
    bool ended;
  } cases[] = {
      {"write pause 3", 2999, 0, false},
      {"write pause 3", 3000, 0, true},
      {"write pause 3", 3000, kEventWake, true},
      {"write pause 3", 2999, kEventWake, false},
      {"write pause 3", 10, 256 + 'k', true},
      // Without a number it waits for a key however long it takes.
      {"write pause", 86400000, 0, false},
      {"write pause", 86400000, kEventWake, false},
      {"write pause", 0, 256 + ' ', true},
      {"write pause -2", 86400000, kEventWake, false},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write + std::string(" after ") + std::to_string(c.ms) + " event " + std::to_string(c.event));
    std::string name = "p" + std::to_string(k++);
    lines({"x = 0", "procedure " + name, c.write, "x = 1", "end"});
    clears = 0;
    ASSERT_EQ(line(name), kResumeWritePause);
    EXPECT_EQ(clears, 0);
    clockadvance(c.ms);
    int32_t rs = headlessevent(c.event);
    EXPECT_EQ(rs != kResumeWritePause, c.ended);
    EXPECT_EQ(clears, c.ended ? 1 : 0);
    EXPECT_EQ(real("x"), c.ended ? 1.0f : 0.0f);
    if (!c.ended) headlessevent(256 + 'k');
    EXPECT_EQ(real("x"), 1.0f);
    EXPECT_EQ(h.work.msgno, 0);
  }
}

TEST_F(TimedPause, AsksToBeWokenUntilItsTimeIsUp) {
  ASSERT_EQ(start("write pause 1"), kResumeWritePause);
  ASSERT_FALSE(wakes.empty());
  EXPECT_EQ(wakes.back(), kRunPollMs);
  clockadvance(990);
  headlessevent(kEventWake);
  EXPECT_EQ(wakes.back(), 10);
  size_t asked = wakes.size();
  clockadvance(10);
  EXPECT_NE(headlessevent(kEventWake), kResumeWritePause);
  EXPECT_EQ(wakes.size(), asked);
  // A pause for a key asks for no wake-up.
  wakes.clear();
  ASSERT_EQ(line("write pause"), kResumeWritePause);
  EXPECT_TRUE(wakes.empty());
  headlessevent(256 + 'k');
}

// What follows PAUSE: a whole number is its seconds, 0 no pause (as CLEAR);
// anything else is the next item, so the pause waits for a key. A number
// with a fraction is refused, and the statement is not run.
TEST_F(TimedPause, ReadsTheSecondsBehindTheKeyword) {
  EXPECT_NE(line("write 'a' pause 0 left 'b'"), kResumeWritePause);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(fmtwritten, "a\nb\n");
  fmtwritten.clear();
  ASSERT_EQ(line("write pause 'c'"), kResumeWritePause);
  clockadvance(600000);
  EXPECT_EQ(headlessevent(0), kResumeWritePause);
  EXPECT_NE(headlessevent(256 + 'k'), kResumeWritePause);
  EXPECT_EQ(fmtwritten, "c\n");
  fmtwritten.clear();
  clears = 0;
  EXPECT_NE(line("write 'zzz' pause 2.5"), kResumeWritePause);
  EXPECT_TRUE(said(271)) << fmtwritten;
  EXPECT_EQ(fmtwritten.find("zzz\n"), std::string::npos) << fmtwritten;
  EXPECT_EQ(clears, 0);
}

TEST_F(Pause, AFileRunDoesNotWaitForATimedPause) {
  clockvirtual(1700000000, 5000);
  runfile("write 'a'\nwrite pause 30\nwrite 'b'\n");
  clockreal();
  EXPECT_EQ(fmtwritten, "a\nb\n");
  EXPECT_EQ(clears, 1);
}

}  // namespace
}  // namespace vendrika
