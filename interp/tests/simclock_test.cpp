// The simulation clock: interpolation and step rows over a time set, and
// simulation procedures driven by TIME, RATE, LEVEL and RETURN.
#include "interp/simclock.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <vector>

#include "headlessfixture.h"
#include "interp/runjobs.h"

namespace vendrika {
namespace {

TEST(SeriesInterp, InterpolatesExtrapolatesAndHitsTabulatedTimesExactly) {
  const float times[] = {0, 10, 20};
  const float rows[] = {1, 10, 2, 20, 3, 30};  // two values a row
  struct Case {
    double t;
    float a, b;
  } cases[] = {
      {5, 1.5f, 15.0f},   // between two times
      {25, 3.5f, 35.0f},  // beyond the last: along the last segment
      {-5, 0.5f, 5.0f},   // before the first: along the first segment
      {10, 2.0f, 20.0f},  // a tabulated time: its row exactly
      {20, 3.0f, 30.0f},
  };
  for (const auto& c : cases) {
    float target[2] = {-1, -1};
    EXPECT_EQ(seriesinterp(rows, times, target, c.t, 2, 3), 0);
    EXPECT_EQ(target[0], c.a) << c.t;
    EXPECT_EQ(target[1], c.b) << c.t;
  }
}

TEST(SeriesInterp, OneTimeCopiesItsRowAndTimesThatDoNotIncreaseAreRefused) {
  const float one[] = {4}, onerow[] = {7};
  for (double t : {-3.0, 4.0, 100.0}) {
    float target = 0;
    EXPECT_EQ(seriesinterp(onerow, one, &target, t, 1, 1), 0);
    EXPECT_EQ(target, 7.0f) << t;
  }
  const float rows[] = {1, 2, 3};
  const float equal[] = {0, 10, 10}, falling[] = {0, 10, 5};
  for (const float* times : {equal, falling}) {
    float target = -1;
    EXPECT_EQ(seriesinterp(rows, times, &target, 12, 1, 3), kMsgTimesOrder);
    EXPECT_EQ(target, -1.0f);
  }
}

TEST(SeriesStepVal, CopiesTheRowsWithinHalfAStepTheLaterWinning) {
  const float times[] = {0, 1, 2};
  const float rows[] = {10, 11, 12};
  struct Case {
    double t;
    float want;
  } cases[] = {{1.4, 11}, {1.5, 12}, {0.5, 11}, {-0.5, 10}, {5, -1}};
  for (const auto& c : cases) {
    float target = -1;
    seriesstepval(rows, times, &target, c.t, 1, 1, 3);
    EXPECT_EQ(target, c.want) << c.t;
  }
}

struct Clock : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    installfilehooks();
    h.work.outstream = kOutStdout;
    catchconsole();
  }
  void runfile(const std::string& text) { ASSERT_TRUE(headlessrunfile(file("clock.klv", text))); }
  float real(const char* name) {
    int32_t e = entry(name);
    EXPECT_GT(e, 0) << name;
    return e > 0 ? std::bit_cast<float>(h.work.dataarea.at(h.work.dictionary.at(e + 3))) : -1e30f;
  }
  float clock(int32_t k) { return std::bit_cast<float>(h.work.dictionary.at(k)); }
  bool reported(int32_t n) { return shown.find(std::to_string(n)) != std::string::npos; }
};

// A simulation procedure counting its passes and summing their times.
const char* const kModel =
    "sets\nperiod 3\nend\n"
    "variables\nat (period) = (0, 10, 20)\nplan (period) = (1, 3)\nflow\nstep\nn\nsum\nend\n"
    "select time period by at\n"
    "procedure run\nrate (plan) into flow\nn = n + 1\nsum = sum + time\nlevel (plan) into step\nreturn\nend\n";

TEST_F(Clock, ASimulationProcedureRunsAPassAtEveryStepUpToTheEnd) {
  for (const char* end : {"3", "2.6"}) {
    SCOPED_TRACE(end);
    runfile(std::string(kModel) + "variables\nlast\nend\nlast = " + end + "\ntime(1, 0, last)\nrun\n");
    EXPECT_EQ(real("n"), 4.0f) << shown;  // passes at 0, 1, 2 and 3
    EXPECT_EQ(real("sum"), 6.0f);
    EXPECT_EQ(real("flow"), 1.3f);  // RATE at 3 between 1 (time 0) and 2 (time 10)
    EXPECT_EQ(real("step"), 1.0f);  // LEVEL at 3: no row within half a step, unchanged since 0
    EXPECT_EQ(clock(2), 3.0f);
    EXPECT_EQ(clock(3), 0.0f);
    EXPECT_EQ(h.work.curproc, 0);
    HeadlessFixture::TearDown();
    SetUp();
  }
}

TEST_F(Clock, StepsThatCannotMoveTheClockAreRefused) {
  // TIME refuses the first two and keeps no step; LEVEL refuses the third,
  // as 3000000 + 0.1 is 3000000 in single precision. One pass, no more.
  for (const char* time : {"time(0, 0, 3)", "time(-1, 0, 3)", "time(small, 3000000, 3000010)"}) {
    SCOPED_TRACE(time);
    shown.clear();
    runfile(std::string(kModel) + "variables\nsmall\nend\nsmall = 0.1\n" + time + "\nrun\n");
    EXPECT_TRUE(reported(kMsgClockStep)) << shown;
    EXPECT_EQ(real("n"), 1.0f);
    HeadlessFixture::TearDown();
    SetUp();
  }
}

TEST_F(Clock, RateAndLevelRefuseWhatIsNoTimeTable) {
  // A table over a set without its time variable, and a target too small
  // for a row of the table.
  runfile(
      "sets\np 2\nq 2\nend\n"
      "variables\nat (p) = (0, 1)\nt1 (q)\nt2 (q, p)\nv\nend\n"
      "select time p by at\ntime(1, 0, 1)\n"
      "rate (t1) into v\nlevel (t2) into v\n");
  EXPECT_EQ(shown.find("424") != std::string::npos, true) << shown;
  EXPECT_EQ(real("v"), 0.0f);
}

}  // namespace
}  // namespace vendrika
